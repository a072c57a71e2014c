#pragma once

#include <array>

#include "bodies/growable.h"
#include "bodies/image_geometry.h"
#include "visibility/records.h"
#include "visibility/sinks.h"

namespace tri2d {

class trianglePool;

// The cut of one visible triangle by a convex polygon that hides everything behind it, in one pass: the
// polygon clipped to the triangle, then one triangle from each of its edges to the victim's corner that
// sees it. Its scratch is kept from cut to cut.
class convexCut {
  public:
    enum class result { cut, apart, failed };

    // Hands over victim minus the polygon of the corners (counter-clockwise) to `pieces` as triangles
    // between the victim's corners and the polygon's part inside it (cut), or finds that the polygon does
    // not reach into it (apart, nothing handed over); failed, having handed over nothing, when rounding
    // leaves the pieces in doubt. The polygon's corners inside the victim become vertices of the victim's
    // plane through newCorners; the pieces take their memory from the pool (null: the heap).
    result around(triangle* victim, const vertex* const* polygon, int count, vertexSink& newCorners,
                  triSink& pieces, trianglePool* pool);

  private:
    growable<point2> clipped_; // the polygon clipped to the victim
    growable<point2> nextClipped_;
    growable<int> sides_;
    growable<int> apex_; // by polygon edge: the victim corner its piece runs to
    growable<const vertex*> madeCorners_;
    growable<std::array<int, 3>> parts_; // victim corners 0..2, polygon corners 3 + j
};

} // namespace tri2d
