#pragma once

#include <memory>

#include "bodies/growable.h"
#include "bodies/image_geometry.h"
#include "visibility/convex_cut.h"
#include "visibility/records.h"
#include "visibility/sinks.h"
#include "visibility/split.h"

namespace tri2d {

using triangleList = growable<triangle*>;

// What a view sees so far: triangles that never overlap, and the insertions that keep them so. The set
// owns its triangles. New vertices and pieces go through the sinks of the view that owns the set: `add`
// sets a piece up and appends it to the set; `given` sets up a piece of a new triangle still to be cut by
// the triangles in front of it and hands it back through holdPiece.
class visibleSet {
  public:
    visibleSet() = default;
    ~visibleSet() { clear(); }
    visibleSet(const visibleSet&) = delete;
    visibleSet& operator=(const visibleSet&) = delete;

    void connect(PointSink& points, triSink& add, triSink& given);
    // Forgets an insertion's lists and the splitter's state, as a new view starts; keeps the triangles.
    void reset();
    // Deletes every triangle.
    void clear();

    // Hidden-surface insertion of a set-up triangle: it cuts what it hides and is cut by what hides it.
    void insertOverlay(std::unique_ptr<triangle> n);
    // Insertion that only hides: the triangle cuts what lies behind it and is never added.
    void insertShadowOnly(std::unique_ptr<triangle> n);
    // Cuts every triangle by the convex polygon of the corners (counter-clockwise, with the lines of its
    // edges), which hides everything behind it; new corners come from newCorners.
    void insertConvexShadow(const vertex* const* polygon, const line2d* lines, int count,
                            vertexSink& newCorners);

    // A piece that the `given` sink set up.
    void holdPiece(triangle* t) { newPieces_.append(t); }
    // The pieces held so far in the insertion under way, owned while listed.
    triangleList& heldPieces() { return newPieces_; }

    triangleList triangles; // owned
    tri2d::splitter splitter;

  private:
    PointSink* points_ = nullptr;
    triSink* add_ = nullptr;
    triSink* given_ = nullptr;
    growable<pendingCut> pendingCuts_;
    triangleList inFront_;   // not owned
    triangleList newPieces_; // owned while listed
    convexCut around_;
};

} // namespace tri2d
