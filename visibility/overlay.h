#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "bodies/geometry.h"
#include "bodies/growable.h"
#include "visibility/line2d.h"

class body;

// A window of clip edges adds at most one corner per edge to a triangle's three.
constexpr int kMaxClipEdges = 8;
constexpr int kMaxHullCorners = 3 + kMaxClipEdges;

namespace tri2d {

class trianglePool;

// Outcode bits: bit k (k < 8) outside clip edge k; bit 24 + k behind 3-D clip plane k.
constexpr std::uint32_t kEdgeBits = 0x000000ffu;
constexpr std::uint32_t kPlaneBits = 0xff000000u;
constexpr std::uint32_t kNearPlaneBit = 1u << 24;
constexpr std::uint32_t kSecondPlaneBit = 1u << 25;

// One projected point: image coordinates and inverse depth (larger is nearer the eye). Vertices are
// compared by address: two vertices at the same place are still different vertices.
struct vertex {
    double x = 0;
    double y = 0;
    double z = 0;
    std::uint32_t outcode = 0;
};

// A projected triangle, counter-clockwise in the image, with the depth plane of its source triangle.
struct triangle {
    line2d edges[3]; // edge k runs from corner k to corner (k + 1) mod 3
    // |p.x * q.y| and |p.y * q.x| for edge k from p to q: the corner terms of the rounding bound of its
    // values.
    double edgeTerms[3][2];
    const vertex* v[3] = {};
    ::plane plane;
    std::uint32_t outcodeAnd = 0;
    std::uint32_t outcodeOr = 0;
    const ::body* body = nullptr;

    void setEdges() {
        for (int k = 0; k < 3; ++k) {
            const vertex& p = *v[k];
            const vertex& q = *v[k == 2 ? 0 : k + 1];
            edges[k] = line2d::through(p, q);
            edgeTerms[k][0] = std::fabs(p.x * q.y);
            edgeTerms[k][1] = std::fabs(p.y * q.x);
        }
    }

    // The plane of inverse depth over the image through the corners, from the corner opposite the longest
    // edge: a near-clipped corner far across the image then lies at the end of both edge vectors, which
    // stay far from parallel, so the depths near the other corners keep their digits.
    void setDepthPlane() {
        int base = 0;
        double longest = -1;
        for (int k = 0; k < 3; ++k) {
            const vertex& p = *v[(k + 1) % 3];
            const vertex& q = *v[(k + 2) % 3];
            const double length = std::fabs(q.x - p.x) + std::fabs(q.y - p.y);
            if (length > longest) {
                longest = length;
                base = k;
            }
        }
        const vertex& o = *v[base];
        const vertex& p = *v[(base + 1) % 3];
        const vertex& q = *v[(base + 2) % 3];
        plane = planeFromPoints({o.x, o.y, o.z}, {p.x, p.y, p.z}, {q.x, q.y, q.z});
    }

    // Whether the bounding boxes of two triangles are apart (false when a coordinate is not a number). Two
    // such triangles do not meet, so a line through an edge of one has the other strictly outside it: the
    // side tests of tri2d::separated then find them apart, whatever their tolerance.
    bool boxApart(const triangle& u) const {
        // Every corner of a below every corner of b along coordinate c; a NaN answers false.
        const auto below = [](const triangle& a, const triangle& b, double vertex::*c) {
            for (const vertex* p : a.v) {
                for (const vertex* q : b.v) {
                    if (!((*p).*c < (*q).*c)) {
                        return false;
                    }
                }
            }
            return true;
        };
        return below(*this, u, &vertex::x) || below(u, *this, &vertex::x) || below(*this, u, &vertex::y) ||
               below(u, *this, &vertex::y);
    }

    // Depth of the plane at (x, y): z = -(a*x + b*y + d) / c.
    double depthAt(double x, double y) const { return -(plane.a * x + plane.b * y + plane.d) / plane.c; }

    // `new triangle` takes its memory from the heap, `new (pool) triangle` from a worker's pool (the heap
    // when the pool is null); deleting a triangle returns the memory to where it came from.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, trianglePool* pool);
    static void operator delete(void* p);
    static void operator delete(void* p, trianglePool* pool);
};

// Each cutter edge adds its start corner and at most one crossing per victim edge to a split's boundary,
// so a boundary never holds more than 3 + 3 * 3 points, even for near-degenerate input.
constexpr int kMaxBoundaryPoints = 12;

// A small convex polygon used while splitting; sized for the largest boundary a split can build.
struct convexPoly {
    const vertex* corners[kMaxBoundaryPoints]; // set with the edges by setCorners
    line2d edges[kMaxBoundaryPoints];
    int count = 0;

    void setCorners(const vertex* const* points, int n);
    // Whether the segment a-b reaches into the polygon's angle at corner k.
    bool wedgeOverlap(int k, const vertex& a, const vertex& b) const;
};

// A visible triangle that a new triangle hides in part, while one insertion runs.
struct pendingCut {
    triangle* victim = nullptr; // owned while listed
    std::uint32_t victimEdgeMask = 0;
    std::uint32_t cutterEdgeMask = 0;
};

// Makes a new vertex at p + t*(q - p) with its 2-D outcode.
class PointSink {
  public:
    virtual const vertex* interpolate(const vertex& p, const vertex& q, double t) = 0;

  protected:
    ~PointSink() = default;
};

// Receives an owned triangle whose corners are set, and the triangle it was cut from (or null).
class triSink {
  public:
    virtual void take(std::unique_ptr<triangle> t, const triangle* source) = 0;

    // True for a sink that first sets the triangle up with its view's clip state (viewer_clip::
    // setupTriangle) and keeps nothing of a rejected one: the clipper then drops what set-up would reject
    // before making a triangle.
    bool setsUpFirst = false;

  protected:
    ~triSink() = default;
};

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

// A convex piece handed to a hull weigher and a shader: counter-clockwise image points and a weight.
struct hull {
    point2 corners[kMaxHullCorners];
    int count = 0;
    double weight = 0;

    void append(const point2& p) { corners[count++] = p; }
    // The mean of the corners (not the area centroid).
    point2 vertexAverage() const;
    // Keeps the part of the hull where the line's value is 0 or more.
    void clipToLine(const line2d& line);
};
