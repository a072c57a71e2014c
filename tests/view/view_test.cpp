/*
 * Checks viewer::view from its parts up to whole runs. The first tests compare the near plane,
 * window edges, outcodes and the projecting and interpolating sinks with values worked out by
 * hand, mostly on a bareView. The later ones fill a bodyList, wrap it in a pixelBench, call run
 * and then read the visible triangles, the vertex count, the gathered colour or the calls recorded
 * by counting bodies. A list has to be complete before its bench is built, because the bench
 * computes the list's totals while constructing the view. Depth 1 selects ordinary viewing and
 * depth 0 shadow mode, where a run may end early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "tests/support/pipeline_fixture.h"
#include "view/view.h"
#include "visibility/records.h"
#include "visibility/sinks.h"

namespace {

using pipeline::bareView;

// With every channel at 1, a gathered colour can be read directly as the sum of the weights.
std::shared_ptr<shader> white() {
    return std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
}

// The point at parameter lambda on the ray from the eye through an image point.
vec3 onRay(const rayCamera& cam, point2 image, double lambda) {
    // Lambda 0 is the eye, 1 the image plane and larger values lie beyond it, so of two points on
    // one ray the one with the smaller positive lambda hides the other.
    return cam.eye + lambda * (cam.imagePoint(image) - cam.eye);
}

// A one-sided polygon facing the eye at parameter lambda along the rays, covering the image square
// [-10, 30]^2; its image grows with lambda, so polygons at different lambdas are in general position.
std::unique_ptr<body> coveringPolygon(const rayCamera& cam, double lambda) {
    // The corners run counter-clockwise in the image, which makes the single visible side face the
    // eye. At lambda 2 they project to (-12, -12), (32, -14) and (8, 32); at image height 9 that
    // triangle spans x from about -2.5 to 20, so the pixel from (8, 8) to (9, 9) lies well inside
    // it.
    return std::make_unique<polygon>(false, white(), onRay(cam, {-10 - lambda, -10 - lambda}, lambda),
                                     onRay(cam, {30 + lambda, -10 - 2 * lambda}, lambda),
                                     onRay(cam, {8, 30 + lambda}, lambda));
}

// A pixel view of pixel (8, 8) of the 16 x 16 pixel camera over the given list.
struct pixelBench {
    // The weigher and camera stand before the view because members are initialised in declaration
    // order and the view's constructor takes both.
    area_hullWeigher weigher;
    rayCamera camera = pipeline::pixelCamera();
    viewer::view view;

    // The comma expression computes the totals before the view's constructor sees the list, since
    // the view sizes its stores from them. The view keeps the list's address, so the list must
    // outlive the bench. Without a window the view has only its near plane to clip against.
    pixelBench(bodyList& list, int depth, bool window = true)
        : view(camera, {0, 0, -1}, (list.computeTotals(), list), weigher, viewer::viewOptions{depth}) {
        if (window) {
            view.addEdge({9, 9}, {8, 9});
            view.addEdge({8, 9}, {8, 8});
            view.addEdge({8, 8}, {9, 8});
            view.addEdge({9, 8}, {9, 9});
        }
    }
    // A destructor's body runs before the members are destroyed, so the view is emptied while the
    // weigher and camera still exist.
    ~pixelBench() { view.clear(); }
};

// The direction from the eye to the target is (0.6, 0, -0.8), already of unit length, so a plane
// value along d is a true distance.
TEST(view, ConstructionSetsTheNearPlaneAndReservesTheStores) {
    bodyList list;
    rayCamera cam;
    cam.lookAt({1, 2, 3}, {1.6, 2, 2.2}, {0, 1, 0});
    list.appendBody(coveringPolygon(cam, 2));
    list.appendBody(coveringPolygon(cam, 3));
    list.computeTotals();
    area_hullWeigher weigher;
    const vec3 d = {0.6, 0, -0.8};
    viewer::view v(cam, d, list, weigher, viewer::viewOptions{1});

    // The near plane passes through this point, 0.01 in front of the eye, with d as its normal.
    // The expected plane is compared exactly, so its last coefficient depends on the order of the
    // operations here.
    const vec3 q = {1 + 0.01 * d.x, 2 + 0.01 * d.y, 3 + 0.01 * d.z};
    EXPECT_EQ(v.clip.planeCount, 1);
    EXPECT_EQ(v.clip.edgeCount, 0);
    EXPECT_EQ(v.clip.planes[0], (::plane{d.x, d.y, d.z, -(d.x * q.x + d.y * q.y + d.z * q.z)}));
    EXPECT_EQ(v.eye, cam.eye);
    EXPECT_EQ(v.camera.target, cam.target);
    EXPECT_EQ(v.vertices.count(), 0);
    // Two polygons of three points each make 6 points, hence room for 136 vertices, and two
    // triangles for the visible list.
    EXPECT_EQ(v.vertices.capacity(), 6 * 6 + 100);
    EXPECT_EQ(v.visible.triangles.count, 0);
    EXPECT_EQ(v.visible.triangles.capacity, 2);
    EXPECT_EQ(v.options.depth, 1);
    EXPECT_EQ(v.bodies, &list);
    EXPECT_EQ(v.weigher, &weigher);

    // On the near plane is in front; 1e-9 behind it is behind; within 1e-10 still in front.
    EXPECT_EQ(v.clip.outcode3d(q), 0u);
    // Only x and z move, because d.y is 0.
    const vec3 behind = {1 + (0.01 - 1e-9) * d.x, 2, 3 + (0.01 - 1e-9) * d.z};
    EXPECT_EQ(v.clip.outcode3d(behind), tri2d::kNearPlaneBit);
    const vec3 justBehind = {1 + (0.01 - 5e-11) * d.x, 2, 3 + (0.01 - 5e-11) * d.z};
    EXPECT_EQ(v.clip.outcode3d(justBehind), 0u);
}

// The coordinates are sums of powers of two, so the products are exact. The line comes out as
// (-0.75, -1.25, 0.0625), which is zero at both a and b.
TEST(view, AddEdgeStoresLinePlaneAndStart) {
    bareView bv;
    const point2 a = {0.5, -0.25};
    const point2 b = {-0.75, 0.5};
    bv.view.addEdge(a, b);
    ASSERT_EQ(bv.view.clip.edgeCount, 1);
    const clipEdge& e = bv.view.clip.edges[0];
    EXPECT_EQ(e.line.a, a.y - b.y);
    EXPECT_EQ(e.line.b, b.x - a.x);
    EXPECT_EQ(e.line.c, b.y * a.x - a.y * b.x);
    // Through the eye (the origin) and the image-plane points (x, y, -1): normal Pb x Pa, d = 0.
    const vec3 pa = {a.x, a.y, -1};
    // The plane is (-0.75, -1.25, -0.0625, 0): the line's a and b, with c negated. At z = -1 its
    // value therefore equals the line's value at (x, y), so the 2D and 3D tests agree on which
    // side is inside.
    const vec3 pb = {b.x, b.y, -1};
    EXPECT_EQ(e.plane.a, pb.y * pa.z - pb.z * pa.y);
    EXPECT_EQ(e.plane.b, pb.z * pa.x - pb.x * pa.z);
    EXPECT_EQ(e.plane.c, pb.x * pa.y - pb.y * pa.x);
    EXPECT_EQ(e.plane.d, 0);
    EXPECT_EQ(e.start, a);
}

TEST(view, CounterClockwiseWindowIsPositiveInside) {
    bodyList list;
    pixelBench p(list, 1);
    const point2 centre = {8.5, 8.5};
    // Edge planes contain the eye, so going three times as far along a ray triples the plane's
    // value and keeps its sign.
    const vec3 inFront = onRay(p.camera, centre, 3);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(p.view.clip.edges[k].line.valueAt(centre), 0);
        EXPECT_GT(p.view.clip.edges[k].plane.valueAt(inFront), 0);
    }
    EXPECT_EQ(p.view.clip.outcode3d(inFront), 0u);
    EXPECT_EQ(p.view.clip.outcode2d(centre), 0u);
}

struct outcodeCase {
    const char* name;
    vec3 p;
    bool window;
    std::uint32_t code;
};

// Edge k owns bit k, set when the point is on the negative side; a value of zero counts as inside.
// (-3, 3, -2) projects to (-1.5, 1.5), outside top and left. Behind the eye the edge planes' signs
// flip, so the point on the axis at z = 5 fails all four edges as well as the near plane.
// Comparisons with a NaN are false, so such a point sets no bit and passes as inside.
TEST(viewerClip, Outcode3dSetsEdgeAndPlaneBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Window [-1, 1]^2 of the unit camera: edge 0 top, 1 left, 2 bottom, 3 right.
    const std::vector<outcodeCase> cases = {
        {"inside", {0, 0, -1}, true, 0},
        {"right of the window", {2, 0, -1}, true, 1u << 3},
        {"above and left", {-3, 3, -2}, true, (1u << 0) | (1u << 1)},
        {"on the planes of the top and right edges", {2, 2, -2}, true, 0},
        {"behind the eye", {0, 0, 5}, true, tri2d::kNearPlaneBit | 0xfu},
        {"not a number", {nan, 0, -1}, true, 0},
        {"light view, far to the side", {5, 5, -1}, false, 0},
        {"light view, behind the eye", {0, 0, 5}, false, tri2d::kNearPlaneBit},
        {"light view, not a number", {nan, nan, nan}, false, 0},
    };
    for (const outcodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        bareView bv;
        if (c.window) {
            bv.addWindow(-1, -1, 1, 1);
        }
        EXPECT_EQ(bv.view.clip.outcode3d(c.p), c.code);
    }
}

// An image point has no depth, so the near plane's bit cannot appear here. The point only 1e-15
// below the window is already outside, while the near plane test forgives 5e-11.
TEST(viewerClip, Outcode2dSetsEdgeBitsOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bareView bv;
    bv.addWindow(-1, -1, 1, 1);
    EXPECT_EQ(bv.view.clip.outcode2d({0, 0}), 0u);
    EXPECT_EQ(bv.view.clip.outcode2d({2, 0}), 1u << 3);
    EXPECT_EQ(bv.view.clip.outcode2d({-2, 2}), (1u << 0) | (1u << 1));
    EXPECT_EQ(bv.view.clip.outcode2d({0, -1 - 1e-15}), 1u << 2);
    EXPECT_EQ(bv.view.clip.outcode2d({1, 1}), 0u) << "on two edge lines";
    EXPECT_EQ(bv.view.clip.outcode2d({nan, nan}), 0u);
}

// The answer is true only when one single plane has all the points strictly outside. Each corner
// of the straddling triangle is outside some edge, but no edge has all three outside, and the
// triangle does overlap the window; rejecting it would lose a visible body.
TEST(viewerClip, AllOutsideVisitsPlanesThenEdgePlanes) {
    bareView bv;
    const vec3 behind[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const vec3 onNear[3] = {{0, 0, 1}, {1, 0, 1}, {0, 0, -0.01}}; // the last point has plane value 0
    const vec3 rightOfWindow[3] = {{2, 0, -1}, {3, 0, -1}, {2, 1, -1}};
    const vec3 straddling[3] = {{-2, -2, -1}, {2, -2, -1}, {0, 2, -1}};
    EXPECT_TRUE(bv.view.clip.allOutside(behind, 3));
    EXPECT_FALSE(bv.view.clip.allOutside(onNear, 3));
    EXPECT_FALSE(bv.view.clip.allOutside(rightOfWindow, 3)) << "no edges yet";
    bv.addWindow(-1, -1, 1, 1);
    EXPECT_TRUE(bv.view.clip.allOutside(rightOfWindow, 3));
    EXPECT_FALSE(bv.view.clip.allOutside(straddling, 3));
}

// The third coordinate of a projected point is the inverse of its depth: depth 2 gives 0.5, and x
// = 0.5 becomes 0.25.
TEST(view, ProjectSinkProjectsPointsInFrontOnly) {
    bareView bv;
    bv.addWindow(-1, -1, 1, 1);
    const vec3 front = {0.5, 0.25, -2};
    const tri2d::vertex* v = bv.view.projectSink.take(front);
    ASSERT_EQ(bv.view.vertices.count(), 1);
    EXPECT_EQ(v, &bv.view.vertices[0]);
    const vec3 p = bv.view.camera.project(front);
    EXPECT_EQ(v->x, p.x);
    EXPECT_EQ(v->y, p.y);
    EXPECT_EQ(v->z, p.z);
    EXPECT_EQ(v->x, 0.25);
    EXPECT_EQ(v->z, 0.5);
    EXPECT_EQ(v->outcode, 0u);

    // A point behind the near plane still takes a slot in the store, but its coordinates are zero
    // and are no image position. Code that reads a vertex has to look at the near plane bit first.
    const tri2d::vertex* w = bv.view.projectSink.take({0.5, 0.25, 3});
    EXPECT_EQ(w, &bv.view.vertices[1]);
    EXPECT_EQ(w->x, 0);
    EXPECT_EQ(w->y, 0);
    EXPECT_EQ(w->z, 0);
    EXPECT_NE(w->outcode & tri2d::kNearPlaneBit, 0u);
}

// The new vertex gets its outcode from its own position, not from its ends: both are given 0 here
// although (2, 4) is outside the window. Inverse depth may be interpolated linearly because it
// varies linearly over the image of a plane.
TEST(view, AddPointSinkInterpolatesWithTwoDimensionalOutcodes) {
    bareView bv;
    bv.addWindow(-1, -1, 1, 1);
    const tri2d::vertex* p = bv.view.vertices.append({0, 0, 1, 0});
    const tri2d::vertex* q = bv.view.vertices.append({2, 4, 3, 0});
    const tri2d::vertex* a = bv.view.addPointSink.interpolate(*p, *q, 0.25);
    EXPECT_EQ(a, &bv.view.vertices[2]);
    EXPECT_EQ(a->x, 0.5);
    EXPECT_EQ(a->y, 1);
    EXPECT_EQ(a->z, 1.5);
    EXPECT_EQ(a->outcode, 0u) << "on the top edge's line";
    const tri2d::vertex* b = bv.view.addPointSink.interpolate(*p, *q, 0.75);
    EXPECT_EQ(b->x, 1.5);
    EXPECT_EQ(b->y, 3);
    EXPECT_EQ(b->z, 2.5);
    EXPECT_EQ(b->outcode, (1u << 0) | (1u << 3));
    // Interpolation uses (q - p) t + p.
    const tri2d::vertex* r = bv.view.vertices.append({0.1, 0.7, 0.3, 0});
    const tri2d::vertex* s = bv.view.vertices.append({0.9, -0.2, 0.6, 0});
    // Exact equality needs the same order of operations in the sink; p (1 - t) + q t is equal in
    // algebra but may differ in the last bit.
    const tri2d::vertex* c = bv.view.addPointSink.interpolate(*r, *s, 0.3);
    EXPECT_EQ(c->x, (0.9 - 0.1) * 0.3 + 0.1);
    EXPECT_EQ(c->y, (-0.2 - 0.7) * 0.3 + 0.7);
    EXPECT_EQ(c->z, (0.6 - 0.3) * 0.3 + 0.3);
}

// A thousand appends force growth, and the addresses taken before it must still be those the store
// finds by index.
TEST(view, VerticesKeepTheirAddressesWhenTheStoreGrows) {
    bareView bv; // an empty list: room for 100 vertices
    std::vector<const tri2d::vertex*> made;
    for (int i = 0; i < 1000; ++i) {
        made.push_back(bv.view.vertices.append({static_cast<double>(i), 0, 0, 0}));
    }
    ASSERT_EQ(bv.view.vertices.count(), 1000);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(made[i], &bv.view.vertices[i]) << i;
        ASSERT_EQ(made[i]->x, i);
    }
}

// The direction is not normalised, so parameter 1 on the ray is the image point itself, the same
// scale as lambda in onRay.
TEST(view, RayThroughStartsAtTheEye) {
    rayCamera cam = pipeline::pixelCamera();
    bodyList list;
    area_hullWeigher weigher;
    viewer::view v(cam, {0, 0, -1}, list, weigher, viewer::viewOptions{1});
    ray r = v.rayThrough({8, 4});
    EXPECT_EQ(r.origin, cam.eye);
    EXPECT_EQ(r.direction, cam.imagePoint({8, 4}) - cam.eye);
}

// Three vertices instead of nine show that the two rejected bodies cost no projection. The first
// polygon reaches far beyond the pixel, yet the count also shows that no corners are made where it
// crosses the window's edges.
TEST(view, AddBodyProjectsEveryPointOnce) {
    bodyList list;
    rayCamera cam = pipeline::pixelCamera();
    list.appendBody(coveringPolygon(cam, 2));
    // Wholly behind the near plane: rejected whole, nothing projected.
    list.appendBody(std::make_unique<polygon>(false, white(), vec3{0, 0, 1}, vec3{1, 0, 1}, vec3{0, 1, 1}));
    // Wholly outside the pixel: rejected by an edge plane.
    list.appendBody(std::make_unique<polygon>(false, white(), onRay(cam, {20, 20}, 2),
                                              onRay(cam, {21, 20}, 2), onRay(cam, {20, 21}, 2)));
    pixelBench p(list, 1);
    p.view.run();
    const polygon& first = static_cast<const polygon&>(*list.bodies[0]);
    ASSERT_EQ(p.view.vertices.count(), 3);
    for (int k = 0; k < 3; ++k) {
        vec3 expected = cam.project(first.points[k]);
        EXPECT_EQ(p.view.vertices[k].x, expected.x);
        EXPECT_EQ(p.view.vertices[k].y, expected.y);
        EXPECT_EQ(p.view.vertices[k].z, expected.z);
    }
    ASSERT_EQ(p.view.visible.triangles.count, 1);
    EXPECT_EQ(p.view.visible.triangles[0]->body, list.bodies[0]);
}

// The first corner has plane value 0, which is not outside, so the body cannot be rejected as a
// whole although its other two corners are behind.
TEST(view, BodyTouchingTheNearPlaneIsHandedOverWhole) {
    bodyList list;
    list.appendBody(
        std::make_unique<polygon>(false, white(), vec3{0, 0, -0.01}, vec3{1, 0, 1}, vec3{0, 1, 1}));
    pixelBench p(list, 1, false);
    p.view.run();
    // Three points projected, then the clipper makes two new corners for the two corners behind.
    EXPECT_EQ(p.view.vertices.count(), 5);
}

// The list owns the counting bodies once they are moved in, so raw pointers are taken beforehand
// to read their records. Lights go to addSink at either depth; only the sink for ordinary bodies
// changes.
TEST(view, RunChoosesTheSinkByPositionAndDepth) {
    for (int depth : {1, 0}) {
        SCOPED_TRACE(depth);
        bodyList list;
        rayCamera cam = pipeline::pixelCamera();
        auto light = std::make_unique<pipeline::countingBody>();
        auto ordinary = std::make_unique<pipeline::countingBody>();
        const pipeline::countingBody* l = light.get();
        const pipeline::countingBody* o = ordinary.get();
        list.appendLight(coveringPolygon(cam, 4));
        list.appendLight(std::move(light));
        list.appendBody(std::move(ordinary));
        pixelBench p(list, depth);
        p.view.run();
        ASSERT_EQ(l->calls, 1);
        ASSERT_EQ(o->calls, 1);
        EXPECT_EQ(l->sinks[0], &p.view.addSink);
        // The casts give both branches of the conditional the common base type they need.
        EXPECT_EQ(o->sinks[0], depth > 0 ? static_cast<const tri2d::triSink*>(&p.view.overlaySink)
                                         : static_cast<const tri2d::triSink*>(&p.view.shadowSink));
    }
}

TEST(view, LightsAreNotResolvedAgainstEachOther) {
    bodyList list;
    rayCamera cam = pipeline::pixelCamera();
    list.appendLight(coveringPolygon(cam, 4));
    list.appendLight(coveringPolygon(cam, 2));
    list.appendBody(coveringPolygon(cam, 8)); // behind both, wholly hidden
    pixelBench p(list, 1);
    p.view.run();
    ASSERT_EQ(p.view.visible.triangles.count, 2);
    EXPECT_EQ(p.view.visible.triangles[0]->body, list.bodies[0]);
    EXPECT_EQ(p.view.visible.triangles[1]->body, list.bodies[1]);
    // Each white light adds a full weight of 1. Had the light at lambda 2 hidden the one at 4, the
    // sum would be 1.
    fcolor c = p.view.gather();
    EXPECT_EQ(c.r, 2.0f) << "both lights weigh the whole pixel";
}

// The order 8, 2, 4 covers both ways of hiding: the second body replaces one already visible, and
// the third arrives behind what is there. The fourth component expected from gather, 2, equals the
// lambda of the polygon in front.
TEST(view, OrdinaryBodiesHideWhatLiesBehind) {
    bodyList list;
    rayCamera cam = pipeline::pixelCamera();
    list.appendBody(coveringPolygon(cam, 8));
    list.appendBody(coveringPolygon(cam, 2));
    list.appendBody(coveringPolygon(cam, 4));
    pixelBench p(list, 1);
    p.view.run();
    ASSERT_EQ(p.view.visible.triangles.count, 1);
    EXPECT_EQ(p.view.visible.triangles[0]->body, list.bodies[1]);
    EXPECT_EQ(p.view.gather(), (fcolor{1, 1, 1, 2}));
}

// The check for a remaining light comes after an ordinary body has been submitted, not before it,
// which is why one body is asked even when there was never a light.
TEST(view, ShadowModeStopsOnceTheLightIsHidden) {
    // No light in the view: the first ordinary body is submitted, then the run stops.
    {
        bodyList list;
        auto first = std::make_unique<pipeline::countingBody>();
        auto second = std::make_unique<pipeline::countingBody>();
        const pipeline::countingBody* a = first.get();
        const pipeline::countingBody* b = second.get();
        list.appendBody(std::move(first));
        list.appendBody(std::move(second));
        pixelBench p(list, 0);
        p.view.run();
        EXPECT_EQ(a->calls, 1);
        EXPECT_EQ(b->calls, 0);
    }
    // A light covering the pixel, then an occluder in front covering it too: the body after is not asked.
    {
        bodyList list;
        rayCamera cam = pipeline::pixelCamera();
        list.appendLight(coveringPolygon(cam, 8));
        // This body leaves the light visible, so the run must go on to the occluder.
        auto before = std::make_unique<pipeline::countingBody>();
        auto after = std::make_unique<pipeline::countingBody>();
        const pipeline::countingBody* a = before.get();
        const pipeline::countingBody* b = after.get();
        list.appendBody(std::move(before));
        list.appendBody(coveringPolygon(cam, 2));
        list.appendBody(std::move(after));
        pixelBench p(list, 0);
        p.view.run();
        EXPECT_EQ(a->calls, 1);
        EXPECT_EQ(b->calls, 0);
        EXPECT_EQ(p.view.visible.triangles.count, 0);
    }
    // An occluder behind the light hides nothing: the light stays and every body is asked.
    {
        // Here the occluder is at lambda 8 and the light at 2, so finding an occluder over the
        // whole pixel is not enough to stop; it has to be in front.
        bodyList list;
        rayCamera cam = pipeline::pixelCamera();
        list.appendLight(coveringPolygon(cam, 2));
        list.appendBody(coveringPolygon(cam, 8));
        auto after = std::make_unique<pipeline::countingBody>();
        const pipeline::countingBody* b = after.get();
        list.appendBody(std::move(after));
        pixelBench p(list, 0);
        p.view.run();
        EXPECT_EQ(b->calls, 1);
        ASSERT_EQ(p.view.visible.triangles.count, 1);
        EXPECT_EQ(p.view.visible.triangles[0]->body, list.bodies[0]);
    }
}

// Clearing drops the triangles and vertices but not the four edges or the near plane, so one view
// can be filled again without adding its window anew.
TEST(view, ClearEmptiesTheViewButKeepsItsWindow) {
    bodyList list;
    rayCamera cam = pipeline::pixelCamera();
    list.appendBody(coveringPolygon(cam, 2));
    pixelBench p(list, 1);
    p.view.run();
    ASSERT_EQ(p.view.visible.triangles.count, 1);
    // Taken by value, so that the comparison after clear is with the old plane and not with the
    // view's own storage.
    const ::plane nearPlane = p.view.clip.planes[0];
    p.view.clear();
    EXPECT_EQ(p.view.visible.triangles.count, 0);
    EXPECT_EQ(p.view.vertices.count(), 0);
    EXPECT_EQ(p.view.clip.edgeCount, 4);
    EXPECT_EQ(p.view.clip.planeCount, 1);
    EXPECT_EQ(p.view.clip.planes[0], nearPlane);
    // The view can be run again after a clear.
    p.view.run();
    EXPECT_EQ(p.view.visible.triangles.count, 1);
}

} // namespace
