#pragma once

#include <vector>

#include "bodies/image_geometry.h"

// Areas of unions and intersections of plane polygons, computed by means that share nothing with the
// overlay engine: Boost.Geometry, and for convex pieces a direct clipper and a vertical-slab sweep.
// Polygons are corner lists in either orientation.
namespace unionArea {

using polygon2 = std::vector<point2>;

// The unsigned area of one polygon (shoelace formula).
double areaOf(const polygon2& a);

// The part of a convex polygon on the left of the directed line a->b, or of every edge of a convex window
// given counter-clockwise (Sutherland-Hodgman).
polygon2 clipLeftOf(const polygon2& poly, point2 a, point2 b);
polygon2 clipToConvex(const polygon2& poly, const polygon2& window);

// True when p lies strictly inside the counter-clockwise triangle t: on the left of each of its edges.
bool strictlyInside(const polygon2& t, const point2& p);

// The area of the intersection of two convex polygons.
double areaOfConvexIntersection(const polygon2& a, const polygon2& b);

// The area of the union of convex polygons by vertical slabs: between consecutive x-coordinates of the
// corners and edge crossings the covered length varies linearly, so each slab is measured at its middle.
double areaOfUnionBySlabs(const std::vector<polygon2>& convex);

// The area of the union of the polygons with Boost.Geometry. Boost rescales coordinates to an integer grid
// of about 1e7 steps across the polygons' bounding box, so results are good to about 1e-7 of its size.
double areaOfUnionByBoost(const std::vector<polygon2>& polygons);

} // namespace unionArea
