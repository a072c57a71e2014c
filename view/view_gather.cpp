#include "view/view.h"

#include "bodies/body.h"
#include "bodies/hull_weigher.h"
#include "bodies/shader.h"
#include "view/piece_totals.h"

namespace viewer {

namespace {

// What the back of a one-sided face gives: no light, full coverage.
constexpr fcolor kReflectsNothing = {0, 0, 0, 1};

// Twice the signed area of the triangle p, q, r.
double doubledArea(const tri2d::vertex& p, const tri2d::vertex& q, const tri2d::vertex& r) {
    return (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
}

} // namespace

double view::doubledWindowArea() const {
    // Twice the window's area: a triangle that covers the window is larger (at least twice as large).
    double window = 0;
    for (int e = 0; e < clip.edgeCount; ++e) {
        const point2& p = clip.edges[e].start;
        const point2& q = clip.edges[e].end;
        window += p.x * q.y - q.x * p.y;
    }
    return window;
}

bool view::pieceOf(const tri2d::triangle& t, double window, hull& piece) const {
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
        // nor can one smaller than the window (a speck left by a split near an edge): for one far below
        // the window's size, every window corner lies within the tolerance of its edges.
        clip.clipCornersToHull(piece);
    } else {
        takeCorners();
        if (t.outcodeOr != 0 && !clip.clipHull(piece)) {
            return false;
        }
    }
    weigher->weigh(piece);
    return true;
}

fcolor view::gather() {
    fcolor acc = {0, 0, 0, 1};
    hull piece; // one hull for every triangle: its corners are written before they are read
    const double window = doubledWindowArea();
    for (const tri2d::triangle* t : visible.triangles) {
        if (!pieceOf(*t, window, piece)) {
            continue;
        }
        if (totals != nullptr) {
            totals->add(*t, piece);
        }
        // A light view that bounces shows the faces of ordinary bodies from both sides, since they hide
        // from both; the back of a one-sided face reflects nothing.
        const bool dark =
            options.depth > 0 && options.backFacesHide && !t->body->twoSided && t->body->backSeenFrom(eye);
        const fcolor c = dark ? kReflectsNothing : t->body->surfaceShader->shade(*t->body, *this, piece);
        const double w = piece.weight;
        acc.r += w * c.r;
        acc.g += w * c.g;
        acc.b += w * c.b;
        acc.a += w * c.a;
    }
    return acc;
}

void view::gatherTotals() {
    hull piece;
    const double window = doubledWindowArea();
    for (const tri2d::triangle* t : visible.triangles) {
        if (pieceOf(*t, window, piece)) {
            totals->add(*t, piece);
        }
    }
}

} // namespace viewer
