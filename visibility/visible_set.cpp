#include "visibility/visible_set.h"

#include <cmath>
#include <utility>

#include "visibility/insert.h"

namespace tri2d {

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

void visibleSet::connect(PointSink& points, triSink& add, triSink& given) {
    points_ = &points;
    add_ = &add;
    given_ = &given;
}

void visibleSet::reset() {
    pendingCuts_.clear();
    inFront_.clear();
    newPieces_.clear();
    splitter.reset();
}

void visibleSet::clear() {
    for (triangle* t : triangles) {
        delete t;
    }
    triangles.clear();
}

void visibleSet::insertOverlay(std::unique_ptr<triangle> n) {
    if (triangles.empty()) {
        triangles.append(n.release());
        return;
    }
    splitter.pointSink = points_;
    splitter.triSink = add_;
    pendingCuts_.clear();
    inFront_.clear();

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
            inFront_.append(t);
            ++i;
            continue;
        }
        pendingCuts_.append(rec);
        triangles[i] = triangles[triangles.count - 1];
        --triangles.count;
    }

    // Cut what n hides; the pieces go straight into the visible set.
    for (const pendingCut& cut : pendingCuts_) {
        cutVictim(splitter, n.get(), cut.victim, cut.victimEdgeMask, cut.cutterEdgeMask);
    }

    if (inFront_.empty()) {
        triangles.append(n.release());
        return;
    }

    // Cut n by every triangle in front of it; pieces still to be tested wait in newPieces_.
    newPieces_.clear();
    newPieces_.append(n.release());
    splitter.triSink = given_;
    for (int f = 0; f < inFront_.count && !newPieces_.empty(); ++f) {
        const triangle* front = inFront_[f];
        const bool lastPass = (f == inFront_.count - 1);
        if (lastPass) {
            splitter.triSink = add_;
        }
        int end = newPieces_.count;
        for (int g = 0; g < end;) {
            triangle* piece = newPieces_[g];
            std::uint32_t maskP = 0;
            std::uint32_t maskF = 0;
            if (apart(*front, *piece, maskP, maskF)) {
                if (lastPass) {
                    triangles.append(piece);
                }
                ++g;
                continue;
            }
            removeKeepingTail(newPieces_, g, end);
            cutVictim(splitter, front, piece, maskF, maskP);
        }
    }
}

void visibleSet::insertShadowOnly(std::unique_ptr<triangle> n) {
    splitter.pointSink = points_;
    splitter.triSink = add_;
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

void visibleSet::insertConvexShadow(const vertex* const* polygon, const line2d* lines, int count,
                                    vertexSink& newCorners) {
    splitter.pointSink = points_;
    splitter.triSink = add_;
    double low[2] = {HUGE_VAL, HUGE_VAL};
    double high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (int k = 0; k < count; ++k) {
        const vertex* c = polygon[k];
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
        for (const vertex* v : t->v) {
            left = left && v->x < low[0];
            right = right && v->x > high[0];
            below = below && v->y < low[1];
            above = above && v->y > high[1];
        }
        if (left || right || below || above) {
            ++i;
            continue;
        }
        const convexCut::result around = around_.around(t, polygon, count, newCorners, *add_, splitter.pool);
        if (around == convexCut::result::apart) {
            ++i;
            continue;
        }
        removeKeepingTail(triangles, i, end);
        if (around == convexCut::result::cut) {
            delete t;
            continue;
        }
        splitter.victim.reset(t);
        if (!splitter.clipAway(polygon, lines, count, true)) {
            triangles.append(splitter.victim.release()); // outside an edge: whole, after the pieces
        }
        splitter.victim.reset();
    }
}

} // namespace tri2d
