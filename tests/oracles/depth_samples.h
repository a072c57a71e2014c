#pragma once

#include <vector>

#include "bodies/geometry.h"
#include "tests/oracles/coverage_oracle.h"
#include "view/ray_camera.h"

// Visibility by dense point sampling, sharing nothing with the engine: every sample point of a window casts
// its own ray from the eye and finds the nearest front-facing (or two-sided) triangle it hits in front of
// the near plane.
namespace depthSamples {

// The samples of one window [x0, x0 + side] x [y0, y0 + side]: an n x n grid at the cells' centres.
struct windowSamples {
    int n = 0;
    std::vector<int> nearest; // per cell, row by row from the bottom: the triangle's index, or -1 for none
    // Per cell: whether some projected edge of a visible-facing triangle passes through the cell. Only
    // such cells can hold more than one nearest triangle (for bodies that do not pierce each other), so
    // only they can make the sampled coverage wrong, each by at most its own area.
    std::vector<bool> crossed;
    int crossedCount = 0;
};

windowSamples sampleWindow(const rayCamera& camera, const vec3& direction,
                           const std::vector<coverage::worldTriangle>& scene, double x0, double y0,
                           double side, int n);

} // namespace depthSamples
