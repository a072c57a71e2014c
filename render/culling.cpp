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
    // A piece as addPrepared hands it to set-up: the scene points of its corners, and the triangle of
    // their vertices with the prepared edges.
    struct pieceCorners {
        vec3 p[3];
        tri2d::triangle t;
    };
    const auto cornersOf = [](const preparedBody& pb, const preparedBody::source& src,
                              const preparedBody::piece& piece, pieceCorners& c) {
        for (int k = 0; k < 3; ++k) {
            const int corner = piece.corner[k];
            if (corner >= 0) {
                c.p[k] = pb.points[corner];
                c.t.v[k] = &pb.vertices[static_cast<size_t>(corner)];
            } else {
                c.p[k] = src.crossing[-1 - corner];
                c.t.v[k] = &src.crossingVertex[-1 - corner];
            }
            c.t.edges[k] = piece.edges[k];
            c.t.edgeTerms[k][0] = piece.edgeTerms[k][0];
            c.t.edgeTerms[k][1] = piece.edgeTerms[k][1];
        }
    };
    // Whether the piece's corners all lie outside one side, as its outcodes in every pixel window inside
    // then have it.
    const auto outsideOneSide = [&](const pieceCorners& c) {
        for (int k = 0; k < 4; ++k) {
            if (outsideSide(s, k, c.p[0], size(c.p[0])) && outsideSide(s, k, c.p[1], size(c.p[1])) &&
                outsideSide(s, k, c.p[2], size(c.p[2]))) {
                return true;
            }
        }
        return false;
    };
    // Side tests of the window's corners against edge k with the threshold of set-up and gather: the count
    // of corners inside. The exact sign is affine in the point, so a pixel window inside has all its corners
    // inside when these four are, and none when none is (which rejects the piece at set-up). It is exact
    // only while the filter's bound is finite: vertices far beyond any image count as unknown.
    const auto cornersInside = [&](const pieceCorners& c, int k) {
        int inside = 0;
        for (const point2& corner : window) {
            inside += int(tri2d::signAbove(tri2d::edgeSign(c.t, k, corner, -tri2d::kEdgeTolerance)));
        }
        return inside;
    };
    const auto farOff = [](const pieceCorners& c) {
        for (const tri2d::vertex* v : c.t.v) {
            if (!(std::fabs(v->x) < kFarImageCoordinate && std::fabs(v->y) < kFarImageCoordinate)) {
                return true;
            }
        }
        return false;
    };
    // The one piece that may reach a window, when only one does.
    const preparedBody* coverBody = nullptr;
    pieceCorners cover;
    pieceCorners c;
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
                if (piece.rejected) {
                    continue;
                }
                cornersOf(pb, src, piece, c);
                if (outsideOneSide(c)) {
                    continue;
                }
                if (farOff(c)) {
                    return false;
                }
                if (cornersInside(c, 0) == 0 || cornersInside(c, 1) == 0 || cornersInside(c, 2) == 0) {
                    continue; // every window lies outside one of its edges
                }
                if (coverBody != nullptr) {
                    return false; // two pieces
                }
                coverBody = &pb;
                cover = c;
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
    if (coverBody == nullptr) {
        return {windowCover::kind::nothing};
    }
    // Every corner of the window inside every edge: so is every corner of a pixel window inside, which is
    // gather's test of a piece covering its window (and set-up's separating test keeps it).
    if (cornersInside(cover, 0) < 4 || cornersInside(cover, 1) < 4 || cornersInside(cover, 2) < 4) {
        return {};
    }
    // A corner outside each side: for each edge of a pixel window inside, the corner outside the opposite
    // side lies inside it, and one lies outside, so the piece is neither dropped by its outcodes nor taken
    // as lying inside the window.
    for (int k = 0; k < 4; ++k) {
        if (!outsideSide(s, k, cover.p[0], size(cover.p[0])) &&
            !outsideSide(s, k, cover.p[1], size(cover.p[1])) &&
            !outsideSide(s, k, cover.p[2], size(cover.p[2]))) {
            return {};
        }
    }
    return {windowCover::kind::whole, coverBody->owner,
            doubledArea(*cover.t.v[0], *cover.t.v[1], *cover.t.v[2])};
}

} // namespace viewer
