#include "visibility/overlay.h"

#include "visibility/tolerances.h"

namespace tri2d {

namespace {

double valueAt(const line2d& line, const vertex& p) {
    return line.a * p.x + line.b * p.y + line.c;
}

// Inside a triangle by the tolerance: every edge value greater than -kEdgeTolerance.
bool insideWithTolerance(const triangle& t, const vertex& p) {
    return valueAt(t.edges[0], p) > -kEdgeTolerance && valueAt(t.edges[1], p) > -kEdgeTolerance &&
           valueAt(t.edges[2], p) > -kEdgeTolerance;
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
    const vertex* const candidate[3] = {&p, &q, &r};
    for (int y = 0; y < pieceCount; ++y) {
        const convexPoly& piece = pieces[y];
        for (int j = 0; j < 3; ++j) {
            const vertex* corner = candidate[j];
            for (int k = 0; k < piece.count; ++k) {
                if (piece.corners[k] == corner) {
                    if (piece.wedgeOverlap(k, *candidate[(j + 1) % 3], *candidate[(j + 2) % 3])) {
                        return true;
                    }
                    break; // only the first matching corner counts
                }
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
    auto piece = std::make_unique<triangle>();
    piece->v[0] = &p;
    piece->v[1] = &q;
    piece->v[2] = &r;
    piece->body = victim->body;
    piece->setEdges();
    pieces[pieceCount].setCorners(piece->v, 3);
    ++pieceCount;
    triSink->take(std::move(piece), victim.get());
    return true;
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
    for (int k = 0; k < 3; ++k) {
        if (!insideWithTolerance(ct, *vt.v[k])) {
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
        if (insideWithTolerance(vt, ki)) {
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
        const bool insideVictim = vt.edges[0].valueAt(mid) > kEdgeTolerance &&
                                  vt.edges[1].valueAt(mid) > kEdgeTolerance &&
                                  vt.edges[2].valueAt(mid) > kEdgeTolerance;
        const bool onCutterBoundary = ct.edges[0].valueAt(mid) <= kEdgeTolerance ||
                                      ct.edges[1].valueAt(mid) <= kEdgeTolerance ||
                                      ct.edges[2].valueAt(mid) <= kEdgeTolerance;
        if (insideVictim && onCutterBoundary) {
            for (int o = 0; o < outsideCount; ++o) {
                if (emitPiece(*outsideList[o], e, b)) {
                    break;
                }
            }
        }
    }

    victim.reset();
}

} // namespace tri2d
