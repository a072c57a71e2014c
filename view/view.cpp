#include "view/view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/closed_surfaces.h"
#include "bodies/convex_groups.h"

// A body's own way into a view, declared with the body kinds: every body is planar, and prepared bodies
// (view_prepared.cpp) repeat this path for the pixel views of a frame.
bool planar::renderInto(viewer::view& view) const {
    if (view.clip.allOutside(points.items.get(), points.count)) {
        return true;
    }
    view.addBody(*this, points.items.get(), points.count, triangles.items.get(), triangles.count);
    return false;
}

namespace viewer {

using tri2d::triangle;
using tri2d::vertex;

view::view(const rayCamera& cam, const vec3& viewDirection, const bodyList& list,
           const hullWeigher& pieceWeigher, viewOptions viewOpts)
    : eye(cam.eye), direction(viewDirection), camera(cam), bodies(&list), weigher(&pieceWeigher),
      options(viewOpts) {
    visible.connect(addPointSink, addSink, givenSink);
    visible.splitter.reserveScratch();
    begin(list);
}

void view::reset(const rayCamera& cam, const vec3& viewDirection, const bodyList& list,
                 const hullWeigher& pieceWeigher, viewOptions viewOpts) {
    clear();
    eye = cam.eye;
    direction = viewDirection;
    triSink = nullptr;
    visible.reset(); // addEdge lists the window's corners again
    clip.planeCount = 0;
    clip.edgeCount = 0;
    clip.keepBackFaces = false;
    camera = cam;
    bodies = &list;
    weigher = &pieceWeigher;
    options = viewOpts;
    begin(list);
}

void view::begin(const bodyList& list) {
    // The near plane faces along the viewing direction, the scene's near distance (0.01 in the built-in
    // scene) times direction ahead of the eye.
    setNearPlane(list.nearDistance);
    clip.eye = eye;
    clip.planeCount = 1;
    vertices.reserve(6 * list.totalPoints + 100);
    visible.triangles.reserveExact(list.totalTriangles);
}

void view::takeTrianglesFrom(tri2d::trianglePool* pool) {
    clip.pool = pool;
    visible.splitter.pool = pool;
}

// Builders clear the view first; triangles still held are deleted here so that none can leak.
view::~view() {
    clear();
}

void view::addEdge(const point2& a, const point2& b) {
    const vec3 pa = camera.imagePoint(a);
    const vec3 pb = camera.imagePoint(b);
    clipEdge& edge = clip.edges[clip.edgeCount];
    edge.line = {a.y - b.y, b.x - a.x, b.y * a.x - a.y * b.x};
    edge.plane = planeFromPoints(camera.eye, pb, pa);
    edge.start = a;
    edge.end = b;
    edge.terms[0] = std::fabs(a.x * b.y);
    edge.terms[1] = std::fabs(a.y * b.x);
    ++clip.edgeCount;
    visible.splitter.addWindowCorner(a);
}

void view::setNearPlane(double distance) {
    clip.planes[0] = nearPlaneOf(eye, direction, distance);
    clip.planeTolerance = nearToleranceOf(distance);
}

void view::run() {
    const ::body* const* all = bodies->bodies.items.get();
    run(all, bodies->lightCount, all + bodies->lightCount, bodies->drawCount - bodies->lightCount);
}

void view::run(const ::body* const* lights, int lightCount, const ::body* const* others, int otherCount) {
    // Lights shine from their fronts only; ordinary bodies may hide from both sides.
    triSink = &addSink;
    clip.keepBackFaces = false;
    for (int i = 0; i < lightCount; ++i) {
        lights[i]->renderInto(*this);
    }
    if (options.nearScale != 1) {
        setNearPlane(bodies->nearDistance * options.nearScale);
    }
    closedStates.clear();
    if (options.backFacesHide && bodies->closed != nullptr) {
        closedStates.reserveExact(bodies->closed->count());
        closedStates.count = bodies->closed->count();
        std::fill(closedStates.begin(), closedStates.end(), kUnseen);
    }
    if (options.depth > 0) {
        triSink = &overlaySink;
        for (int i = 0; i < otherCount; ++i) {
            addOrdinary(*others[i]);
        }
        return;
    }
    // A light view: ordinary bodies only hide, and once nothing of the lights is left nothing can change.
    // The faces of a convex group cut the lights all at once, where they can, when the first of them comes.
    triSink = &shadowSink;
    const convexGroups* groups = bodies->convex.get();
    const int groupCount = groups != nullptr ? groups->count() : 0;
    if (groupCount > 0) {
        convexShadows.begin(groupCount);
    }
    for (int i = 0; i < otherCount; ++i) {
        const ::body& b = *others[i];
        if (b.group >= 0 && b.group < groupCount) {
            // A group's faces come all together, where its first member would: the list a light view
            // runs on names that member only.
            if (!convexShadows.firstMeeting(b.group)) {
                continue;
            }
            const convexGroup& g = (*groups)[b.group];
            if (!convexShadows.cut(*this, g, lights, lightCount)) {
                for (const ::body* member : g.members) {
                    addOrdinary(*member);
                    if (visible.triangles.empty()) {
                        break;
                    }
                }
            }
            if (visible.triangles.empty()) {
                break;
            }
            continue;
        }
        addOrdinary(b);
        if (visible.triangles.empty()) {
            break;
        }
    }
}

void view::addOrdinary(const ::body& b) {
    // The back faces of a closed surface that the near plane leaves whole lie behind its front faces along
    // every ray from the eye (which lies outside it): they would cut or hide nothing.
    bool backsHidden = false;
    const int s = b.closedSurface;
    if (s >= 0 && s < closedStates.count && clip.planeCount == 1) {
        std::uint8_t& state = closedStates[s];
        if (state == kUnseen) {
            state = bodies->closed->whollyAbove(s, clip.planes[0], clip.planeTolerance) ? kWhole : kCut;
        }
        backsHidden = state == kWhole;
    }
    clip.keepBackFaces = options.backFacesHide && !backsHidden;
    b.renderInto(*this);
}

void view::addBody(const ::body& b, const vec3* points, int pointCount, const indexTriple* tris,
                   int triCount) {
    projected.clear();
    for (int k = 0; k < pointCount; ++k) {
        projected.append(projectSink.take(points[k]));
    }
    for (int k = 0; k < triCount; ++k) {
        const indexTriple& tri = tris[k];
        if (!namesPoints(tri, pointCount)) {
            continue; // a triple naming a point the body does not have is dropped
        }
        const vertex* const corners[3] = {projected[tri.i0], projected[tri.i1], projected[tri.i2]};
        const vec3* const cornerPoints[3] = {&points[tri.i0], &points[tri.i1], &points[tri.i2]};
        clip.clip3dTri(corners, cornerPoints, projectSink, *triSink, b);
    }
}

ray view::rayThrough(const point2& p) const {
    return {camera.eye, camera.imagePoint(p) - camera.eye};
}

void view::clear() {
    visible.clear();
    vertices.clear();
}

const vertex* vPtSink_project::take(const vec3& p) {
    vertex v;
    v.outcode = owner->clip.outcode3d(p);
    // A point behind a 3-D clip plane may lie at or behind the eye: it is never projected.
    if ((v.outcode & tri2d::kPlaneBits) == 0) {
        const vec3 projected = owner->camera.project(p);
        v.x = projected.x;
        v.y = projected.y;
        v.z = projected.z;
    }
    return owner->vertices.append(v);
}

const vertex* vPtSink_add::interpolate(const vertex& p, const vertex& q, double t) {
    vertex v;
    v.x = (q.x - p.x) * t + p.x;
    v.y = (q.y - p.y) * t + p.y;
    v.z = (q.z - p.z) * t + p.z;
    v.outcode = owner->clip.outcode2d({v.x, v.y});
    return owner->vertices.append(v);
}

const vertex* vVertexSink_place::take(double x, double y, double z) {
    vertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.outcode = owner->clip.outcode2d({v.x, v.y});
    return owner->vertices.append(v);
}

void vTriSink_add::take(std::unique_ptr<triangle> t, const triangle* source) {
    if (owner->clip.setupTriangle(*t, source)) {
        return;
    }
    owner->visible.triangles.append(t.release());
}

void vTriSink_given::take(std::unique_ptr<triangle> t, const triangle* source) {
    if (owner->clip.setupTriangle(*t, source)) {
        return;
    }
    owner->visible.holdPiece(t.release());
}

void vTriSink_overlay::take(std::unique_ptr<triangle> t, const triangle* source) {
    if (owner->clip.setupTriangle(*t, source)) {
        return;
    }
    owner->visible.insertOverlay(std::move(t));
}

void vTriSink_shadowOnly::take(std::unique_ptr<triangle> t, const triangle* source) {
    if (owner->clip.setupTriangle(*t, source)) {
        return;
    }
    owner->visible.insertShadowOnly(std::move(t));
}

} // namespace viewer
