#include "visibility/insert.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "view/view.h"
#include "visibility/predicates.h"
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

namespace viewer {

using tri2d::existingInFront;
using tri2d::pendingCut;
using tri2d::separated;
using tri2d::triangle;

namespace {

// Removes item `slot` of the first `end` items of a list whose items beyond `end` were appended later:
// the item at end - 1 fills the slot and the list's last item fills the hole at end - 1.
void removeKeepingTail(triangleList& list, int slot, int& end) {
    list[slot] = list[end - 1];
    --end;
    --list.count;
    list[end] = list[list.count];
}

// Whether t and u never interact, tested both ways; otherwise the side masks of u's corners against t's
// edges and of t's corners against u's edges.
bool apart(const triangle& t, const triangle& u, std::uint32_t& maskU, std::uint32_t& maskT) {
    // Boxes apart: the masks are not needed, and the side tests would find the triangles apart.
    return t.boxApart(u) || separated(t, u, maskU) || separated(u, t, maskT);
}

// Cuts victim by cutter; a victim whose corners all lie inside the cutter (cut mask 0) is deleted whole.
void cutVictim(tri2d::splitter& splitter, const triangle* cutter, triangle* victim,
               std::uint32_t victimEdgeMask, std::uint32_t cutterEdgeMask) {
    splitter.cutter = cutter;
    splitter.victim.reset(victim);
    if (cutterEdgeMask == 0) {
        splitter.victim.reset();
    } else {
        splitter.masksExact = true; // both masks come from apart()
        splitter.split(victimEdgeMask, cutterEdgeMask);
        splitter.masksExact = false;
    }
}

} // namespace

void view::insertOverlay(std::unique_ptr<triangle> n) {
    if (triangles.empty()) {
        triangles.append(n.release());
        return;
    }
    splitter.pointSink = &addPointSink;
    splitter.triSink = &addSink;
    pendingCuts.clear();
    inFront.clear();

    // Classify the visible triangles: untouched, in front of n, or to be cut by n.
    for (int i = 0; i < triangles.count;) {
        triangle* t = triangles[i];
        std::uint32_t maskN = 0;
        std::uint32_t maskT = 0;
        if (apart(*t, *n, maskN, maskT)) {
            ++i;
            continue;
        }
        const pendingCut rec = {t, maskN, maskT};
        if (existingInFront(rec, *n)) {
            inFront.append(t);
            ++i;
            continue;
        }
        pendingCuts.append(rec);
        triangles[i] = triangles[triangles.count - 1];
        --triangles.count;
    }

    // Cut what n hides; the pieces go straight into the visible set.
    for (const pendingCut& cut : pendingCuts) {
        cutVictim(splitter, n.get(), cut.victim, cut.victimEdgeMask, cut.cutterEdgeMask);
    }

    if (inFront.empty()) {
        triangles.append(n.release());
        return;
    }

    // Cut n by every triangle in front of it; pieces still to be tested wait in newPieces.
    newPieces.clear();
    newPieces.append(n.release());
    givenList = &newPieces;
    splitter.triSink = &givenSink;
    for (int f = 0; f < inFront.count && !newPieces.empty(); ++f) {
        const triangle* front = inFront[f];
        const bool lastPass = (f == inFront.count - 1);
        if (lastPass) {
            splitter.triSink = &addSink;
        }
        int end = newPieces.count;
        for (int g = 0; g < end;) {
            triangle* piece = newPieces[g];
            std::uint32_t maskP = 0;
            std::uint32_t maskF = 0;
            if (apart(*front, *piece, maskP, maskF)) {
                if (lastPass) {
                    triangles.append(piece);
                }
                ++g;
                continue;
            }
            removeKeepingTail(newPieces, g, end);
            cutVictim(splitter, front, piece, maskF, maskP);
        }
    }
}

void view::insertShadowOnly(std::unique_ptr<triangle> n) {
    splitter.pointSink = &addPointSink;
    splitter.triSink = &addSink;
    int end = triangles.count;
    for (int i = 0; i < end;) {
        triangle* t = triangles[i];
        std::uint32_t maskN = 0;
        std::uint32_t maskT = 0;
        if (apart(*t, *n, maskN, maskT)) {
            ++i;
            continue;
        }
        if (existingInFront({t, maskN, maskT}, *n)) {
            ++i;
            continue; // t hides n there and stays whole
        }
        removeKeepingTail(triangles, i, end);
        cutVictim(splitter, n.get(), t, maskN, maskT);
    }
}

void view::insertConvexShadow() {
    splitter.pointSink = &addPointSink;
    splitter.triSink = &addSink;
    double low[2] = {HUGE_VAL, HUGE_VAL};
    double high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const tri2d::vertex* c : hullChain) {
        low[0] = std::min(low[0], c->x);
        low[1] = std::min(low[1], c->y);
        high[0] = std::max(high[0], c->x);
        high[1] = std::max(high[1], c->y);
    }
    int end = triangles.count;
    for (int i = 0; i < end;) {
        triangle* t = triangles[i];
        // Boxes apart (a NaN counts as meeting): the polygon leaves the triangle whole.
        bool left = true;
        bool right = true;
        bool below = true;
        bool above = true;
        for (const tri2d::vertex* v : t->v) {
            left = left && v->x < low[0];
            right = right && v->x > high[0];
            below = below && v->y < low[1];
            above = above && v->y > high[1];
        }
        if (left || right || below || above) {
            ++i;
            continue;
        }
        const int around = cutAroundConvex(t);
        if (around == kAroundApart) {
            ++i;
            continue;
        }
        removeKeepingTail(triangles, i, end);
        if (around == kAroundCut) {
            delete t;
            continue;
        }
        splitter.victim.reset(t);
        if (!splitter.clipAway(hullChain.items.get(), hullLines.items.get(), hullChain.count, true)) {
            triangles.append(splitter.victim.release()); // outside an edge: whole, after the pieces
        }
        splitter.victim.reset();
    }
}

namespace {

// The pieces of a victim around a polygon may miss its area less the polygon's by this much of the
// victim's doubled area before they are given up for a plain clipping; a piece turned the wrong way by
// rounding (a corner of the polygon on a victim's edge) may be dropped when its doubled area is below it.
constexpr double kAroundAreaTolerance = 1e-12;

double doubledArea(const point2& p, const point2& q, const point2& r) {
    return (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
}

} // namespace

int view::cutAroundConvex(triangle* t) {
    // The polygon clipped to the victim (exact sides, crossings as the clipping of pieces makes them).
    const int k = hullChain.count;
    aroundPolygon.reserveExact(k);
    aroundPolygon.count = k;
    for (int j = 0; j < k; ++j) {
        aroundPolygon[j] = {hullChain[j]->x, hullChain[j]->y};
    }
    for (int e = 0; e < 3 && aroundPolygon.count >= 3; ++e) {
        const int n = aroundPolygon.count;
        aroundSides.reserveExact(n);
        aroundNext.reserveExact(2 * n); // each corner gives itself and at most one crossing
        for (int j = 0; j < n; ++j) {
            aroundSides[j] = tri2d::edgeSign(*t, e, aroundPolygon[j], 0);
            if (aroundSides[j] == tri2d::kUnordered) {
                return kAroundFailed;
            }
        }
        aroundNext.count = 0;
        for (int j = 0; j < n; ++j) {
            const int next = j + 1 == n ? 0 : j + 1;
            if (aroundSides[j] != -1) {
                aroundNext.items[aroundNext.count++] = aroundPolygon[j];
            }
            if ((aroundSides[j] == 1 && aroundSides[next] == -1) ||
                (aroundSides[j] == -1 && aroundSides[next] == 1)) {
                const double s = tri2d::exactSidesCrossing(t->edges[e].valueAt(aroundPolygon[j]),
                                                           t->edges[e].valueAt(aroundPolygon[next]));
                const point2& p = aroundPolygon[j];
                const point2& q = aroundPolygon[next];
                aroundNext.items[aroundNext.count++] = {(q.x - p.x) * s + p.x, (q.y - p.y) * s + p.y};
            }
        }
        std::swap(aroundPolygon, aroundNext);
    }
    const int m = aroundPolygon.count;
    if (m < 3) {
        return kAroundApart; // the polygon does not reach into the victim
    }
    // Each polygon edge goes to the victim corner farthest along its outward normal, which sees it; going
    // round the polygon, those corners follow the victim's own order, once round.
    aroundApex.reserveExact(m);
    aroundApex.count = m;
    for (int j = 0; j < m; ++j) {
        const point2& p = aroundPolygon[j];
        const point2& q = aroundPolygon[j + 1 == m ? 0 : j + 1];
        const double nx = q.y - p.y;
        const double ny = p.x - q.x;
        int best = 0;
        double farthest = nx * t->v[0]->x + ny * t->v[0]->y;
        for (int c = 1; c < 3; ++c) {
            const double along = nx * t->v[c]->x + ny * t->v[c]->y;
            if (along > farthest) {
                farthest = along;
                best = c;
            }
        }
        aroundApex[j] = best;
    }
    int turns = 0;
    for (int j = 0; j < m; ++j) {
        turns += (aroundApex[j] - aroundApex[j == 0 ? m - 1 : j - 1] + 3) % 3;
    }
    if (turns != 3) {
        return kAroundFailed;
    }
    // A triangle from each polygon edge to its corner, and where the corner changes, one from each victim
    // edge passed to the polygon's corner there: counter-clockwise (the flat ones of polygon edges along
    // the victim's dropped), their areas summing to the victim's less the polygon's.
    const point2 corner[3] = {{t->v[0]->x, t->v[0]->y}, {t->v[1]->x, t->v[1]->y}, {t->v[2]->x, t->v[2]->y}};
    const double whole = doubledArea(corner[0], corner[1], corner[2]);
    const double sliver = kAroundAreaTolerance * std::fabs(whole);
    aroundPieces.clear();
    double covered = 0;
    // Pieces name victim corners as 0..2 and polygon corners as 3 + j.
    const auto at = [&](int i) { return i < 3 ? corner[i] : aroundPolygon[i - 3]; };
    const auto add = [&](int a, int b, int c) {
        const int turn = tri2d::orientationSign(at(a), at(b), at(c));
        if (turn == 1) {
            aroundPieces.append({a, b, c});
            covered += doubledArea(at(a), at(b), at(c));
            return true;
        }
        return turn == 0 || (turn == -1 && std::fabs(doubledArea(at(a), at(b), at(c))) <= sliver);
    };
    double polygonArea = 0;
    for (int j = 1; j + 1 < m; ++j) {
        polygonArea += doubledArea(aroundPolygon[0], aroundPolygon[j], aroundPolygon[j + 1]);
    }
    for (int j = 0; j < m; ++j) {
        const int previous = aroundApex[j == 0 ? m - 1 : j - 1];
        for (int c = previous; c != aroundApex[j]; c = (c + 1) % 3) {
            if (!add(c, (c + 1) % 3, 3 + j)) {
                return kAroundFailed;
            }
        }
        if (!add(3 + (j + 1 == m ? 0 : j + 1), 3 + j, aroundApex[j])) {
            return kAroundFailed;
        }
    }
    if (!(std::fabs(covered - (whole - polygonArea)) <= kAroundAreaTolerance * std::fabs(whole))) {
        return kAroundFailed;
    }
    // The polygon's corners become vertices of the victim's plane.
    aroundCorners.reserveExact(m);
    aroundCorners.count = m;
    for (int j = 0; j < m; ++j) {
        aroundCorners[j] = nullptr;
    }
    for (const auto& piece : aroundPieces) {
        std::unique_ptr<triangle> p(new (clip.pool) triangle());
        for (int c = 0; c < 3; ++c) {
            const int i = piece[c];
            if (i < 3) {
                p->v[c] = t->v[i];
                continue;
            }
            const tri2d::vertex*& made = aroundCorners[i - 3];
            if (made == nullptr) {
                tri2d::vertex v;
                v.x = aroundPolygon[i - 3].x;
                v.y = aroundPolygon[i - 3].y;
                v.z = t->depthAt(v.x, v.y);
                v.outcode = clip.outcode2d({v.x, v.y});
                made = vertices.append(v);
            }
            p->v[c] = made;
        }
        p->body = t->body;
        p->setEdges();
        addSink.take(std::move(p), t);
    }
    return kAroundCut;
}

} // namespace viewer
