#include "visibility/split.h"

#include <cmath>
#include <utility>

#include "visibility/predicates.h"
#include "visibility/tolerances.h"

namespace tri2d {

namespace {

// The sign of edge k's value at p less the threshold.
template <class P> int edgeSide(const triangle& t, int k, const P& p, double threshold) {
    return edgeSign(t, k, p, threshold);
}

// Inside a triangle by the tolerance: every edge value greater than -kEdgeTolerance.
bool insideWithTolerance(const triangle& t, const vertex& p) {
    return signAbove(edgeSide(t, 0, p, -kEdgeTolerance)) && signAbove(edgeSide(t, 1, p, -kEdgeTolerance)) &&
           signAbove(edgeSide(t, 2, p, -kEdgeTolerance));
}

// The same, knowing the point's side bits against t's edges from a side mask (bit e: the value of edge e
// below +kEdgeTolerance, by the same side test). An edge whose bit is clear has the value at least
// +kEdgeTolerance, so above -kEdgeTolerance: both tests use the same line, terms and rounding bound, and the
// sum with the threshold rounds monotonically, so the second test cannot find otherwise. This holds while
// no value is NaN, which finite coordinates of moderate size rule out.
bool insideWithTolerance(const triangle& t, const vertex& p, std::uint32_t sideBits) {
    for (int e = 0; e < 3; ++e) {
        if ((sideBits & (1u << e)) != 0 && !signAbove(edgeSide(t, e, p, -kEdgeTolerance))) {
            return false;
        }
    }
    return true;
}

// Whether every coordinate of the triangle's corners is finite and far from overflowing in the side tests.
bool moderate(const triangle& t) {
    constexpr double kLimit = 1e150;
    for (const vertex* v : t.v) {
        if (!(std::fabs(v->x) < kLimit && std::fabs(v->y) < kLimit)) {
            return false;
        }
    }
    return true;
}

// Bit `bit` of byte `byteIndex` of a side mask.
bool maskBit(std::uint32_t mask, int byteIndex, int bit) {
    return ((mask >> (8 * byteIndex + bit)) & 1u) != 0;
}

// Whether two crossings of one cutter edge, with victim edges `first` and `second`, both lie at the corner
// the two victim edges share, by the parameter bounds that put a crossing at a segment's end: the cutter
// edge's line then passes through that corner.
bool atSharedCorner(int first, double firstU, int second, double secondU) {
    if ((first + 1) % 3 == second) {
        // The shared corner ends the first edge and starts the second.
        return firstU >= kCrossingUpperBound && secondU <= kEdgeTolerance;
    }
    // The shared corner starts the first edge and ends the second.
    return firstU <= kEdgeTolerance && secondU >= kCrossingUpperBound;
}

} // namespace

void convexPoly::setCorners(const vertex* const* points, int n) {
    count = n;
    for (int i = 0; i < n; ++i) {
        corners[i] = points[i];
    }
    for (int i = 0; i < n; ++i) {
        edges[i] = line2d::through(*corners[i], *corners[(i + 1) % n]);
    }
}

bool convexPoly::wedgeOverlap(int k, const vertex& a, const vertex& b) const {
    if (count < 3) {
        return false;
    }
    const point2 start = {a.x, a.y};
    const point2 d = {b.x - a.x, b.y - a.y};
    double tmin = 0;
    double tmax = 1;
    if (clipParamToLine(edges[k], start, d, tmin, tmax)) {
        return false;
    }
    return !clipParamToLine(edges[(k + count - 1) % count], start, d, tmin, tmax);
}

bool clipParamToLine(const line2d& line, const point2& p, const point2& d, double& tmin, double& tmax) {
    const double f = line.valueAt(p);
    const double g = -(line.a * d.x + line.b * d.y);
    if (g > 0) {
        // Moving along d leaves the positive side.
        const double t = f / g;
        if (t >= tmax) {
            return false;
        }
        tmax = t;
        return tmax - tmin < kEdgeTolerance;
    }
    if (g < 0) {
        // Moving along d enters the positive side.
        const double t = f / g;
        if (t <= tmin) {
            return false;
        }
        tmin = t;
        return tmax - tmin < kEdgeTolerance;
    }
    return f < -kEdgeTolerance;
}

segmentParameters segmentParams(const vertex& p, const vertex& q, const vertex& r, const vertex& s) {
    const double d1x = q.x - p.x;
    const double d1y = q.y - p.y;
    const double d2x = s.x - r.x;
    const double d2y = s.y - r.y;
    const double ex = r.x - p.x;
    const double ey = r.y - p.y;
    const double den = d2x * d1y - d1x * d2y;
    if (den == 0) {
        return {kParallelMarker, kParallelMarker};
    }
    const double w = 1 / den;
    return {(ey * d2x - ex * d2y) * w, (ey * d1x - ex * d1y) * w};
}

bool splitter::overlapsPieces(const vertex& p, const vertex& q, const vertex& r) const {
    // For each piece and each candidate corner, the first corner of the piece that is that vertex decides by
    // its wedge; the tests have no side effects, so one pass over the piece's corners finds them all.
    for (int y = 0; y < pieceCount; ++y) {
        const convexPoly& piece = pieces[y];
        unsigned found = 0; // bit j: candidate corner j already met in this piece
        for (int k = 0; k < piece.count; ++k) {
            const vertex* corner = piece.corners[k];
            if (corner == &p) {
                if ((found & 1u) == 0 && piece.wedgeOverlap(k, q, r)) {
                    return true;
                }
                found |= 1u;
            } else if (corner == &q) {
                if ((found & 2u) == 0 && piece.wedgeOverlap(k, r, p)) {
                    return true;
                }
                found |= 2u;
            } else if (corner == &r) {
                if ((found & 4u) == 0 && piece.wedgeOverlap(k, p, q)) {
                    return true;
                }
                found |= 4u;
            }
        }
    }
    return false;
}

bool splitter::emitPiece(const vertex& p, const vertex& q, const vertex& r) {
    // Drops clockwise candidates as well as slivers.
    const double area = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    if (area < kMinimumPieceArea) {
        return false;
    }
    if (overlapsPieces(p, q, r)) {
        return false;
    }
    const vertex* const corners[3] = {&p, &q, &r};
    pieces[pieceCount].setCorners(corners, 3);
    ++pieceCount;
    if (holding) {
        held[heldCount][0] = &p;
        held[heldCount][1] = &q;
        held[heldCount][2] = &r;
        ++heldCount;
    } else {
        handOver(p, q, r);
    }
    return true;
}

void splitter::handOver(const vertex& p, const vertex& q, const vertex& r) {
    std::unique_ptr<triangle> piece(new (pool) triangle());
    piece->v[0] = &p;
    piece->v[1] = &q;
    piece->v[2] = &r;
    piece->body = victim->body;
    piece->setEdges();
    triSink->take(std::move(piece), victim.get());
}

namespace {

// The area of a convex polygon, fanned from its first corner.
double polygonArea(const point2* corners, int count) {
    double sum = 0;
    for (int k = count - 2; k >= 1; --k) {
        sum += (corners[k].x - corners[0].x) * (corners[k + 1].y - corners[0].y) -
               (corners[k + 1].x - corners[0].x) * (corners[k].y - corners[0].y);
    }
    return 0.5 * sum;
}

double hullArea(const hull& h) {
    return polygonArea(h.corners, h.count);
}

// hullArea of the triangle's hull, from its vertices.
double triangleArea(const vertex& p, const vertex& q, const vertex& r) {
    double sum = 0;
    sum += (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
    return 0.5 * sum;
}

hull triangleHull(const vertex& p, const vertex& q, const vertex& r) {
    hull h;
    h.append({p.x, p.y});
    h.append({q.x, q.y});
    h.append({r.x, r.y});
    return h;
}

// Cuts a hull to the window given by its corners (counter-clockwise); no corners leave it whole.
void clipToWindow(hull& h, const point2* window, int windowCount) {
    for (int e = 0; e < windowCount && h.count > 0; ++e) {
        h.clipToLine(line2d::through(window[e], window[(e + 1) % windowCount]));
    }
}

// A split may lose or gain this fraction of the window's area (in a light view, of the unit square of its
// image plane) before its pieces are replaced: ten such splits in one pixel stay below 1e-6 of its area,
// and a piece of the minimum area dropped as a sliver stays within it.
constexpr double kSplitCoverageTolerance = 1e-7;
// In a light view, triangles clipped at the near plane reach far across the image plane; rounding of
// their areas grows with them, relative to this.
constexpr double kSplitAreaRounding = 1e-12;

} // namespace

bool splitter::heldPiecesCover() const {
    // The areas are those of hullArea over triangleHull and clipToWindow, computed without building a hull
    // where no window cuts them: the same operations in the same order.
    const triangle& vt = *victim;
    hull rest = triangleHull(*vt.v[0], *vt.v[1], *vt.v[2]);
    const double wholeArea = triangleArea(*vt.v[0], *vt.v[1], *vt.v[2]);
    double victimArea = wholeArea;
    if (windowCount > 0) {
        clipToWindow(rest, window, windowCount);
        victimArea = hullArea(rest);
    }
    for (int i = 0; i < 3 && rest.count > 0; ++i) {
        rest.clipToLine(cutter->edges[i]);
    }
    const double expected = victimArea - (rest.count > 2 ? hullArea(rest) : 0);
    double covered = 0;
    if (windowCount == 0) {
        for (int k = 0; k < heldCount; ++k) {
            covered += triangleArea(*held[k][0], *held[k][1], *held[k][2]);
        }
    } else {
        hull& piece = rest; // no longer needed
        for (int k = 0; k < heldCount; ++k) {
            piece.count = 0;
            piece.append({held[k][0]->x, held[k][0]->y});
            piece.append({held[k][1]->x, held[k][1]->y});
            piece.append({held[k][2]->x, held[k][2]->y});
            clipToWindow(piece, window, windowCount);
            if (piece.count > 2) {
                covered += hullArea(piece);
            }
        }
    }
    double tolerance = kSplitCoverageTolerance;
    if (windowCount > 0) {
        tolerance *= polygonArea(window, windowCount);
    } else {
        tolerance += kSplitAreaRounding * std::fabs(wholeArea);
    }
    // A NaN anywhere counts as covered: such a split is left as it is.
    return !(std::fabs(covered - expected) > tolerance);
}

void splitter::splitByClipping() {
    const triangle& ct = *cutter;
    clipAway(ct.v, ct.edges, 3, false);
}

void splitter::reserveScratch() {
    // A victim cut by a triangle keeps at most kMaxBoundaryPoints corners; each part of it at most twice
    // as many while it is built.
    rest.reserveExact(kMaxBoundaryPoints);
    sides.reserveExact(kMaxBoundaryPoints);
    outsidePart.reserveExact(2 * kMaxBoundaryPoints);
    insidePart.reserveExact(2 * kMaxBoundaryPoints);
}

bool splitter::clipAway(const vertex* const* cutterCorners, const line2d* cutterLines, int cutterCount,
                        bool keepOutsideAnEdge) {
    const triangle& vt = *victim;
    rest.reserveExact(3);
    rest.count = 3;
    for (int k = 0; k < 3; ++k) {
        rest[k] = vt.v[k];
    }
    bool cut = false;
    for (int i = 0; i < cutterCount && rest.count >= 3; ++i) {
        const line2d& line = cutterLines[i];
        const vertex& from = *cutterCorners[i];
        const vertex& to = *cutterCorners[i + 1 == cutterCount ? 0 : i + 1];
        const int restCount = rest.count;
        // Each corner adds itself and at most one crossing to either part.
        sides.reserveExact(restCount);
        outsidePart.reserveExact(2 * restCount);
        insidePart.reserveExact(2 * restCount);
        bool anyInside = false;
        bool anyOutside = false;
        for (int k = 0; k < restCount; ++k) {
            sides[k] = sideSign(line, from, to, *rest[k], 0);
            anyInside = anyInside || sides[k] == 1;
            anyOutside = anyOutside || sides[k] == -1;
        }
        if (!anyOutside) {
            continue; // nothing outside this edge: no piece, and the rest stays as it is
        }
        if (!anyInside && !cut && keepOutsideAnEdge) {
            return false; // wholly outside one edge: the victim stays as it is
        }
        outsidePart.count = 0;
        insidePart.count = 0;
        for (int k = 0; k < restCount; ++k) {
            const int next = (k + 1) % restCount;
            // A corner on the line belongs to both parts.
            if (sides[k] != 1) {
                outsidePart.items[outsidePart.count++] = rest[k];
            }
            if (sides[k] != -1) {
                insidePart.items[insidePart.count++] = rest[k];
            }
            if ((sides[k] == 1 && sides[next] == -1) || (sides[k] == -1 && sides[next] == 1)) {
                const double t = exactSidesCrossing(line.valueAt(*rest[k]), line.valueAt(*rest[next]));
                const vertex* x = pointSink->interpolate(*rest[k], *rest[next], t);
                outsidePart.items[outsidePart.count++] = x;
                insidePart.items[insidePart.count++] = x;
            }
        }
        for (int k = 1; k + 1 < outsidePart.count; ++k) {
            const vertex& a = *outsidePart[0];
            const vertex& b = *outsidePart[k];
            const vertex& c = *outsidePart[k + 1];
            if (orientationSign(a, b, c) == 1) {
                handOver(a, b, c);
            }
        }
        cut = true;
        std::swap(rest, insidePart);
    }
    return true;
}

void splitter::reset() {
    pointSink = nullptr;
    triSink = nullptr;
    victim.reset();
    cutter = nullptr;
    pieceCount = 0;
    for (convexPoly& piece : pieces) {
        piece.count = 0;
    }
    windowCount = 0;
    heldCount = 0;
    holding = false;
}

void splitter::split(std::uint32_t victimEdgeMask, std::uint32_t cutterEdgeMask) {
    const triangle& vt = *victim;
    const triangle& ct = *cutter;

    // Crossing candidates: cutter edge i and victim edge j straddle each other's lines by the side masks.
    bool candidate[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            candidate[i][j] = maskBit(victimEdgeMask, j, i) != maskBit(victimEdgeMask, j, (i + 1) % 3) &&
                              maskBit(cutterEdgeMask, i, j) != maskBit(cutterEdgeMask, i, (j + 1) % 3);
        }
    }

    // The victim's corners outside the cutter.
    bool outside[3] = {false, false, false};
    const vertex* outsideList[3] = {};
    int outsideCount = 0;
    // With masks from the insertion's own side tests, the inside tests need only the edges the masks do not
    // settle.
    const bool known = masksExact && moderate(vt) && moderate(ct);
    // The bits of victim corner k against the cutter's edges, and of cutter corner i against the victim's.
    const auto victimCornerBits = [&](int k) {
        return ((cutterEdgeMask >> k) & 1u) | ((cutterEdgeMask >> (8 + k)) & 1u) << 1 |
               ((cutterEdgeMask >> (16 + k)) & 1u) << 2;
    };
    const auto cutterCornerBits = [&](int i) {
        return ((victimEdgeMask >> i) & 1u) | ((victimEdgeMask >> (8 + i)) & 1u) << 1 |
               ((victimEdgeMask >> (16 + i)) & 1u) << 2;
    };
    for (int k = 0; k < 3; ++k) {
        if (!(known ? insideWithTolerance(ct, *vt.v[k], victimCornerBits(k))
                    : insideWithTolerance(ct, *vt.v[k]))) {
            outside[k] = true;
            outsideList[outsideCount++] = vt.v[k];
        }
    }

    // The boundary of the overlap along the cutter: cutter corners inside the victim and edge crossings,
    // counter-clockwise, the crossings of one cutter edge in increasing parameter.
    const vertex* boundary[kMaxBoundaryPoints] = {};
    int n = 0;
    bool crossed[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const vertex& ki = *ct.v[i];
        const vertex& kNext = *ct.v[(i + 1) % 3];
        if (known ? insideWithTolerance(vt, ki, cutterCornerBits(i)) : insideWithTolerance(vt, ki)) {
            boundary[n++] = &ki;
        }
        double lastT = -1;
        int lastEdge = -1; // the victim edge of the crossing last entered for this cutter edge
        double lastU = 0;
        for (int j = 0; j < 3; ++j) {
            if (!candidate[i][j]) {
                continue;
            }
            crossed[j] = true;
            const segmentParameters c = segmentParams(ki, kNext, *vt.v[j], *vt.v[(j + 1) % 3]);
            // A crossing at or within the tolerance of a cutter corner makes no new vertex.
            if (!(-kEdgeTolerance < c.u && c.u < kCrossingAcceptanceBound && kEdgeTolerance < c.t &&
                  c.t < kCrossingUpperBound)) {
                continue;
            }
            // A victim corner on the cutter edge's line gives two crossings at one place; it is entered once,
            // because the overlap polygon's edge of rounding length between the two would have a line that
            // misjudges the angle tests at its ends and let a piece reach into the cutter.
            if (lastEdge >= 0 && atSharedCorner(lastEdge, lastU, j, c.u)) {
                continue;
            }
            const vertex* x = pointSink->interpolate(ki, kNext, c.t);
            if (c.t > lastT) {
                boundary[n++] = x;
            } else {
                boundary[n] = boundary[n - 1];
                boundary[n - 1] = x;
                ++n;
            }
            lastT = c.t;
            lastEdge = j;
            lastU = c.u;
        }
    }

    // The overlap polygon: no piece may reach into it near one of its corners.
    pieceCount = 1;
    pieces[0].setCorners(boundary, n);
    holding = true;
    heldCount = 0;

    // Fan from the victim's free edges: both ends outside and no cutter edge crossing it.
    for (int k = 0; k < 3; ++k) {
        if (outside[k] && outside[(k + 1) % 3] && !crossed[k] && n > 0) {
            for (int m = 0; m < n; ++m) {
                if (emitPiece(*boundary[m], *vt.v[k], *vt.v[(k + 1) % 3])) {
                    break;
                }
            }
        }
    }

    // Fan from the boundary segments that run through the victim's interior along the cutter's boundary.
    for (int m = 0; m < n; ++m) {
        const vertex& b = *boundary[m];
        const vertex& e = *boundary[(m + 1) % n];
        const point2 mid = {(b.x + e.x) * 0.5, (b.y + e.y) * 0.5};
        const bool insideVictim = signAbove(edgeSide(vt, 0, mid, kEdgeTolerance)) &&
                                  signAbove(edgeSide(vt, 1, mid, kEdgeTolerance)) &&
                                  signAbove(edgeSide(vt, 2, mid, kEdgeTolerance));
        const bool onCutterBoundary = signAtMost(edgeSide(ct, 0, mid, kEdgeTolerance)) ||
                                      signAtMost(edgeSide(ct, 1, mid, kEdgeTolerance)) ||
                                      signAtMost(edgeSide(ct, 2, mid, kEdgeTolerance));
        if (insideVictim && onCutterBoundary) {
            for (int o = 0; o < outsideCount; ++o) {
                if (emitPiece(*outsideList[o], e, b)) {
                    break;
                }
            }
        }
    }

    // Near-degenerate pairs (corners almost on each other's edges, coordinates far from the origin) can make
    // the fans above leave part of the victim uncovered or reach into the cutter; their pieces are then
    // replaced by a plain clipping of the victim.
    holding = false;
    if (heldPiecesCover()) {
        for (int k = 0; k < heldCount; ++k) {
            handOver(*held[k][0], *held[k][1], *held[k][2]);
        }
    } else {
        splitByClipping();
    }
    victim.reset();
}

} // namespace tri2d
