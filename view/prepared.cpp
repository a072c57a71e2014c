#include "view/prepared.h"

#include <typeinfo>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "view/clip.h"
#include "view/ray_camera.h"
#include "view/view.h"
#include "visibility/predicates.h"

namespace viewer {

namespace {

using tri2d::kNearPlaneBit;
using tri2d::vertex;

// A point's vertex as a pixel view's projecting sink makes it, without the window edges' bits.
vertex nearVertex(const ::plane& near, double tolerance, const rayCamera& camera, const vec3& p) {
    vertex v;
    v.outcode = near.valueAt(p) < -tolerance ? kNearPlaneBit : 0;
    if (v.outcode == 0) {
        const vec3 projected = camera.project(p);
        v.x = projected.x;
        v.y = projected.y;
        v.z = projected.z;
    }
    return v;
}

// A triangle the clipper hands on, as set-up leaves it before the window edges count.
preparedBody::piece preparePiece(const int (&corner)[3], const vertex* const (&v)[3], bool twoSided) {
    preparedBody::piece result;
    int order[3] = {0, 1, 2};
    const int orientation = tri2d::orientationSign(*v[0], *v[1], *v[2]);
    if (orientation == -1) {
        if (!twoSided) {
            result.rejected = true;
        }
        order[1] = 2;
        order[2] = 1;
    } else if (orientation == 0) {
        result.rejected = true;
    }
    tri2d::triangle t;
    for (int k = 0; k < 3; ++k) {
        result.corner[k] = corner[order[k]];
        t.v[k] = v[order[k]];
    }
    if (result.rejected) {
        return result;
    }
    t.setEdges();
    for (int k = 0; k < 3; ++k) {
        result.edges[k] = t.edges[k];
        result.edgeTerms[k][0] = t.edgeTerms[k][0];
        result.edgeTerms[k][1] = t.edgeTerms[k][1];
    }
    t.setDepthPlane();
    result.plane = t.plane;
    return result;
}

} // namespace

preparedBodies::preparedBodies(const bodyList& list, const rayCamera& camera, const vec3& direction) {
    // The pixel views' near plane and outcode tolerance.
    const ::plane near = nearPlaneOf(camera.eye, direction, list.nearDistance);
    const double tolerance = nearToleranceOf(list.nearDistance);
    bodies_.resize(static_cast<size_t>(list.drawCount));
    for (int i = 0; i < list.drawCount; ++i) {
        preparedBody& pb = bodies_[static_cast<size_t>(i)];
        const ::body* b = list.bodies[i];
        pb.owner = b;
        pb.light = i < list.lightCount;
        // Only the kinds whose renderInto is planar's are prepared.
        if (typeid(*b) != typeid(polygon) && typeid(*b) != typeid(planar)) {
            continue;
        }
        const auto& body = static_cast<const planar&>(*b);
        pb.prepared = true;
        pb.points = body.points.items.get();
        pb.pointCount = body.points.count;
        pb.behindNear = true;
        pb.vertices.reserve(static_cast<size_t>(pb.pointCount));
        for (int k = 0; k < pb.pointCount; ++k) {
            pb.behindNear = pb.behindNear && !(near.valueAt(pb.points[k]) >= 0);
            pb.vertices.push_back(nearVertex(near, tolerance, camera, pb.points[k]));
        }
        for (const indexTriple& tri : body.triangles) {
            if (!namesPoints(tri, pb.pointCount)) {
                continue; // the views drop such a triple
            }
            preparedBody::source s;
            s.point[0] = tri.i0;
            s.point[1] = tri.i1;
            s.point[2] = tri.i2;
            const vertex* v[3] = {&pb.vertices[tri.i0], &pb.vertices[tri.i1], &pb.vertices[tri.i2]};
            s.nearAnd = v[0]->outcode & v[1]->outcode & v[2]->outcode;
            s.nearOr = v[0]->outcode | v[1]->outcode | v[2]->outcode;
            if (s.nearAnd != 0) {
                continue; // every corner behind the near plane: the clipper drops it in every pixel view
            }
            const vec3* corners[3] = {&pb.points[tri.i0], &pb.points[tri.i1], &pb.points[tri.i2]};
            if (*corners[0] == camera.eye || *corners[1] == camera.eye || *corners[2] == camera.eye) {
                continue; // its plane holds the eye: the clipper drops it in every pixel view
            }
            if (s.nearOr != 0 && !body.twoSided && backFacing(corners, camera.eye)) {
                continue; // cut by the near plane and seen from behind: the clipper drops it too
            }
            s.firstPiece = static_cast<int>(pb.pieces.size());
            if (s.nearOr == 0) {
                const int corner[3] = {tri.i0, tri.i1, tri.i2};
                pb.pieces.push_back(preparePiece(corner, v, body.twoSided));
            } else {
                // As clipAgainstPlane cuts it: the odd corner k (the one outside when one is, the one inside
                // when two are) and the crossings on its two edges.
                const bool out[3] = {v[0]->outcode != 0, v[1]->outcode != 0, v[2]->outcode != 0};
                const int n = int(out[0]) + int(out[1]) + int(out[2]);
                const bool odd = (n == 1);
                int k = 0;
                if (out[1] == odd) {
                    k = 1;
                }
                if (out[2] == odd) {
                    k = 2;
                }
                const int i1 = (k + 1) % 3;
                const int j1 = (k + 2) % 3;
                const vec3* p[3] = {&pb.points[tri.i0], &pb.points[tri.i1], &pb.points[tri.i2]};
                s.crossing[0] = near.intersectLine(*p[k], *p[i1] - *p[k]);
                s.crossing[1] = near.intersectLine(*p[k], *p[j1] - *p[k]);
                s.crossingVertex[0] = nearVertex(near, tolerance, camera, s.crossing[0]);
                s.crossingVertex[1] = nearVertex(near, tolerance, camera, s.crossing[1]);
                const vertex* w1 = &s.crossingVertex[0];
                const vertex* w2 = &s.crossingVertex[1];
                const int index[3] = {tri.i0, tri.i1, tri.i2};
                if (n == 2) {
                    const int corner[3] = {index[k], -1, -2};
                    const vertex* const cv[3] = {v[k], w1, w2};
                    pb.pieces.push_back(preparePiece(corner, cv, body.twoSided));
                } else {
                    const int first[3] = {-1, index[i1], index[j1]};
                    const vertex* const fv[3] = {w1, v[i1], v[j1]};
                    pb.pieces.push_back(preparePiece(first, fv, body.twoSided));
                    const int second[3] = {-1, index[j1], -2};
                    const vertex* const sv[3] = {w1, v[j1], w2};
                    pb.pieces.push_back(preparePiece(second, sv, body.twoSided));
                }
            }
            s.pieceCount = static_cast<int>(pb.pieces.size()) - s.firstPiece;
            pb.sources.push_back(s);
        }
    }
}

} // namespace viewer
