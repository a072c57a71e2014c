/*
 * Checks the step that readies a triangle for the visible set, and the sinks that call on it. A
 * test gives a triangle its corners, body and edges, then calls setupTriangle, which returns true
 * for a rejected triangle. An accepted one comes back counter-clockwise, with its combined
 * outcodes and a plane, either computed from its corners or copied from a source triangle. The
 * sinks take ownership of a triangle, delete it if it is rejected and otherwise pass it to the
 * list they serve.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bodies/image_geometry.h"
#include "tests/support/pipeline_fixture.h"
#include "view/clip.h"
#include "visibility/records.h"

namespace {

using pipeline::bareView;

struct cornerPoint {
    double x, y, z;
};

// For a rejected case the test stops at the verdict, so swapped and the two codes count only for
// accepted ones.
struct setupCase {
    const char* name;
    cornerPoint c[3];
    bool twoSided;
    bool window; // the window [0, 1] x [0, 1]; otherwise no edges (a light view)
    bool rejected;
    bool swapped;          // corners 1 and 2 exchanged
    std::uint32_t andCode; // expected outcodeAnd and outcodeOr when accepted
    std::uint32_t orCode;
};

// Window edges as the renderer adds them: 0 top, 1 left, 2 bottom, 3 right.
constexpr std::uint32_t kTop = 1u << 0;
constexpr std::uint32_t kLeft = 1u << 1;
constexpr std::uint32_t kBottom = 1u << 2;
constexpr std::uint32_t kRight = 1u << 3;

// A thin triangle along the line x + y = 2 + e, passing the window corner (1, 1) on its far side: the
// value of its first edge at (1, 1) is -4e - e*e.
constexpr double kFarPass = 0x1p-30;  // value about -3.7e-9: separated from the window
constexpr double kNearPass = 0x1p-36; // value about -5.8e-11: touches the window within the tolerance

TEST(setupTriangle, OrientsCullsAndTestsTheWindow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Collinear corners are rejected even for a two-sided body, since turning them leaves the area
    // at 0. The thin triangles cannot be judged by outcodes: their corners lie beyond top and
    // left, right and bottom, and top and right, which share no edge. Only the triangle's own
    // first edge, tested against the window corner (1, 1), can separate them from the window.
    const std::vector<setupCase> cases = {
        {"counter-clockwise",
         {{0.25, 0.25, 1}, {0.75, 0.25, 2}, {0.25, 0.75, 3}},
         false,
         true,
         false,
         false,
         0,
         0},
        {"clockwise, one-sided",
         {{0.25, 0.25, 1}, {0.25, 0.75, 2}, {0.75, 0.25, 3}},
         false,
         true,
         true,
         false,
         0,
         0},
        {"clockwise, two-sided",
         {{0.25, 0.25, 1}, {0.25, 0.75, 2}, {0.75, 0.25, 3}},
         true,
         true,
         false,
         true,
         0,
         0},
        {"collinear, two-sided",
         {{0.25, 0.25, 1}, {0.5, 0.5, 2}, {0.75, 0.75, 3}},
         true,
         true,
         true,
         false,
         0,
         0},
        {"collinear, one-sided",
         {{0.25, 0.25, 1}, {0.5, 0.5, 2}, {0.75, 0.75, 3}},
         false,
         true,
         true,
         false,
         0,
         0},
        {"not a number counts as counter-clockwise",
         {{nan, 0.25, 1}, {0.75, 0.25, 2}, {0.25, 0.75, 3}},
         false,
         false,
         false,
         false,
         0,
         0},
        {"light view: outcodes are zero",
         {{5, 5, 1}, {6, 5, 1}, {5, 6, 1}},
         false,
         false,
         false,
         false,
         0,
         0},
        {"light view: clockwise, one-sided",
         {{5, 5, 1}, {5, 6, 1}, {6, 5, 1}},
         false,
         false,
         true,
         false,
         0,
         0},
        {"all corners right of the window",
         {{2, 0, 1}, {3, 0, 1}, {2, 1, 1}},
         false,
         true,
         true,
         false,
         0,
         0},
        {"covering the window",
         {{-5, -5, 1}, {5, -5, 1}, {0, 5, 1}},
         false,
         true,
         false,
         false,
         0,
         kTop | kLeft | kBottom | kRight},
        {"crossing one edge",
         {{0.5, 0.5, 1}, {1.5, 0.5, 1}, {0.5, 0.75, 1}},
         false,
         true,
         false,
         false,
         0,
         kRight},
        {"thin triangle passing a window corner",
         {{-1, 3 + kFarPass, 1}, {3 + kFarPass, -1, 1}, {5, 5, 1}},
         false,
         true,
         true,
         false,
         0,
         0},
        {"thin triangle touching a window corner within the tolerance",
         {{-1, 3 + kNearPass, 1}, {3 + kNearPass, -1, 1}, {5, 5, 1}},
         false,
         true,
         false,
         false,
         0,
         kTop | kLeft | kBottom | kRight},
        {"thin triangle through a window corner",
         {{-1, 3, 1}, {3, -1, 1}, {5, 5, 1}},
         false,
         true,
         false,
         false,
         0,
         kTop | kLeft | kBottom | kRight},
    };
    for (const setupCase& c : cases) {
        SCOPED_TRACE(c.name);
        bareView bv;
        if (c.window) {
            bv.addWindow(0, 0, 1, 1);
        }
        const tri2d::vertex* v[3];
        for (int k = 0; k < 3; ++k) {
            // Vertices keep their outcodes from the window even in a light view, where setup must ignore
            // them.
            std::uint32_t code = c.window ? bv.view.clip.outcode2d({c.c[k].x, c.c[k].y}) : 0x1u;
            // The triangle keeps these addresses, so the view's vertex store must leave earlier
            // vertices in place while later ones are appended.
            v[k] = bv.view.vertices.append({c.c[k].x, c.c[k].y, c.c[k].z, code});
        }
        tri2d::triangle t;
        t.v[0] = v[0];
        t.v[1] = v[1];
        t.v[2] = v[2];
        t.body = c.twoSided ? &bv.owner2 : &bv.owner;
        // Edges are derived from the corners, so all three must be set first.
        t.setEdges();
        // With a null source the plane has to come from the triangle's own corners.
        const bool rejected = bv.view.clip.setupTriangle(t, nullptr);
        EXPECT_EQ(rejected, c.rejected);
        if (rejected) {
            continue;
        }
        // Turning exchanges corners 1 and 2 and leaves corner 0 alone. Addresses are compared, so
        // the same vertices must be reused, not copied.
        const tri2d::vertex* expected[3] = {v[0], c.swapped ? v[2] : v[1], c.swapped ? v[1] : v[2]};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t.v[k], expected[k]) << "corner " << k;
        }
        // The codes are the AND and OR of the corners' outcodes. For the covering triangle these
        // are left and bottom, bottom and right, and top: no edge is common to all three, so the
        // AND is 0, and the OR has all four bits. A nonzero AND means that all corners lie beyond
        // one edge, as for the triangle right of the window.
        EXPECT_EQ(t.outcodeAnd, c.andCode);
        EXPECT_EQ(t.outcodeOr, c.orCode);
        // Values computed from a NaN are NaN and never equal themselves, so the comparisons below
        // would fail.
        if (std::isnan(c.c[0].x)) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            // Edge k runs from corner k to the next one in the final order. After a turn, edges
            // kept from the old order would point the other way and have their signs reversed.
            line2d e = line2d::through(*t.v[k], *t.v[(k + 1) % 3]);
            EXPECT_EQ(t.edges[k].a, e.a) << "edge " << k;
            EXPECT_EQ(t.edges[k].b, e.b) << "edge " << k;
            EXPECT_EQ(t.edges[k].c, e.c) << "edge " << k;
        }
        const ::plane p =
            planeFromPoints({t.v[0]->x, t.v[0]->y, t.v[0]->z}, {t.v[1]->x, t.v[1]->y, t.v[1]->z},
                            {t.v[2]->x, t.v[2]->y, t.v[2]->z});
        EXPECT_EQ(t.plane, p);
        EXPECT_GT(t.plane.c, 0);
        // The plane's c is twice the triangle's area: for the first case 0.5 * 0.5 = 0.25. The
        // turned clockwise case gives the same value, positive as well.
        EXPECT_EQ(t.plane.c, pipeline::doubledArea(*t.v[0], *t.v[1], *t.v[2]));
    }
}

TEST(setupTriangle, PieceKeepsItsSourcePlane) {
    bareView bv;
    bv.addWindow(0, 0, 1, 1);
    auto source = bv.triangle(point2{0, 0}, point2{1, 0}, point2{0, 1}, 0.5);
    source->plane = {0.001, -0.002, 1, -0.5}; // not the plane of the piece's own corners
    tri2d::triangle piece;
    // With depths 7, 8 and 9 the piece's own plane would rise by 4 per unit of x and 8 per unit of
    // y, so it could not be mistaken for the source's nearly flat one.
    piece.v[0] = bv.vertex(0.25, 0.25, 7);
    piece.v[1] = bv.vertex(0.5, 0.25, 8);
    piece.v[2] = bv.vertex(0.25, 0.5, 9);
    piece.body = &bv.owner;
    piece.setEdges();
    ASSERT_FALSE(bv.view.clip.setupTriangle(piece, source.get()));
    EXPECT_EQ(piece.plane, source->plane);
}

// A clockwise triangle of a two-sided body is turned; its source plane is still copied unchanged.
TEST(setupTriangle, TurnedPieceKeepsItsSourcePlane) {
    // No window is added, so only the orientation can decide the outcome.
    bareView bv;
    auto source = bv.triangle(point2{0, 0}, point2{1, 0}, point2{0, 1}, 0.5);
    tri2d::triangle piece;
    piece.v[0] = bv.vertex(0.25, 0.25);
    piece.v[1] = bv.vertex(0.25, 0.5);
    piece.v[2] = bv.vertex(0.5, 0.25);
    piece.body = &bv.owner2;
    piece.setEdges();
    ASSERT_FALSE(bv.view.clip.setupTriangle(piece, source.get()));
    EXPECT_EQ(piece.plane, source->plane);
    // Shows that the corners were turned: as given, their doubled area is -0.25 * 0.25 = -0.0625.
    EXPECT_GT(pipeline::doubledArea(*piece.v[0], *piece.v[1], *piece.v[2]), 0);
}

struct sinkCase {
    const char* name;
    bool clockwise; // a back face of a one-sided body, rejected by setup
};

TEST(triangleSinks, AppendAcceptedTrianglesAndDeleteRejectedOnes) {
    for (sinkCase c : {sinkCase{"accepted", false}, sinkCase{"rejected", true}}) {
        SCOPED_TRACE(c.name);
        bareView bv;
        // Builds a new triangle at each call, because each sink consumes the one it is given. The
        // order a, d, b runs clockwise, with doubled area -1.
        auto make = [&]() {
            point2 a = {0, 0}, b = {1, 0}, d = {0, 1};
            return c.clockwise ? bv.triangle(a, d, b) : bv.triangle(a, b, d);
        };
        const int expected = c.clockwise ? 0 : 1;

        auto t = make();
        // Taken before the move to check that the very same object is stored. In the rejected case
        // the object is gone afterwards, so the pointer is compared only when one was accepted.
        const tri2d::triangle* raw = t.get();
        bv.view.addSink.take(std::move(t), nullptr);
        ASSERT_EQ(bv.view.visible.triangles.count, expected);
        if (expected == 1) {
            EXPECT_EQ(bv.view.visible.triangles[0], raw);
        }

        bv.view.givenSink.take(make(), nullptr);
        tri2d::triangleList& held = bv.view.visible.heldPieces();
        EXPECT_EQ(held.count, expected);
        // The given sink puts its triangle among the held pieces, so the visible count is still
        // the one the add sink left.
        EXPECT_EQ(bv.view.visible.triangles.count, expected);
        // The held pieces are deleted by hand here, and clearing the list then drops the dangling
        // pointers before the view is used again.
        for (tri2d::triangle* item : held) {
            delete item;
        }
        held.clear();

        // Into an empty visible set the overlay sink appends.
        bv.view.clear();
        bv.view.overlaySink.take(make(), nullptr);
        EXPECT_EQ(bv.view.visible.triangles.count, expected);

        // The shadow-only sink never adds.
        bv.view.clear();
        // Zero is expected for the accepted triangle too, unlike with the other sinks.
        bv.view.shadowSink.take(make(), nullptr);
        EXPECT_EQ(bv.view.visible.triangles.count, 0);
    }
}

TEST(triangleSinks, PassTriangleHandsOnANewTriangleWithNoSource) {
    bareView bv;
    pipeline::recordingTriSink sink;
    const tri2d::vertex* a = bv.vertex(0, 0);
    const tri2d::vertex* b = bv.vertex(1, 0);
    const tri2d::vertex* c = bv.vertex(0, 1);
    passTriangle(a, b, c, &bv.owner, sink);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].v[0], a);
    EXPECT_EQ(sink.records[0].v[1], b);
    EXPECT_EQ(sink.records[0].v[2], c);
    EXPECT_EQ(sink.records[0].source, nullptr);
    EXPECT_EQ(sink.records[0].body, &bv.owner);
    // Edge 1 runs from b to c; its value shows that the edges were already set when the sink
    // received the triangle.
    EXPECT_EQ(sink.kept[0]->edges[1].a, line2d::through(*b, *c).a);
}

} // namespace
