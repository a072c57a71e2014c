#pragma once

#include <vector>

#include "bodies/geometry.h"

// Three indices into a polygon's corners, in the polygon's own order.
struct cornerTriple {
    int a = 0;
    int b = 0;
    int c = 0;
};

// Cuts a polygon into triangles. A convex one (in the plane of its Newell normal) is fanned from its first
// corner, as modelling programs cut it; any other is cut by clipping ears in that plane, for a simple
// polygon covering it once in its orientation. A triangle is dropped only when it has no area in space, so
// a polygon that is not planar keeps every part of its surface. A polygon that is not simple (or not planar
// enough to have an ear in that plane) has its rest fanned from one corner. A polygon without area gives
// none.
std::vector<cornerTriple> triangulatePolygon(const std::vector<vec3>& corners);
