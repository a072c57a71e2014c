#include "view/clip.h"

#include <cstdio>
#include <cstdlib>

#include "bodies/body.h"
#include "visibility/predicates.h"
#include "visibility/tolerances.h"

using tri2d::kEdgeTolerance;
using tri2d::kNearPlaneBit;
using tri2d::kPlaneBits;
using tri2d::kSecondPlaneBit;
using tri2d::triangle;
using tri2d::vertex;

namespace {

// outcode3d for planeCount 3-D planes and edgeCount edges, known at compile time where P and E are not -1.
template <int P, int E>
std::uint32_t outcodeOf(const viewer_clip& clip, const vec3& p, int planeCount, int edgeCount) {
    const int planes = P >= 0 ? P : planeCount;
    const int edges = E >= 0 ? E : edgeCount;
    std::uint32_t code = 0;
    for (int k = 0; k < planes; ++k) {
        if (clip.planes[k].valueAt(p) < -clip.planeTolerance) {
            code |= kNearPlaneBit << k;
        }
    }
    for (int k = 0; k < edges; ++k) {
        if (clip.edges[k].plane.valueAt(p) < 0) {
            code |= 1u << k;
        }
    }
    return code;
}

} // namespace

std::uint32_t viewer_clip::outcode3d(const vec3& p) const {
    // The counts of a light view and of a pixel view get loops of fixed length.
    if (planeCount == 1 && edgeCount == 0) {
        return outcodeOf<1, 0>(*this, p, 1, 0);
    }
    if (planeCount == 1 && edgeCount == 4) {
        return outcodeOf<1, 4>(*this, p, 1, 4);
    }
    return outcodeOf<-1, -1>(*this, p, planeCount, edgeCount);
}

std::uint32_t viewer_clip::outcode2d(const point2& p) const {
    std::uint32_t code = 0;
    for (int k = 0; k < edgeCount; ++k) {
        if (tri2d::signBelow(
                tri2d::sideSign(edges[k].line, edges[k].terms, edges[k].start, edges[k].end, p, 0))) {
            code |= 1u << k;
        }
    }
    return code;
}

namespace {

// True when every point gives a value below 0 for the plane.
bool allBelow(const plane& pl, const vec3* points, int count) {
    for (int i = 0; i < count; ++i) {
        if (pl.valueAt(points[i]) >= 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool viewer_clip::allOutside(const vec3* points, int count) const {
    if (planeCount == 1 && edgeCount == 0) {
        return allBelow(planes[0], points, count); // a light view
    }
    for (int k = 0; k < planeCount; ++k) {
        if (allBelow(planes[k], points, count)) {
            return true;
        }
    }
    for (int k = 0; k < edgeCount; ++k) {
        if (allBelow(edges[k].plane, points, count)) {
            return true;
        }
    }
    return false;
}

void passTriangle(const vertex* v0, const vertex* v1, const vertex* v2, const body* owner,
                  tri2d::triSink& sink, tri2d::trianglePool* pool) {
    std::unique_ptr<triangle> t(new (pool) triangle());
    t->v[0] = v0;
    t->v[1] = v1;
    t->v[2] = v2;
    t->body = owner;
    t->setEdges();
    sink.take(std::move(t), nullptr);
}

void clip3d_pass::take(const vertex* const v[3], const vec3* const[3]) {
    passTriangle(v[0], v[1], v[2], body, *triSink, pool);
}

void clip3d_curry::take(const vertex* const v[3], const vec3* const p[3]) {
    clipAgainstPlane(mask, p, *plane, v, *pointSink, *next);
}

void clipAgainstPlane(std::uint32_t mask, const vec3* const p[3], const plane& clipPlane,
                      const vertex* const v[3], tri3d_pointSink& pointSink, clip3d_sink& next) {
    // The side of each corner comes from its outcode, computed with the near-plane tolerance.
    const bool out[3] = {(v[0]->outcode & mask) != 0, (v[1]->outcode & mask) != 0,
                         (v[2]->outcode & mask) != 0};
    const int n = int(out[0]) + int(out[1]) + int(out[2]);
    if (n == 0) {
        next.take(v, p);
        return;
    }
    if (n == 3) {
        return;
    }
    // The odd corner: the one outside when n is 1, the one inside when n is 2.
    int k = 0;
    const bool odd = (n == 1);
    if (out[1] == odd) {
        k = 1;
    }
    if (out[2] == odd) {
        k = 2;
    }
    const int i = (k + 1) % 3;
    const int j = (k + 2) % 3;
    const vec3 x1 = clipPlane.intersectLine(*p[k], *p[i] - *p[k]);
    const vertex* w1 = pointSink.take(x1);
    const vec3 x2 = clipPlane.intersectLine(*p[k], *p[j] - *p[k]);
    const vertex* w2 = pointSink.take(x2);
    if (n == 2) {
        const vertex* const corners[3] = {v[k], w1, w2};
        const vec3* const points[3] = {p[k], &x1, &x2};
        next.take(corners, points);
        return;
    }
    // The quadrilateral w1, v[i], v[j], w2 is split along the diagonal from w1; both keep the winding.
    const vertex* const first[3] = {w1, v[i], v[j]};
    const vec3* const firstPoints[3] = {&x1, p[i], p[j]};
    next.take(first, firstPoints);
    const vertex* const second[3] = {w1, v[j], w2};
    const vec3* const secondPoints[3] = {&x1, p[j], &x2};
    next.take(second, secondPoints);
}

void viewer_clip::clip3dTri(const vertex* const v[3], const vec3* const p[3], tri3d_pointSink& pointSink,
                            tri2d::triSink& triSink, const body& owner) const {
    const std::uint32_t o0 = v[0]->outcode;
    const std::uint32_t o1 = v[1]->outcode;
    const std::uint32_t o2 = v[2]->outcode;
    if ((o0 & o1 & o2) != 0) {
        return; // all corners outside one window edge or behind one 3-D plane
    }
    if (*p[0] == eye || *p[1] == eye || *p[2] == eye) {
        // The triangle's plane holds the eye: seen exactly edge-on, it covers nothing. (Its projection,
        // rounded, could be a sliver.)
        return;
    }
    const std::uint32_t o = o0 | o1 | o2;
    if ((o & kPlaneBits) != 0 && triSink.setsUpFirst && !owner.twoSided && !keepsBack(owner) &&
        backFacing(p, eye)) {
        // A one-sided triangle seen from behind that the near plane cuts, for a sink that would reject its
        // back: decided in space, since the crossings' projections can land far across the image, where
        // rounding may turn the pieces round.
        return;
    }
    if ((o & kPlaneBits) == 0) {
        // A view's sinks set the triangle up first, and set-up rejects a degenerate triangle and the back of
        // a one-sided one before anything else: those need no triangle.
        if (triSink.setsUpFirst) {
            const int orientation = tri2d::orientationSign(*v[0], *v[1], *v[2]);
            if (orientation == 0 || (orientation == -1 && !owner.twoSided && !keepsBack(owner))) {
                return;
            }
        }
        passTriangle(v[0], v[1], v[2], &owner, triSink, pool);
        return;
    }
    clip3d_pass pass(&triSink, &owner, pool);
    const std::uint32_t planeBits = o & kPlaneBits;
    if (planeBits == (kNearPlaneBit | kSecondPlaneBit)) {
        clip3d_curry curry(&planes[1], kSecondPlaneBit, &pointSink, &pass);
        clipAgainstPlane(kNearPlaneBit, p, planes[0], v, pointSink, curry);
    } else if (planeBits == kNearPlaneBit) {
        clipAgainstPlane(kNearPlaneBit, p, planes[0], v, pointSink, pass);
    } else if (planeBits == kSecondPlaneBit) {
        clipAgainstPlane(kSecondPlaneBit, p, planes[1], v, pointSink, pass);
    } else {
        std::printf("ERROR in viewer_clip::clip3dTri!  Unknown 3d clips!\n");
        std::fflush(stdout);
        std::abort();
    }
}

bool viewer_clip::keepsBack(const ::body& b) const {
    return keepBackFaces && b.backSeenFrom(eye);
}

bool viewer_clip::setupTriangle(triangle& t, const triangle* source) const {
    // Orientation by the doubled signed area; a NaN counts as counter-clockwise.
    const vertex& q0 = *t.v[0];
    const vertex& q1 = *t.v[1];
    const vertex& q2 = *t.v[2];
    const int orientation = tri2d::orientationSign(q0, q1, q2);
    if (orientation == -1) {
        if (!t.body->twoSided && !keepsBack(*t.body)) {
            return true; // a back face
        }
        const vertex* swap = t.v[1];
        t.v[1] = t.v[2];
        t.v[2] = swap;
        t.setEdges();
    } else if (orientation == 0) {
        return true; // degenerate
    }
    if (source == nullptr) {
        t.setDepthPlane();
    } else {
        t.plane = source->plane;
    }
    return setupAgainstWindow(t);
}

bool viewer_clip::setupAgainstWindow(triangle& t) const {
    if (edgeCount == 0) {
        t.outcodeAnd = 0;
        t.outcodeOr = 0;
        return false;
    }
    t.outcodeAnd = t.v[0]->outcode & t.v[1]->outcode & t.v[2]->outcode;
    t.outcodeOr = t.v[0]->outcode | t.v[1]->outcode | t.v[2]->outcode;
    if (t.outcodeAnd != 0) {
        return true;
    }
    if (t.outcodeOr == 0) {
        return false;
    }
    // Separating-edge test: reject when the window lies wholly outside one of the triangle's edges.
    for (int k = 0; k < 3; ++k) {
        bool windowOutside = true;
        for (int e = 0; e < edgeCount; ++e) {
            if (tri2d::signAbove(tri2d::edgeSign(t, k, edges[e].start, -kEdgeTolerance))) {
                windowOutside = false;
                break;
            }
        }
        if (windowOutside) {
            return true;
        }
    }
    return false;
}

bool viewer_clip::coversClip(const tri2d::triangle& t) const {
    for (int e = 0; e < edgeCount; ++e) {
        const point2& corner = edges[e].start;
        for (int k = 0; k < 3; ++k) {
            if (!tri2d::signAbove(tri2d::edgeSign(t, k, corner, -tri2d::kEdgeTolerance))) {
                return false;
            }
        }
    }
    return true;
}

void viewer_clip::clipCornersToHull(hull& h) const {
    for (int e = 0; e < edgeCount; ++e) {
        h.append(edges[e].start);
    }
}

bool viewer_clip::clipHull(hull& h) const {
    for (int e = 0; e < edgeCount; ++e) {
        h.clipToLine(edges[e].line);
    }
    return h.count > 2;
}
