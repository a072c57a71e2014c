#pragma once

#include "bodies/geometry.h"

struct bodyList;

// Whether an ordinary body may hide part of a light between a shaded point's plane and the near plane
// of its light view (nearDistance ahead along the normal), where the light view clips it away: a body
// touching or almost touching the shaded surface, like a box standing on a floor. Conservative: true
// whenever a triangle in front of the point's plane meets the bounding box of the lights' cones within
// that slab and straddles (or touches) that box's corners' side of its plane.
bool occluderInNearSlab(const bodyList& list, const vec3& point, const vec3& normal, double nearDistance);
