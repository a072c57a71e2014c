#pragma once

#include <cstdint>
#include <vector>

#include "render/frame_settings.h"

struct bodyList;

// What pixels of a frame show, found by rays from the eye through points of their windows: the nearest
// face ahead of the near plane that a view draws there (a light or a one-sided face only from its front,
// a two-sided face from either side), and whether the ray passes the undrawn back of a one-sided face on
// its way. Cheap next to a frame, and independent of its pieces: for the headless renderer's warnings and
// automatic exposure.

enum class pixelSubject : std::uint8_t {
    nothing, // no face is drawn there
    light,   // the front of a light
    front,   // the front of an ordinary face, or either side of a two-sided one
};

// The nearest back of a one-sided ordinary face that the ray passes before what it shows.
enum class passedBack : std::uint8_t {
    none,
    open,   // of a face that closes no surface: the ray looks through an open mesh
    closed, // of a face of a closed surface: the eye is inside it
};

struct pixelSight {
    pixelSubject subject = pixelSubject::nothing;
    passedBack back = passedBack::none;
};

// What the ray from the frame's eye through the image point (x, y) of a cols x rows image meets.
pixelSight sightAt(const bodyList& list, const frameSettings& settings, int cols, int rows, double x,
                   double y);

// The sights of the centres of pixels spread evenly over the image, at most about maxSamples of them.
struct pixelSurvey {
    std::vector<int> pixels;        // index i * cols + j of each pixel looked at
    std::vector<pixelSight> sights; // what its window's centre shows
    int count(pixelSubject s) const;
    int count(passedBack b) const;
};
pixelSurvey surveyPixels(const bodyList& list, const frameSettings& settings, int cols, int rows,
                         int maxSamples);

// One byte per pixel of a cols x rows image: 1 where the four corners and the centre of the pixel's window
// all show the fronts of ordinary faces (a diffuse pixel without lights or background in it), else 0.
std::vector<std::uint8_t> diffusePixelMask(const bodyList& list, const frameSettings& settings, int cols,
                                           int rows);
