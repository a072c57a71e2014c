#pragma once

#include "bodies/fvec3.h"
#include "view/ray_camera.h"

// Converged shading by default keeps the estimated error of each diffuse piece's mean colour within this
// many output levels (one level is one step of a packed byte). The estimate is that of the lower-degree
// rule, so the error itself stays far smaller (about 0.005 of a level against brute force in the hardest
// pixels of the default view), at about 3.5 times the cost of one light point per piece; 0.05 costs 4.4.
constexpr double kDefaultShadingTolerance = 0.1;

// The meshes of bounced light are cut until their linear interpolation misses the light at every
// midpoint by at most this many output levels, and a light view that bounces integrates each piece's
// reflected light to within this many levels times the piece's share of the hemisphere.
constexpr double kDefaultBounceTolerance = 0.25;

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
    // The side of the tiles the work is handed out in; 0 for frameTileSide's choice. Tiles never change a
    // pixel; the window's coarse previews use small ones, so that an image of few pixels keeps every
    // thread busy.
    int tileSide = 0;
    double bounceTolerance = kDefaultBounceTolerance; // in output levels, for the meshes of bounced light
    fvec3 position;                                   // navigation coordinates (z up)
    fvec3 back;                                       // the smoothed frame's back axis
    fvec3 up;                                         // the smoothed frame's up axis
};

// Window pixels per image pixel along each side: 1 with fullResolution, else 16 with lowResolution, else 4.
int imageDivisor(const frameSettings& settings);

// The camera of a frame of cols x rows image pixels.
rayCamera frameCamera(const frameSettings& settings, int cols, int rows);

// Whether the frame's camera can be built in floating point (see rayCamera::finite).
bool frameCameraIsFinite(const frameSettings& settings);

// The direction a frame's views look along (the near planes' normal).
vec3 frameDirection(const frameSettings& settings);

constexpr int kTileSide = 16;
// Converged shading and bounces spend much of a frame on the few tiles where the light changes fast or
// bodies see each other close by (at the default view's contact shadow one converged 16 x 16 tile took
// 44 ms of a 250 ms frame), so their tiles are smaller.
constexpr int kFineTileSide = 8;

// The side of the frame's tiles: settings.tileSide when set, else kTileSide, or kFineTileSide with
// converged shading or bounces.
int frameTileSide(const frameSettings& settings);
