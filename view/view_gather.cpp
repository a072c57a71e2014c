#include "view/view.h"

#include "bodies/body.h"
#include "bodies/hull_weigher.h"
#include "bodies/shader.h"
#include "view/piece_totals.h"

namespace viewer {

namespace {

// What the back of a one-sided face gives: no light, full coverage.
constexpr fcolor kReflectsNothing = {0, 0, 0, 1};

// The piece of a visible triangle within the window (twice its area given), not yet weighed; false when
// none is left of it.
inline bool windowPiece(const viewer_clip& clip, const tri2d::triangle& t, double window, hull& piece) {
    piece.count = 0;
    piece.weight = 0;
    auto takeCorners = [&] {
        for (const tri2d::vertex* v : t.v) {
            piece.append({v->x, v->y});
        }
    };
    if (clip.edgeCount == 0) {
        takeCorners();
    } else if (t.outcodeOr != 0 && clip.coversClip(t) && doubledArea(*t.v[0], *t.v[1], *t.v[2]) >= window) {
        // The piece is the window itself. A triangle with every corner inside the window cannot cover it,
        // nor can one smaller than the window (a mote left by a split near an edge): for one far below
        // the window's size, every window corner lies within the tolerance of its edges.
        clip.clipCornersToHull(piece);
    } else {
        takeCorners();
        if (t.outcodeOr != 0 && !clip.clipHull(piece)) {
            return false;
        }
    }
    return true;
}

// Twice the area of the window, summed over its edges: a triangle that covers the window has at least
// this doubled area.
double doubledWindowArea(const viewer_clip& clip) {
    double window = 0;
    for (int e = 0; e < clip.edgeCount; ++e) {
        const point2& p = clip.edges[e].start;
        const point2& q = clip.edges[e].end;
        window += p.x * q.y - q.x * p.y;
    }
    return window;
}

} // namespace

fcolor view::gather() {
    fcolor acc = {0, 0, 0, 1};
    hull piece; // one hull for every triangle: its corners are written before they are read
    const double window = doubledWindowArea(clip);
    for (const tri2d::triangle* t : visible.triangles) {
        if (!windowPiece(clip, *t, window, piece)) {
            continue;
        }
        addPiece(acc, *t->body, piece);
        if (totals != nullptr) {
            totals->add(*t, piece);
        }
    }
    return acc;
}

void view::gatherTotals() {
    hull piece;
    const double window = doubledWindowArea(clip);
    for (const tri2d::triangle* t : visible.triangles) {
        if (windowPiece(clip, *t, window, piece)) {
            weigher->weigh(piece);
            totals->add(*t, piece);
        }
    }
}

fcolor view::gatherWhole(const ::body& b, const point2* corners, int count) {
    fcolor acc = {0, 0, 0, 1};
    hull piece;
    for (int k = 0; k < count; ++k) {
        piece.append(corners[k]);
    }
    addPiece(acc, b, piece);
    return acc;
}

void view::addPiece(fcolor& acc, const ::body& b, hull& piece) {
    weigher->weigh(piece);
    // A light view that bounces shows the faces of ordinary bodies from both sides, since they hide from
    // both; the back of a one-sided face reflects nothing.
    const bool dark = options.depth > 0 && options.backFacesHide && !b.twoSided && b.backSeenFrom(eye);
    const fcolor c = dark ? kReflectsNothing : b.surfaceShader->shade(b, *this, piece);
    const double w = piece.weight;
    acc.r += w * c.r;
    acc.g += w * c.g;
    acc.b += w * c.b;
    acc.a += w * c.a;
}

} // namespace viewer
