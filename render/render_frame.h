#pragma once

#include <cstdint>
#include <vector>

#include "bodies/fcolor.h"
#include "bodies/fvec3.h"
#include "view/ray_camera.h"

struct bodyList;

// Converged shading by default keeps the estimated error of each diffuse piece's mean colour within this
// many output levels (one level is one step of a packed byte). The estimate is that of the lower-degree
// rule, so the error itself stays far smaller (about 0.005 of a level against brute force in the hardest
// pixels of the default view), at about 3.5 times the cost of one light point per piece; 0.05 costs 4.4.
constexpr double kDefaultShadingTolerance = 0.1;

// What one frame of the renderer depends on: the window, the toggles, the shading and the navigation camera.
struct frameSettings {
    float windowWidth = 1024;
    float windowHeight = 768;
    float fov = 70;              // degrees across the image width
    bool fullResolution = false; // 'h': one image pixel per window pixel; wins over lowResolution
    bool lowResolution = false;  // 'l': one image pixel per 16 x 16 window pixels (otherwise 4 x 4)
    bool wideFootprint = false;  // 'f': each pixel's window spans 5 x 5 image pixels
    // 'c': each diffuse piece is lit by the integral of its light, not at one point.
    bool convergedShading = false;
    double shadingTolerance = kDefaultShadingTolerance; // in output levels, for converged shading
    int bounces = 0; // diffuse interreflections: the pixel views' depth is 1 + bounces
    fvec3 position;  // navigation coordinates (z up)
    fvec3 back;      // the smoothed frame's back axis
    fvec3 up;        // the smoothed frame's up axis
};

// The renderer's image: cols x rows pixels, row 0 at the bottom.
struct renderedImage {
    int cols = 0;
    int rows = 0;
    std::vector<std::uint8_t> rgba; // 4 bytes per pixel at offset 4*(i*cols + j)
    std::vector<fcolor> colors;     // the weighted colours before packing, same order
};

int imageDivisor(const frameSettings& settings);

// The camera of a frame of cols x rows image pixels.
rayCamera frameCamera(const frameSettings& settings, int cols, int rows);

// Whether the frame's camera can be built in floating point (see rayCamera::finite).
bool frameCameraIsFinite(const frameSettings& settings);

// Whether every sample of the image is a finite number.
bool imageIsFinite(const renderedImage& image);

// The direction a frame's views look along (the near planes' normal).
vec3 frameDirection(const frameSettings& settings);

// Told as an image's pixels finish: rowsDone is the number of whole rows' worth of pixels done, and
// grows by at least one between calls. Calls never overlap, whatever the number of threads.
class renderProgress {
  public:
    virtual void rowDone(int rowsDone, int rows) = 0;

  protected:
    ~renderProgress() = default;
};

// All hardware threads.
constexpr int kAllThreads = 0;

// The number of threads renderImage uses for a thread count (kAllThreads: every hardware thread).
int renderThreadCount(int threads);

// Renders the scene exactly, one view per pixel, in square tiles of kTileSide pixels (kFineTileSide with
// converged shading or bounces) handed out to `threads` workers (1: in order on the calling thread).
// Pixels share nothing but the read-only body list and camera, so the image is the same, byte for byte,
// for every thread count.
renderedImage renderImage(const bodyList& list, const frameSettings& settings,
                          renderProgress* progress = nullptr, int threads = kAllThreads);

constexpr int kTileSide = 16;
// Converged shading and bounces spend much of a frame on the few tiles where the light changes fast or
// bodies see each other close by (at the default view's contact shadow one converged 16 x 16 tile took
// 44 ms of a 250 ms frame), so their tiles are smaller.
constexpr int kFineTileSide = 8;

// The frame's image with every sample zero, sized as renderImage sizes it.
renderedImage blankImage(const frameSettings& settings);

// The side of the frame's tiles: kTileSide, or kFineTileSide with converged shading or bounces.
int frameTileSide(const frameSettings& settings);

// The number of tiles of side tileSide of an image, numbered row by row from the bottom left: tile t
// covers the columns from (t % tileColumns) * tileSide and the rows from (t / tileColumns) * tileSide.
int tileCount(const renderedImage& image, int tileSide);

// The pixel rectangle [j0, j1) x [i0, i1) of one tile.
struct tileRect {
    int j0 = 0;
    int i0 = 0;
    int j1 = 0;
    int i1 = 0;
};
tileRect tileBounds(const renderedImage& image, int tileSide, int tile);

// Renders the listed tiles (of the frame's tile side) into image, a blankImage of the same settings, with
// the same workers as renderImage; the pixels of other tiles are left as they are. Every tile's pixels are
// the bytes renderImage gives them, whichever tiles are rendered together. The progress sink counts the
// listed tiles' pixels only, in whole rows of the image's width.
void renderTiles(const bodyList& list, const frameSettings& settings, const std::vector<int>& tiles,
                 renderedImage& image, renderProgress* progress = nullptr, int threads = kAllThreads);

// Hands out tiles of one image to the workers of renderTiles one at a time, as they become free; every
// worker calls it, at once.
class tileSource {
  public:
    // The next tile to render, or -1 when there are no more.
    virtual int take() = 0;

  protected:
    ~tileSource() = default;
};

// Renders the tiles the source hands out, each once, into image as renderTiles above does, with
// `threads` workers (1: on the calling thread).
void renderTiles(const bodyList& list, const frameSettings& settings, tileSource& source,
                 renderedImage& image, int threads = kAllThreads);

// Packs one colour channel: below 0 gives 0, above 1 gives 255, otherwise value * 255.9 truncated.
std::uint8_t packChannel(float value);

// A number of output levels in colour units.
double levelsToColour(double levels);
