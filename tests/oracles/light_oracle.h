#pragma once

#include <vector>

#include "bodies/geometry.h"
#include "tests/oracles/coverage_oracle.h"

// The light a surface point receives from one light triangle, computed without the engine: the light and
// the occluders are cut by a plane just ahead of the point's tangent plane, projected centrally from the
// point onto the plane at unit distance along the normal (in a frame of its own), the occluders' union is
// taken away from the light, all in exact rational arithmetic, and the form factor of what is left comes from
// Lambert's formula for polygons, edge by edge over the directions of its corners.
namespace lightOracle {

// Lambert's formula: the form factor from a point with unit normal n to the planar polygon of the given
// directions (not necessarily unit), (1 / 2 pi) sum of angle(v_i, v_i+1) * n . unit(v_i x v_i+1).
// Positive for corners that run counter-clockwise seen along n.
double lambertFormFactor(const std::vector<vec3>& directions, const vec3& n);

// The form factor of the part of light that the point sees past the occluders. Only occluders that
// lie wholly on the point's side of the light's plane may be given (then everything of them is nearer
// than the light along every ray). Occluders hide from both sides, one-sided or not; a one-sided light
// seen from behind gives nothing, as in a light view, and a two-sided one counts positive from either side.
// Everything less than nearDistance ahead of the tangent plane is cut away.
double visibleFormFactor(const vec3& point, const vec3& normal, const coverage::worldTriangle& light,
                         const std::vector<coverage::worldTriangle>& occluders, double nearDistance);

} // namespace lightOracle
