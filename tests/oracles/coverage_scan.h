#pragma once

#include <memory>
#include <vector>

#include "bodies/geometry.h"
#include "render/render_frame.h"
#include "view/ray_camera.h"

struct bodyList;

// Whole frames of the renderer checked pixel by pixel against the coverage oracle.
namespace coverage {

// A pixel whose window coverage differs between the engine and the oracle; both as fractions of the
// window's area.
struct pixelMismatch {
    int column = 0;
    int row = 0; // counted from the bottom
    double engine = 0;
    double oracle = 0;
};

struct frameReport {
    int pixels = 0;
    std::vector<pixelMismatch> mismatches; // in row order, bottom row first
    double largestDifference = 0;
    renderedImage image; // the engine's image of the flat white scene
};

// The camera of one frame, set up exactly as the renderer sets it up from the frame settings.
struct frameCamera {
    rayCamera camera;
    vec3 direction; // the viewing direction that places each pixel view's near plane
    int cols = 0;
    int rows = 0;
    int side = 1; // the side of a pixel's window in image pixels
};

frameCamera frameCameraOf(const frameSettings& settings);

// The same geometry as the list, every triangle its own ordinary body with a flat white shader. Lights
// become ordinary bodies too: a pixel view adds its light bodies without hidden-surface removal, so
// overlapping lights (the lamp behind the sky) would count twice. With every body inserted with
// hidden-surface removal, a pixel's gathered red is exactly the area of the union of what it sees.
std::unique_ptr<bodyList> whiteSceneOf(const bodyList& list);

// Renders the white list with the engine and compares every pixel with the oracle; pixels whose
// coverage differs by more than tolerance (a fraction of the window's area) are reported.
frameReport checkFrame(const bodyList& whiteList, const frameSettings& settings, double tolerance);

} // namespace coverage
