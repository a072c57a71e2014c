#include "visibility/convex_cut.h"

#include <cmath>
#include <memory>
#include <utility>

#include "visibility/predicates.h"
#include "visibility/split.h"

namespace tri2d {

namespace {

// The pieces of a victim around a polygon may miss its area less the polygon's by this much of the
// victim's doubled area before they are given up for a plain clipping; a piece turned the wrong way by
// rounding (a corner of the polygon on a victim's edge) may be dropped when its doubled area is below it.
constexpr double kAroundAreaTolerance = 1e-12;

double doubledArea(const point2& p, const point2& q, const point2& r) {
    return (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
}

} // namespace

convexCut::result convexCut::around(triangle* t, const vertex* const* polygon, int count,
                                    vertexSink& newCorners, triSink& pieces, trianglePool* pool) {
    // The polygon clipped to the victim (exact sides, crossings as the clipping of pieces makes them).
    const int k = count;
    clipped_.reserveExact(k);
    clipped_.count = k;
    for (int j = 0; j < k; ++j) {
        clipped_[j] = {polygon[j]->x, polygon[j]->y};
    }
    for (int e = 0; e < 3 && clipped_.count >= 3; ++e) {
        const int n = clipped_.count;
        sides_.reserveExact(n);
        nextClipped_.reserveExact(2 * n); // each corner gives itself and at most one crossing
        for (int j = 0; j < n; ++j) {
            sides_[j] = edgeSign(*t, e, clipped_[j], 0);
            if (sides_[j] == kUnordered) {
                return result::failed;
            }
        }
        nextClipped_.count = 0;
        for (int j = 0; j < n; ++j) {
            const int next = j + 1 == n ? 0 : j + 1;
            if (sides_[j] != -1) {
                nextClipped_.items[nextClipped_.count++] = clipped_[j];
            }
            if ((sides_[j] == 1 && sides_[next] == -1) || (sides_[j] == -1 && sides_[next] == 1)) {
                const double s =
                    exactSidesCrossing(t->edges[e].valueAt(clipped_[j]), t->edges[e].valueAt(clipped_[next]));
                const point2& p = clipped_[j];
                const point2& q = clipped_[next];
                nextClipped_.items[nextClipped_.count++] = {(q.x - p.x) * s + p.x, (q.y - p.y) * s + p.y};
            }
        }
        std::swap(clipped_, nextClipped_);
    }
    const int m = clipped_.count;
    if (m < 3) {
        return result::apart; // the polygon does not reach into the victim
    }
    // Each polygon edge goes to the victim corner farthest along its outward normal, which sees it; going
    // round the polygon, those corners follow the victim's own order, once round.
    apex_.reserveExact(m);
    apex_.count = m;
    for (int j = 0; j < m; ++j) {
        const point2& p = clipped_[j];
        const point2& q = clipped_[j + 1 == m ? 0 : j + 1];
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
        apex_[j] = best;
    }
    int turns = 0;
    for (int j = 0; j < m; ++j) {
        turns += (apex_[j] - apex_[j == 0 ? m - 1 : j - 1] + 3) % 3;
    }
    if (turns != 3) {
        return result::failed;
    }
    // A triangle from each polygon edge to its corner, and where the corner changes, one from each victim
    // edge passed to the polygon's corner there: counter-clockwise (the flat ones of polygon edges along
    // the victim's dropped), their areas summing to the victim's less the polygon's.
    const point2 corner[3] = {{t->v[0]->x, t->v[0]->y}, {t->v[1]->x, t->v[1]->y}, {t->v[2]->x, t->v[2]->y}};
    const double whole = doubledArea(corner[0], corner[1], corner[2]);
    const double sliver = kAroundAreaTolerance * std::fabs(whole);
    parts_.clear();
    double covered = 0;
    // Pieces name victim corners as 0..2 and polygon corners as 3 + j.
    const auto at = [&](int i) { return i < 3 ? corner[i] : clipped_[i - 3]; };
    const auto add = [&](int a, int b, int c) {
        const int turn = orientationSign(at(a), at(b), at(c));
        if (turn == 1) {
            parts_.append({a, b, c});
            covered += doubledArea(at(a), at(b), at(c));
            return true;
        }
        return turn == 0 || (turn == -1 && std::fabs(doubledArea(at(a), at(b), at(c))) <= sliver);
    };
    double polygonArea = 0;
    for (int j = 1; j + 1 < m; ++j) {
        polygonArea += doubledArea(clipped_[0], clipped_[j], clipped_[j + 1]);
    }
    for (int j = 0; j < m; ++j) {
        const int previous = apex_[j == 0 ? m - 1 : j - 1];
        for (int c = previous; c != apex_[j]; c = (c + 1) % 3) {
            if (!add(c, (c + 1) % 3, 3 + j)) {
                return result::failed;
            }
        }
        if (!add(3 + (j + 1 == m ? 0 : j + 1), 3 + j, apex_[j])) {
            return result::failed;
        }
    }
    if (!(std::fabs(covered - (whole - polygonArea)) <= kAroundAreaTolerance * std::fabs(whole))) {
        return result::failed;
    }
    // The polygon's corners become vertices of the victim's plane.
    madeCorners_.reserveExact(m);
    madeCorners_.count = m;
    for (int j = 0; j < m; ++j) {
        madeCorners_[j] = nullptr;
    }
    for (const auto& piece : parts_) {
        std::unique_ptr<triangle> p(new (pool) triangle());
        for (int c = 0; c < 3; ++c) {
            const int i = piece[c];
            if (i < 3) {
                p->v[c] = t->v[i];
                continue;
            }
            const vertex*& made = madeCorners_[i - 3];
            if (made == nullptr) {
                const point2& q = clipped_[i - 3];
                made = newCorners.take(q.x, q.y, t->depthAt(q.x, q.y));
            }
            p->v[c] = made;
        }
        p->body = t->body;
        p->setEdges();
        pieces.take(std::move(p), t);
    }
    return result::cut;
}

} // namespace tri2d
