#pragma once

#include <vector>

#include "bodies/geometry.h"

// Three indices into a polygon's corners, in the polygon's own order.
struct cornerTriple {
    int a = 0;
    int b = 0;
    int c = 0;
};

// Cuts a simple planar polygon into triangles by clipping ears, in the plane of its Newell normal: every
// triangle keeps the polygon's orientation and together they cover it once; none is without area, but a
// corner on the line through its neighbours may still be a corner of one. A polygon that is not simple (or
// not planar enough to have an ear in that plane) has its rest fanned from one corner. A polygon without area
// gives none.
std::vector<cornerTriple> triangulatePolygon(const std::vector<vec3>& corners);
