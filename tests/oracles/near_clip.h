#pragma once

#include <vector>

#include "bodies/geometry.h"

// The oracles' cut of a world triangle by a near plane in 3-D, in double precision and sharing nothing
// with the engine: what is left in front is what they project.
namespace nearClip {

// The plane nearDistance ahead of point along the unit direction, facing along direction. Points with a
// non-negative value are in front.
plane nearPlaneOf(const vec3& point, const vec3& direction, double nearDistance);

// The part of the triangle with the given corners in front of the near plane, as a convex polygon of world
// points (empty, or 3 or 4 corners), in the corners' order.
std::vector<vec3> clipToNearPlane(const vec3 (&corners)[3], const plane& nearPlane);

} // namespace nearClip
