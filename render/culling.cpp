#include "render/culling.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_index.h"
#include "bodies/body_list.h"
#include "view/clip.h"
#include "view/prepared.h"
#include "view/ray_camera.h"
#include "view/view.h"
#include "visibility/predicates.h"
#include "visibility/tolerances.h"

namespace viewer {

namespace {

// A point counts as outside a tile's side only when its plane value lies below -kTileMargin * |u| * |v| *
// (1 + |eye| + |point|), where u and v are the vectors from the eye to the side's image points (|u| * |v|
// bounds the plane's normal and, times the machine epsilon, the rounding of its components; the sizes
// bound the rounding of the value). The planes of the pixel windows' edges through the same image lines
// are rounded alike, and so are the near-plane crossings the views compute from the other end of an edge:
// all of that stays below 1e-12 of the margin's scale, for any field of view.
constexpr double kTileMargin = 1e-9;

// Image coordinates beyond which a piece's vertices count as unknown to a block's side tests: far below
// the size at which the rounding bound of a side test overflows (and the test stops being exact).
constexpr double kFarImageCoordinate = 1e100;

// A window that more pieces than this may reach is left to the views: finding the front one compares
// pieces pairwise.
constexpr int kMaxCoverPieces = 8;
// With other pieces behind it, the front piece must cover a window by this many pixels, and all their
// vertices lie within this image coordinate, where the vertices that cutting them makes round by less
// than 1e-8 of a pixel: what the views leave of the others then lies outside every pixel window.
constexpr double kCoverClearance = 1e-5;
constexpr double kNearImageCoordinate = 1e8;
// And lie in front of each of them by this much of their inverse depths at its corners, beyond the
// rounding of the plane values (this much of their terms' size).
constexpr double kDepthClearance = 1e-6;
constexpr double kDepthRounding = 1e-12;

double size(const vec3& p) {
    return std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
}

double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

// The plane through the eye and the image edge a -> b, positive inside, as a view's window edge is built;
// scale is |eye -> image point b| * |eye -> image point a|.
::plane edgePlane(const rayCamera& camera, const point2& a, const point2& b, double& scale) {
    const vec3 pa = camera.imagePoint(a);
    const vec3 pb = camera.imagePoint(b);
    scale = length(pb - camera.eye) * length(pa - camera.eye);
    return planeFromPoints(camera.eye, pb, pa);
}

} // namespace

tileCulling::tileCulling(const bodyList& list, const rayCamera& camera, const vec3& direction)
    : list_(&list), entryOf_(static_cast<size_t>(list.bodies.count), -1), camera_(&camera),
      eyeSize_(size(camera.eye)) {
    // The pixel views' near plane and outcode tolerance.
    const ::plane near = nearPlaneOf(camera.eye, direction, list.nearDistance);
    const double tolerance = nearToleranceOf(list.nearDistance);
    entries_.reserve(static_cast<size_t>(list.drawCount));
    for (int i = 0; i < list.drawCount; ++i) {
        entry e;
        e.index = i;
        e.light = i < list.lightCount;
        e.first = static_cast<int>(points_.size());
        const auto* poly = dynamic_cast<const polyBody*>(list.bodies[i]);
        if (poly == nullptr) {
            entries_.push_back(e); // a kind of body whose points are not known here
            continue;
        }
        // The corners in front of the near plane by its tolerance, as the views' outcodes have it, and the
        // crossings of the edges that pass through it.
        bool finite = true;
        for (const indexTriple& t : poly->triangles) {
            if (!namesPoints(t, poly->points.count)) {
                continue; // the views drop such a triple too
            }
            const int index[3] = {t.i0, t.i1, t.i2};
            for (int k = 0; k < 3; ++k) {
                const vec3& p = poly->points[index[k]];
                const vec3& q = poly->points[index[(k + 1) % 3]];
                const double vp = near.valueAt(p);
                const double vq = near.valueAt(q);
                const bool pFront = !(vp < -tolerance);
                const bool qFront = !(vq < -tolerance);
                if (pFront) {
                    points_.push_back({p, size(p)});
                }
                if (pFront != qFront) {
                    const vec3 x = near.intersectLine(p, q - p);
                    points_.push_back({x, size(x)});
                }
            }
        }
        e.count = static_cast<int>(points_.size()) - e.first;
        for (int k = e.first; k < e.first + e.count; ++k) {
            finite = finite && std::isfinite(points_[k].size);
        }
        e.bounded = finite;
        if (e.bounded && e.count == 0) {
            continue; // wholly behind the near plane: every view drops it
        }
        entryOf_[static_cast<size_t>(i)] = static_cast<int>(entries_.size());
        if (!e.bounded) {
            unbounded_.push_back(i);
        }
        entries_.push_back(e);
    }
}

tileCulling::sides tileCulling::sidesOf(double x0, double y0, double x1, double y1) const {
    // The sides as a window's edges, counter-clockwise from the top-right corner.
    sides s;
    s.planes[0] = edgePlane(*camera_, {x1, y1}, {x0, y1}, s.scale[0]);
    s.planes[1] = edgePlane(*camera_, {x0, y1}, {x0, y0}, s.scale[1]);
    s.planes[2] = edgePlane(*camera_, {x0, y0}, {x1, y0}, s.scale[2]);
    s.planes[3] = edgePlane(*camera_, {x1, y0}, {x1, y1}, s.scale[3]);
    return s;
}

bool tileCulling::outsideSide(const sides& s, int k, const vec3& p, double pointSize) const {
    // Not a number counts as inside.
    return s.planes[k].valueAt(p) < -(kTileMargin * s.scale[k]) * (1 + eyeSize_ + pointSize);
}

bool tileCulling::outside(const entry& e, const sides& s) const {
    if (!e.bounded) {
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        bool allOut = true;
        for (int p = e.first; p < e.first + e.count && allOut; ++p) {
            const boundPoint& b = points_[static_cast<size_t>(p)];
            allOut = outsideSide(s, k, b.p, b.size);
        }
        if (allOut) {
            return true;
        }
    }
    return false;
}

void tileCulling::select(double x0, double y0, double x1, double y1, std::vector<int>& lights,
                         std::vector<int>& others) const {
    lights.clear();
    others.clear();
    const sides s = sidesOf(x0, y0, x1, y1);
    const bodyIndex* index = list_->index.get();
    for (const entry& e : entries_) {
        // Lights always; ordinary bodies here only without a tree of their boxes.
        if ((e.light || index == nullptr) && !outside(e, s)) {
            (e.light ? lights : others).push_back(e.index);
        }
    }
    if (index == nullptr) {
        return;
    }
    // A node whose box lies outside one side, by the margin its farthest point would need, holds only
    // bodies whose points all lie outside that side: the test of each body would drop them all.
    const auto enter = [&](const box3& box) {
        const double boxSize = std::max(std::fabs(box.low.x), std::fabs(box.high.x)) +
                               std::max(std::fabs(box.low.y), std::fabs(box.high.y)) +
                               std::max(std::fabs(box.low.z), std::fabs(box.high.z));
        for (int k = 0; k < 4; ++k) {
            if (boxWhollyBelow(s.planes[k], box, -kTileMargin * s.scale[k] * (1 + eyeSize_ + boxSize))) {
                return false;
            }
        }
        return true;
    };
    index->searchBodies(enter, [&](int i) {
        const int e = entryOf_[static_cast<size_t>(i)];
        if (e >= 0 && entries_[static_cast<size_t>(e)].bounded &&
            !outside(entries_[static_cast<size_t>(e)], s)) {
            others.push_back(i);
        }
        return false;
    });
    for (int i : unbounded_) {
        if (!entries_[static_cast<size_t>(entryOf_[static_cast<size_t>(i)])].light) {
            others.push_back(i);
        }
    }
    std::sort(others.begin(), others.end());
}

void tileCulling::refine(double x0, double y0, double x1, double y1, const std::vector<int>& tileLights,
                         const std::vector<int>& tileOthers, std::vector<int>& lights,
                         std::vector<int>& others) const {
    lights.clear();
    others.clear();
    const sides s = sidesOf(x0, y0, x1, y1);
    for (int i : tileLights) {
        if (!outside(entries_[static_cast<size_t>(entryOf_[static_cast<size_t>(i)])], s)) {
            lights.push_back(i);
        }
    }
    for (int i : tileOthers) {
        if (!outside(entries_[static_cast<size_t>(entryOf_[static_cast<size_t>(i)])], s)) {
            others.push_back(i);
        }
    }
}

windowCover tileCulling::cover(double x0, double y0, double x1, double y1, const std::vector<int>& lights,
                               const std::vector<int>& others, const preparedBodies& prepared) const {
    const sides s = sidesOf(x0, y0, x1, y1);
    const point2 window[4] = {{x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
    // A piece as addPrepared hands it to set-up (the triangle of its corners' vertices with the prepared
    // edges), the sides of the window each corner's scene point lies outside of (bit k: side k, by the
    // margin), and for each edge how many corners of the window lie inside it.
    struct pieceTests {
        tri2d::triangle t;
        unsigned outside[3];
        int inside[3];
    };
    pieceTests c;
    const auto test = [&](const preparedBody& pb, const preparedBody::source& src,
                          const preparedBody::piece& piece) {
        for (int k = 0; k < 3; ++k) {
            const int corner = piece.corner[k];
            const vec3& p = corner >= 0 ? pb.points[corner] : src.crossing[-1 - corner];
            c.t.v[k] =
                corner >= 0 ? &pb.vertices[static_cast<size_t>(corner)] : &src.crossingVertex[-1 - corner];
            const double pointSize = size(p);
            c.outside[k] = 0;
            for (int side = 0; side < 4; ++side) {
                c.outside[k] |= unsigned(outsideSide(s, side, p, pointSize)) << side;
            }
        }
        if ((c.outside[0] & c.outside[1] & c.outside[2]) != 0) {
            return false; // its outcodes drop it in every pixel window inside
        }
        // The side tests with the threshold of set-up and gather. The exact sign is affine in the point, so
        // a pixel window inside has all its corners inside an edge when these four are, and none when none
        // is (then set-up rejects the piece). It is exact only while the filter's bound is finite, which
        // vertices far beyond any image could overflow.
        for (int k = 0; k < 3; ++k) {
            const tri2d::vertex& v = *c.t.v[k];
            if (!(std::fabs(v.x) < kFarImageCoordinate && std::fabs(v.y) < kFarImageCoordinate)) {
                c.inside[0] = -1;
                return true;
            }
            c.t.edges[k] = piece.edges[k];
            c.t.edgeTerms[k][0] = piece.edgeTerms[k][0];
            c.t.edgeTerms[k][1] = piece.edgeTerms[k][1];
        }
        for (int k = 0; k < 3; ++k) {
            c.inside[k] = 0;
            for (const point2& corner : window) {
                c.inside[k] += int(tri2d::signAbove(tri2d::edgeSign(c.t, k, corner, -tri2d::kEdgeTolerance)));
            }
            if (c.inside[k] == 0) {
                return false;
            }
        }
        return true;
    };
    // The pieces that may reach a window.
    struct candidate {
        pieceTests tests;
        const preparedBody* body;
        const ::plane* plane;
    };
    candidate found[kMaxCoverPieces];
    int count = 0;
    const auto look = [&](int i) {
        const preparedBody& pb = prepared[i];
        if (!pb.prepared) {
            return false;
        }
        if (pb.behindNear) {
            return true;
        }
        for (const preparedBody::source& src : pb.sources) {
            for (int k = src.firstPiece; k < src.firstPiece + src.pieceCount; ++k) {
                const preparedBody::piece& piece = pb.pieces[static_cast<size_t>(k)];
                if (piece.rejected || !test(pb, src, piece)) {
                    continue;
                }
                if (count == kMaxCoverPieces || c.inside[0] < 0) {
                    return false; // too many pieces, or one the tests cannot tell
                }
                found[count++] = {c, &pb, &piece.plane};
            }
        }
        return true;
    };
    for (int i : lights) {
        if (!look(i)) {
            return {};
        }
    }
    for (int i : others) {
        if (!look(i)) {
            return {};
        }
    }
    if (count == 0) {
        return {windowCover::kind::nothing};
    }
    // Whether piece f lies in front of every other piece wherever they overlap and covers the window with
    // room to spare, so that each pixel view keeps it whole and hides the others. The views order two
    // triangles by their depth planes at sample points inside both, so inside f, where the difference of
    // the planes is affine: positive there when it is positive at f's corners. What is left of the others
    // lies outside f's edges, and so outside every window by the clearance, where set-up or gather drops
    // it. Lights go into a pixel view unordered: a light hides no other light.
    const auto hidesTheRest = [&](int f) {
        const candidate& front = found[f];
        for (int g = 0; g < count; ++g) {
            for (const tri2d::vertex* v : found[g].tests.t.v) {
                if (!(std::fabs(v->x) < kNearImageCoordinate && std::fabs(v->y) < kNearImageCoordinate)) {
                    return false;
                }
            }
        }
        const tri2d::triangle& t = front.tests.t;
        for (int k = 0; k < 3; ++k) {
            const double clearance =
                kCoverClearance * std::sqrt(t.edges[k].a * t.edges[k].a + t.edges[k].b * t.edges[k].b);
            for (const point2& corner : window) {
                if (!tri2d::signAbove(tri2d::edgeSign(t, k, corner, clearance))) {
                    return false;
                }
            }
        }
        // The rounding of a depth plane's value anywhere on f.
        const auto depthRounding = [&](const ::plane& p) {
            double largest = 0;
            for (const tri2d::vertex* v : t.v) {
                largest = std::max(largest, std::fabs(p.a * v->x) + std::fabs(p.b * v->y) + std::fabs(p.d));
            }
            return kDepthRounding * largest / std::fabs(p.c);
        };
        const ::plane& pf = *front.plane;
        const double roundingF = depthRounding(pf);
        for (int g = 0; g < count; ++g) {
            if (g == f) {
                continue;
            }
            if (front.body->light && found[g].body->light) {
                return false;
            }
            const ::plane& pg = *found[g].plane;
            const double rounding = roundingF + depthRounding(pg);
            for (const tri2d::vertex* v : t.v) {
                const double zf = -(pf.a * v->x + pf.b * v->y + pf.d) / pf.c;
                const double zg = -(pg.a * v->x + pg.b * v->y + pg.d) / pg.c;
                // Not a number anywhere keeps the views.
                if (!(zf - zg > kDepthClearance * (std::fabs(zf) + std::fabs(zg)) + rounding)) {
                    return false;
                }
            }
        }
        return true;
    };
    // The piece every pixel window keeps whole. Every corner of the window inside every edge, and so every
    // corner of a pixel window inside: gather's test of a piece covering its window (and set-up's separating
    // test keeps it). And a corner outside each side: for each edge of a pixel window inside, the corner
    // outside the opposite side lies inside it, and one lies outside, so the piece is neither dropped by its
    // outcodes nor taken as lying inside the window.
    for (int f = 0; f < count; ++f) {
        const pieceTests& front = found[f].tests;
        if (front.inside[0] < 4 || front.inside[1] < 4 || front.inside[2] < 4 ||
            (front.outside[0] | front.outside[1] | front.outside[2]) != 0xfu) {
            continue;
        }
        if (count > 1 && !hidesTheRest(f)) {
            continue;
        }
        return {windowCover::kind::whole, found[f].body->owner,
                doubledArea(*front.t.v[0], *front.t.v[1], *front.t.v[2])};
    }
    return {};
}

} // namespace viewer
