#pragma once

#include <cstdint>
#include <vector>

#include "render/frame_settings.h"

struct bodyList;

// What pixels of a frame show, found by rays from the eye through points of their windows: the nearest
// triangle ahead of the near plane that a view would keep there (a light only from its front). Cheap
// next to a frame, and independent of its pieces: for the headless renderer's warnings and automatic
// exposure.

enum class pixelSubject : std::uint8_t {
    nothing,    // no body
    light,      // the front of a light
    front,      // the front of an ordinary face, or either side of a two-sided one
    openBack,   // the back of a one-sided face that closes no surface
    closedBack, // the back of a one-sided face of a closed surface: the eye is inside it
};

// The subject of the ray from the frame's eye through the image point (x, y) of a cols x rows image.
pixelSubject subjectAt(const bodyList& list, const frameSettings& settings, int cols, int rows, double x,
                       double y);

// The subjects of the centres of pixels spread evenly over the image, at most about maxSamples of them.
struct pixelSurvey {
    std::vector<int> pixels;            // index i * cols + j of each pixel looked at
    std::vector<pixelSubject> subjects; // what its window's centre shows
    int count(pixelSubject s) const;
};
pixelSurvey surveyPixels(const bodyList& list, const frameSettings& settings, int cols, int rows,
                         int maxSamples);

// One byte per pixel of a cols x rows image: 1 where the four corners and the centre of the pixel's window
// all show the fronts of ordinary faces (a diffuse pixel without lights or background in it), else 0.
std::vector<std::uint8_t> diffusePixelMask(const bodyList& list, const frameSettings& settings, int cols,
                                           int rows);
