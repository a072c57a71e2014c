#include "visibility/insert.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "visibility/predicates.h"
#include "visibility/split.h"
#include "visibility/tolerances.h"

namespace tri2d {

namespace {

constexpr std::uint32_t kCornerBitsOfAllEdges = 0x010101u; // bit 0 of each of the three bytes

bool cornerClearOfAllEdges(std::uint32_t mask, int corner) {
    return (mask & (kCornerBitsOfAllEdges << corner)) == 0;
}

} // namespace

bool separated(const triangle& t, const triangle& u, std::uint32_t& mask) {
    mask = 0;
    for (int k = 0; k < 3; ++k) {
        std::uint32_t bits = 0;
        for (int j = 0; j < 3; ++j) {
            if (signBelow(edgeSign(t, k, *u.v[j], kEdgeTolerance))) {
                bits |= 1u << j;
            }
        }
        if (bits == 7u) {
            return true;
        }
        mask |= bits << (8 * k);
    }
    return false;
}

bool segmentsCross(const vertex& p, const vertex& q, const vertex& r, const vertex& s, double& t, double* u) {
    const segmentParameters c = segmentParams(p, q, r, s);
    if (kEdgeTolerance <= c.t && c.t <= kCrossingUpperBound && kEdgeTolerance <= c.u &&
        c.u <= kCrossingUpperBound) {
        t = c.t;
        if (u != nullptr) {
            *u = c.u;
        }
        return true;
    }
    return false;
}

double depthAt(const triangle& x, const point2& p) {
    return -(x.plane.a * p.x + x.plane.b * p.y + x.plane.d) / x.plane.c;
}

bool fartherAt(const triangle& x, const point2& p, const triangle& y) {
    return depthAt(x, p) < depthAt(y, p);
}

bool existingInFront(const pendingCut& rec, const triangle& n) {
    const triangle& t = *rec.victim;
    // Samples where both triangles are: corners of the visible triangle strictly inside the new one, corners
    // of the new one strictly inside the visible one, crossings of their edges. The first decides, unless
    // the two depths there are (nearly) equal: at a point where two bodies touch (a box standing on a
    // floor) rounding would then pick the order, so the first decisive sample decides, else the one where
    // the depths differ most.
    double bestGap = -1;
    bool newFarther = false;
    bool found = false;
    auto consider = [&](const point2& p) {
        const double zn = depthAt(n, p);
        const double zt = depthAt(t, p);
        const double gap = std::fabs(zn - zt);
        if (gap > bestGap) {
            bestGap = gap;
            newFarther = zn < zt;
        }
        found = true;
        // Decisive: the order cannot come from rounding.
        return gap > kDepthTieTolerance * (std::fabs(zn) + std::fabs(zt));
    };
    for (int j = 0; j < 3; ++j) {
        if (cornerClearOfAllEdges(rec.cutterEdgeMask, j) && consider({t.v[j]->x, t.v[j]->y})) {
            return newFarther;
        }
    }
    for (int j = 0; j < 3; ++j) {
        if (cornerClearOfAllEdges(rec.victimEdgeMask, j) && consider({n.v[j]->x, n.v[j]->y})) {
            return newFarther;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const vertex& a = *n.v[i];
        const vertex& b = *n.v[(i + 1) % 3];
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            if (segmentsCross(a, b, *t.v[j], *t.v[(j + 1) % 3], s, nullptr) &&
                consider({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)})) {
                return newFarther;
            }
        }
    }
    // No sample decides: try the mean of the corners of the part both triangles cover, which lies away
    // from a corner or edge where they touch.
    hull overlap;
    for (const vertex* v : n.v) {
        overlap.append({v->x, v->y});
    }
    for (const line2d& edge : t.edges) {
        overlap.clipToLine(edge);
    }
    if (overlap.count > 2 && consider(overlap.vertexAverage())) {
        return newFarther;
    }
    // Equal depths count as the new triangle in front.
    return found && newFarther;
}

} // namespace tri2d
