#pragma once

#include <memory>
#include <vector>

#include "bodies/geometry.h"
#include "view/ray_camera.h"

struct bodyList;

// The exact coverage of pixel windows, computed without the engine: each front-facing (or two-sided)
// triangle is cut by the view's near plane in 3-D, its corners are projected exactly onto the camera's image
// plane (and rounded once to double), and the area
// of the union of the projected polygons within a window is found with exact rational arithmetic and a
// polygon library's Boolean operations. For a scene of flat white bodies, all resolved by hidden-surface
// insertion, a pixel's visible area must equal this union area.
namespace coverage {

// A world triangle; its front is the side from which its corners run counter-clockwise.
struct worldTriangle {
    vec3 p[3];
    bool twoSided = false;
};

// Every triangle of every body in the list (lights included), in list order.
std::vector<worldTriangle> trianglesOf(const bodyList& list);

// The built-in scene's near distance: its pixel views clip this far ahead of the eye.
constexpr double kBuiltInNearDistance = 0.01;

// True when the eye sees the side of t from which its corners run counter-clockwise (exact predicate).
bool facesEye(const worldTriangle& t, const vec3& eye);

// True when the eye sees t's front, or either side of a two-sided t; never when the eye lies exactly in
// t's plane, where t is seen edge-on and covers nothing (exact predicate).
bool visibleFrom(const worldTriangle& t, const vec3& eye);

// The image point of q: where the line from the eye through q meets the camera's image plane, the points
// target + x xAxis + y yAxis. The system s (q - eye) - x xAxis - y yAxis = target - eye is solved exactly
// by Cramer's rule and x and y are rounded once to double: no rounding is shared with the engine's
// projection rows.
point2 exactImagePoint(const rayCamera& camera, const vec3& q);

// A scene projected once for one camera, queried for many windows.
class oracle {
  public:
    oracle(const rayCamera& camera, const vec3& direction, const std::vector<worldTriangle>& scene,
           double nearDistance = kBuiltInNearDistance);
    ~oracle();
    oracle(const oracle&) = delete;
    oracle& operator=(const oracle&) = delete;

    // The area of the union of the scene's visible projected triangles within the window
    // [x0, x0 + side] x [y0, y0 + side] of the image, exact up to the final rounding to double.
    double coveredArea(double x0, double y0, double side) const;

    // The number of projected polygons kept (front-facing, in front of the near plane, not degenerate).
    int polygonCount() const;

  private:
    struct projected;
    std::vector<std::unique_ptr<projected>> polygons_;
};

} // namespace coverage
