#pragma once

#include <cstdint>
#include <vector>

#include "bodies/geometry.h"
#include "bodies/image_geometry.h"
#include "visibility/records.h"

class body;
struct bodyList;
struct rayCamera;

namespace viewer {

// What a frame's pixel views compute alike for every pixel, computed once per frame.
//
// All pixel views of a frame share the camera and the near plane: the projection of every point, its
// side of the near plane, the near-plane crossings of the triangles and their projections, and for each
// triangle that comes out of the clipper its orientation, the corner order set-up gives it, its edges
// and its depth plane. Only the window edges differ from pixel to pixel, and with them the outcodes,
// the whole-body rejection and the rest of set-up. view::addPrepared hands a pixel view the same
// triangles, with the same vertex sharing and in the same order, as planar::renderInto would, doing the
// same arithmetic for what is left.
struct preparedBody {
    // The one clipped triangle the clipper hands on for a source triangle, or one of two.
    struct piece {
        // Corners after set-up's reordering: k >= 0 is point k of the body, k < 0 crossing -1 - k of the
        // source triangle.
        int corner[3];
        bool rejected = false; // by set-up's orientation test (a degenerate triangle or a back face)
        line2d edges[3];
        double edgeTerms[3][2];
        ::plane plane;
    };
    // A source triangle (an index triple naming points the body has).
    struct source {
        int point[3];
        std::uint32_t nearAnd = 0; // near-plane bits common to its corners
        std::uint32_t nearOr = 0;
        vec3 crossing[2]; // near-plane crossings, when it is clipped, and their vertices' near bits
        tri2d::vertex crossingVertex[2];
        int firstPiece = 0;
        int pieceCount = 0;
    };

    const ::body* owner = nullptr;
    bool light = false;
    // False: a kind of body whose rendering is not known here; pixel views call its renderInto.
    bool prepared = false;
    bool behindNear = false; // every point below the near plane: allOutside rejects it in every pixel view
    const vec3* points = nullptr;
    int pointCount = 0;
    std::vector<tri2d::vertex> vertices; // the points' vertices: projection and near-plane bits
    std::vector<source> sources;
    std::vector<piece> pieces;
};

// The prepared bodies of one frame, in list order.
class preparedBodies {
  public:
    preparedBodies(const bodyList& list, const rayCamera& camera, const vec3& direction);
    const preparedBody& operator[](int i) const { return bodies_[static_cast<size_t>(i)]; }
    int count() const { return static_cast<int>(bodies_.size()); }

  private:
    std::vector<preparedBody> bodies_;
};

} // namespace viewer
