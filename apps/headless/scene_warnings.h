#pragma once

#include <string>
#include <vector>

#include "render/frame_settings.h"
#include "render/image.h"

struct bodyList;

// Warnings about a scene, and about one view of it, that renders without error but most likely not as
// meant. Each is one line without the program's name.

// The most light warnings given one by one; one more line counts the rest.
constexpr int kMaxLightWarnings = 3;

// One line for each light (a run of light faces of one material, in list order) that faces away from every
// ordinary body: no corner of an ordinary body lies ahead of the plane of any of its faces, so it lights
// nothing. Nothing for a scene without ordinary bodies.
std::vector<std::string> lightWarnings(const bodyList& list);

// The pixels whose centres the view warnings look at, spread evenly over the image.
constexpr int kSurveyedPixels = 4096;

// Lines about what the view shows, from what rays through the surveyed pixels' centres meet (see
// render/pixel_survey.h) and the rendered image:
// - nothing is drawn at any surveyed pixel: the camera is inside a closed mesh (or one wound inside out),
//   or every face in view turns its back to the camera (a mesh wound the wrong way), or no face is in view;
// - every surveyed pixel showing an ordinary face's front is black in the linear colours (no light reaches
//   them), or, with bytesShown, no byte of theirs is above kNearlyBlackByte though light reaches them;
// - at least kSeenThroughShare of the surveyed pixels look past the undrawn back of a one-sided face of a
//   mesh that is not closed, or of a closed one (seen from within, or wound inside out).
constexpr double kSeenThroughShare = 0.01;
// Bytes up to this are nearly black: 3% of full scale, far below a lit sample scene's bodies.
constexpr int kNearlyBlackByte = 8;
std::vector<std::string> viewWarnings(const bodyList& list, const frameSettings& settings,
                                      const renderedImage& image, bool bytesShown);
