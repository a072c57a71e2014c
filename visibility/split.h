#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "bodies/growable.h"
#include "bodies/image_geometry.h"
#include "visibility/records.h"
#include "visibility/sinks.h"

namespace tri2d {

class trianglePool;

// One split records the overlap polygon, at most one piece per victim edge and one per boundary segment.
constexpr int kMaxSplitPieces = 1 + 3 + kMaxBoundaryPoints;

// The split workspace of a view.
struct splitter {
    tri2d::PointSink* pointSink = nullptr;
    tri2d::triSink* triSink = nullptr;
    std::unique_ptr<triangle> victim; // the triangle being cut; the split deletes it
    const triangle* cutter = nullptr;
    trianglePool* pool = nullptr; // where new pieces take their memory; null: the heap
    int pieceCount = 0;
    convexPoly pieces[kMaxSplitPieces];
    // The view's window, counter-clockwise (none in a light view): a split's coverage is checked inside it.
    point2 window[kMaxClipEdges];
    int windowCount = 0;
    // Pieces of the running split, held until its coverage is checked.
    const vertex* held[kMaxSplitPieces][3];
    int heldCount = 0;
    bool holding = false;

    // True while the masks given to split come from tri2d::separated on the victim and the cutter (as the
    // insertions give them): split may then take sides it needs from them.
    bool masksExact = false;

    // Forgets the sinks, the split under way and the window, as a new view starts; keeps the pool and the
    // scratch's memory.
    void reset();
    // Appends a corner of the view's window.
    void addWindowCorner(const point2& p) { window[windowCount++] = p; }

    // Replaces victim by pieces covering victim minus cutter and hands them to triSink.
    void split(std::uint32_t victimEdgeMask, std::uint32_t cutterEdgeMask);
    bool emitPiece(const vertex& p, const vertex& q, const vertex& r);
    bool overlapsPieces(const vertex& p, const vertex& q, const vertex& r) const;

  private:
    void handOver(const vertex& p, const vertex& q, const vertex& r);
    // Whether the held pieces cover victim minus cutter inside the window, up to the coverage tolerance.
    bool heldPiecesCover() const;
    // Victim minus cutter as the convex parts outside each cutter edge in turn, fanned into triangles.
    void splitByClipping();
    // Scratch of clipAway: the part of the victim not yet handed over, and its parts on either side of a
    // cutter edge.
    growable<const vertex*> rest;
    growable<const vertex*> outsidePart;
    growable<const vertex*> insidePart;
    growable<int> sides;

  public:
    // Hands over victim minus the convex polygon of the corners (counter-clockwise, with the lines of its
    // edges) as the parts outside each edge in turn, fanned into triangles, and deletes nothing: the
    // caller resets victim. With keepOutsideAnEdge, a victim wholly outside (or on) the first edge that
    // would cut nothing is left as it is instead, and the answer is false.
    bool clipAway(const vertex* const* cutterCorners, const line2d* cutterLines, int cutterCount,
                  bool keepOutsideAnEdge);
    // Gives clipAway's scratch the room a triangle cutter can need, so that splits never allocate.
    void reserveScratch();
};

// The parameter in [0, 1] where a segment whose ends have the line values f and g, on opposite sides of
// the line by exact tests, crosses it. When the rounded values do not straddle 0 as the exact sides do
// (or are equal, giving no number), the crossing is at the end nearer the line.
inline double exactSidesCrossing(double f, double g) {
    const double t = f / (f - g);
    if (!(t >= 0 && t <= 1)) {
        return std::fabs(f) <= std::fabs(g) ? 0 : 1;
    }
    return t;
}

// Narrows [tmin, tmax] of p + t*d to the non-negative side of the line; true when it became empty.
bool clipParamToLine(const line2d& line, const point2& p, const point2& d, double& tmin, double& tmax);

struct segmentParameters {
    double t = 0; // along p-q
    double u = 0; // along r-s
};
// The parameters of the crossing of the lines p-q and r-s; both kParallelMarker when they are parallel.
segmentParameters segmentParams(const vertex& p, const vertex& q, const vertex& r, const vertex& s);

} // namespace tri2d
