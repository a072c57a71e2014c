/*
 * Checks how a victim triangle is cut by an overlapping cutter into counter-clockwise pieces
 * covering what the cutter leaves. A bench builds both triangles in a bare view, hands the victim
 * to the splitter, runs one split and names the vertices it created, while a recording sink
 * collects the pieces. Hand-worked pairs pin the exact pieces and their order; narrower tests
 * drive the refusal of thin or overlapping candidates, the corner angle test, and the parameter
 * clipping and segment crossing helpers on their own. A final run over random pairs compares the
 * pieces with an independently computed area. Splitting consumes the victim, so whatever a test
 * needs from it must be taken beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bodies/image_geometry.h"
#include "tests/oracles/union_area.h"
#include "tests/support/pipeline_fixture.h"
#include "tests/support/random_cases.h"
#include "visibility/records.h"
#include "visibility/sinks.h"
#include "visibility/split.h"
#include "visibility/tolerances.h"

namespace {

using pipeline::bareView;
using pipeline::cornersOf;
using pipeline::recordingTriSink;

constexpr int kRandomPairs = randomCases(5000);

// Crossing vertices are rounded to doubles; areas of pieces in a 10 x 10 square agree to far better than
// this.
constexpr double kAreaTolerance = 1e-9;
// A thin piece whose far side leaves a corner of the overlap polygon at a near-tangent angle can be refused
// by the angle test (rounding of an on-line corner gives a parameter span above its tolerance), leaving a
// gap; about 1 pair in 2000 in general position. Over-coverage is never allowed.
constexpr double kGapRateBound = 1e-3;

double areaOf(const tri2d::triangle& t) {
    return 0.5 * pipeline::doubledArea(*t.v[0], *t.v[1], *t.v[2]);
}

// A victim and a cutter in a view without edges, the splitter wired to a recording sink, and the
// victim's and cutter's corners named V0..V2 and K0..K2; crossing vertices made by the split are X0, X1, ...
struct splitBench {
    // Declared first so that it is destroyed last, after the sink and the cutter built from it.
    bareView bv;
    recordingTriSink sink;
    std::unique_ptr<tri2d::triangle> cutter;
    // After split() this address is only good for comparing with the recorded source, because the
    // triangle behind it has been deleted.
    tri2d::triangle* victim = nullptr;
    ::plane victimPlane;
    // Keyed by address, not by position, so two vertices at the same place keep separate names and
    // a piece must use the very vertex expected.
    std::map<const tri2d::vertex*, std::string> names;
    int storeBefore = 0;
    std::vector<const tri2d::vertex*> crossings;

    // The depths 0.25 and 0.75 put the cutter nearer than the victim, as larger depths are nearer.
    // Both corner lists must be counter-clockwise, because the edge lines are positive on the left
    // of their direction.
    splitBench(const point2 (&v)[3], const point2 (&k)[3]) {
        auto vic = bv.triangle(v[0], v[1], v[2], 0.25);
        cutter = bv.triangle(k[0], k[1], k[2], 0.75);
        for (int i = 0; i < 3; ++i) {
            names[vic->v[i]] = "V" + std::to_string(i);
            names[cutter->v[i]] = "K" + std::to_string(i);
        }
        victim = vic.get();
        // Copied because the pieces' recorded plane is compared with it after the victim is gone.
        victimPlane = vic->plane;
        bv.view.visible.splitter.pointSink = &bv.view.addPointSink;
        bv.view.visible.splitter.triSink = &sink;
        // Ownership moves to the splitter here, so the names, the raw pointer and the plane have
        // to be taken above, while vic still holds the triangle. The cutter is only lent and stays
        // owned by the bench.
        bv.view.visible.splitter.victim = std::move(vic);
        bv.view.visible.splitter.cutter = cutter.get();
    }

    // Works out both side masks while the victim still exists, then splits. Whatever the vertex
    // store gained during the call is a crossing vertex, named in the order it was added: if the
    // count went from 6 to 8, the vertices at 6 and 7 become X0 and X1.
    void split() {
        std::uint32_t victimEdgeMask = pipeline::sideMask(*victim, *cutter);
        std::uint32_t cutterEdgeMask = pipeline::sideMask(*cutter, *victim);
        storeBefore = bv.view.vertices.count();
        bv.view.visible.splitter.split(victimEdgeMask, cutterEdgeMask);
        for (int i = storeBefore; i < bv.view.vertices.count(); ++i) {
            const tri2d::vertex* x = &bv.view.vertices[i];
            names[x] = "X" + std::to_string(i - storeBefore);
            crossings.push_back(x);
        }
    }
};

struct splitExample {
    const char* name;
    point2 victim[3];
    point2 cutter[3];
    std::vector<point2> crossings;   // the crossing vertices, in the order they are made
    std::vector<std::string> pieces; // the pieces' corners, in the order they reach the sink
    double area;                     // total area of the pieces
};

// The names are compared as an ordered list, so a change in the order or in the first corner of a
// piece fails even when the same region is covered. In the second example the cutter's edge x + y
// = 2 takes a corner of area 2 off a victim of area 50; X0 V1 V2 has area 40 and V2 X1 X0 has area
// 8, giving 48. In the third, K0 lies on the victim's edge 0, so K0 V0 V1 would be flat and five
// pieces remain instead of six.
TEST(splitter, WorkedExamplesGiveTheirPiecesInOrder) {
    const std::vector<splitExample> examples = {
        {"cutter strictly inside the victim",
         {{0, 0}, {10, 0}, {0, 10}},
         {{2, 2}, {4, 2}, {2, 4}},
         {},
         {"K0 V0 V1", "K1 V1 V2", "K0 V2 V0", "V1 K1 K0", "V2 K2 K1", "V2 K0 K2"},
         48},
        {"cutter covering one victim corner",
         {{0, 0}, {10, 0}, {0, 10}},
         {{-1, -1}, {3, -1}, {-1, 3}},
         {{2, 0}, {0, 2}},
         {"X0 V1 V2", "V2 X1 X0"},
         48},
        {"cutter corner on a victim edge",
         {{0, 0}, {10, 0}, {0, 10}},
         {{4, 0}, {6, 3}, {2, 3}},
         {},
         {"K1 V1 V2", "K2 V2 V0", "V1 K1 K0", "V2 K2 K1", "V0 K0 K2"},
         44},
        {"victim corner inside a large cutter",
         {{-1, -1}, {3, -1}, {-1, 3}},
         {{0, 0}, {10, 0}, {0, 10}},
         {{2, 0}, {0, 2}},
         {"K0 V0 V1", "K0 V2 V0", "V1 X0 K0", "V2 K0 X1"},
         6},
    };
    for (const splitExample& c : examples) {
        SCOPED_TRACE(c.name);
        splitBench b(c.victim, c.cutter);
        // Kept for the address comparison with each record's source only.
        const tri2d::triangle* victim = b.victim;
        b.split();

        // Stops the test on a mismatch, since the loop below indexes both lists.
        ASSERT_EQ(b.crossings.size(), c.crossings.size());
        for (size_t i = 0; i < c.crossings.size(); ++i) {
            EXPECT_EQ(b.crossings[i]->x, c.crossings[i].x) << "crossing " << i;
            EXPECT_EQ(b.crossings[i]->y, c.crossings[i].y) << "crossing " << i;
        }
        std::vector<std::string> pieces;
        double area = 0;
        for (const pipeline::recordedTriangle& r : b.sink.records) {
            pieces.push_back(pipeline::cornerNames(r.v, b.names));
            area += 0.5 * pipeline::doubledArea(*r.v[0], *r.v[1], *r.v[2]);
            EXPECT_EQ(r.source, victim);
            EXPECT_EQ(r.sourcePlane, b.victimPlane);
            EXPECT_EQ(r.body, &b.bv.owner);
        }
        EXPECT_EQ(pieces, c.pieces);
        // Exact comparison works because the corners and crossings are small integers, so every
        // product and half is exact.
        EXPECT_EQ(area, c.area);
        EXPECT_EQ(b.bv.view.visible.splitter.victim, nullptr) << "the split deletes its victim";
    }
}

TEST(splitter, RecordsOverlapPolygonAndPieces) {
    splitBench b({{0, 0}, {10, 0}, {0, 10}}, {{-1, -1}, {3, -1}, {-1, 3}});
    b.split();
    const tri2d::splitter& s = b.bv.view.visible.splitter;
    // Slot 0 holds the overlap polygon and the emitted triangles follow it, so two triangles make
    // a count of three.
    ASSERT_EQ(s.pieceCount, 3);
    // The overlap polygon runs along the cutter's boundary: the two crossings of its edge 1.
    ASSERT_EQ(s.pieces[0].count, 2);
    EXPECT_EQ(b.names[s.pieces[0].corners[0]], "X0");
    EXPECT_EQ(b.names[s.pieces[0].corners[1]], "X1");
    ASSERT_EQ(s.pieces[1].count, 3);
    EXPECT_EQ(pipeline::cornerNames(s.pieces[1].corners, b.names), "X0 V1 V2");
    EXPECT_EQ(pipeline::cornerNames(s.pieces[2].corners, b.names), "V2 X1 X0");
}

struct emitCase {
    const char* name;
    point2 p, q, r;
    bool made;
};

// The limit applies to the doubled area, and a clockwise or collinear candidate fails it as well,
// having a negative or zero value. For example (0,0), (1,0), (0,1.1e-7) has doubled area 1.1e-7
// and passes, while (0,0), (0,1), (1,0) gives -1. A refused candidate must leave neither a
// recorded piece nor a triangle in the sink.
TEST(splitter, EmitPieceRefusesSliversAndClockwiseCandidates) {
    const std::vector<emitCase> cases = {
        {"doubled area 1.0e-7 is below the minimum", {0, 0}, {1, 0}, {0, 1.0e-7}, false},
        {"doubled area 1.1e-7 is made", {0, 0}, {1, 0}, {0, 1.1e-7}, true},
        {"clockwise", {0, 0}, {0, 1}, {1, 0}, false},
        {"collinear", {0, 0}, {1, 1}, {2, 2}, false},
        {"counter-clockwise", {0, 0}, {1, 0}, {0, 1}, true},
    };
    for (const emitCase& c : cases) {
        SCOPED_TRACE(c.name);
        splitBench b({{-5, -5}, {5, -5}, {0, 5}}, {{-1, -1}, {1, -1}, {0, 1}});
        tri2d::splitter& s = b.bv.view.visible.splitter;
        // emitPiece is called here without split(), so the list of pieces is emptied by hand.
        s.pieceCount = 0;
        const tri2d::vertex* p = b.bv.vertex(c.p.x, c.p.y);
        const tri2d::vertex* q = b.bv.vertex(c.q.x, c.q.y);
        const tri2d::vertex* r = b.bv.vertex(c.r.x, c.r.y);
        EXPECT_EQ(s.emitPiece(*p, *q, *r), c.made);
        if (c.made) {
            EXPECT_EQ(s.pieceCount, 1);
            ASSERT_EQ(b.sink.records.size(), 1u);
            const pipeline::recordedTriangle& made = b.sink.records[0];
            EXPECT_EQ(made.v[0], p);
            EXPECT_EQ(made.v[1], q);
            EXPECT_EQ(made.v[2], r);
            EXPECT_EQ(made.source, b.victim);
            EXPECT_EQ(made.body, &b.bv.owner);
            EXPECT_EQ(s.pieces[0].count, 3);
            EXPECT_EQ(s.pieces[0].corners[0], p);
            EXPECT_EQ(s.pieces[0].corners[1], q);
            EXPECT_EQ(s.pieces[0].corners[2], r);
        } else {
            EXPECT_EQ(s.pieceCount, 0);
            EXPECT_TRUE(b.sink.records.empty());
        }
    }
}

// A candidate is tested against a recorded piece only where they share a vertex, and its side
// opposite that vertex is then clipped to the piece's angle there. At a the angle is x >= 0, y >=
// 0. The side from (1,1) to (6,6) stays inside it throughout; the side from (2,-3) to (-3,2) has y
// >= 0 from t = 0.6 but x >= 0 only up to t = 0.4, so nothing is left.
TEST(splitter, OverlapsPiecesOnlyNearSharedCorners) {
    bareView bv;
    tri2d::splitter& s = bv.view.visible.splitter;
    const tri2d::vertex* a = bv.vertex(0, 0);
    const tri2d::vertex* b = bv.vertex(4, 0);
    const tri2d::vertex* c = bv.vertex(0, 4);
    const tri2d::vertex* inside = bv.vertex(1, 1);
    const tri2d::vertex* far = bv.vertex(6, 6);
    const tri2d::vertex* twinOfA = bv.vertex(0, 0);
    const tri2d::vertex* below = bv.vertex(2, -3);
    const tri2d::vertex* left = bv.vertex(-3, 2);
    const tri2d::vertex* piece[3] = {a, b, c};
    // The piece is written straight into slot 0, so the count must be set with it for the search
    // to see it.
    s.pieces[0].setCorners(piece, 3);
    s.pieceCount = 1;

    // Shares a, and its far side b-inside reaches into the piece's angle at a.
    EXPECT_TRUE(s.overlapsPieces(*a, *inside, *far));
    // Shares a, but lies wholly outside the piece's angle at a.
    EXPECT_FALSE(s.overlapsPieces(*a, *below, *left));
    // The same place as a but another vertex: no shared corner, so never refused.
    EXPECT_FALSE(s.overlapsPieces(*twinOfA, *inside, *far));
    // Overlapping without a shared corner.
    EXPECT_FALSE(s.overlapsPieces(*inside, *far, *left));
    // With no piece recorded nothing is refused.
    s.pieceCount = 0;
    EXPECT_FALSE(s.overlapsPieces(*a, *inside, *far));
}

struct wedgeCase {
    const char* name;
    int corner;
    point2 a, b;
    bool overlaps;
};

// Only the two edges meeting at the corner bound the angle; the polygon's other sides play no
// part, which is why a segment beyond the opposite corner still overlaps. In the 1e-9 case the
// segment runs from (-1, 1 + 2e-9) to (1 + 2e-9, -1) and is inside for t from about 0.5 - 5e-10 to
// 0.5 + 5e-10. That span counts as an overlap, while one of 1e-11 counts as mere touching.
TEST(convexPoly, WedgeOverlapAtACorner) {
    const std::vector<wedgeCase> cases = {
        {"segment outside the angle", 0, {-1, 0.5}, {0.5, -1}, false},
        {"segment through the angle", 0, {-1, 2}, {2, -1}, true},
        {"segment touching only the corner", 0, {-1, 1}, {1, -1}, false},
        {"dips in by a span of about 1e-9", 0, {-1, 1 + 2e-9}, {1 + 2e-9, -1}, true},
        {"dips in by a span of about 1e-11", 0, {-1, 1 + 2e-11}, {1 + 2e-11, -1}, false},
        {"beyond the opposite corner but inside the angle", 0, {3, 0.5}, {0.5, 3}, true},
        {"angle at corner 2, segment outside", 2, {0.5, 2}, {2, 0.5}, false},
        {"angle at corner 2, segment through", 2, {0, 1.5}, {1.5, 0}, true},
    };
    bareView bv;
    const tri2d::vertex* square[4] = {bv.vertex(0, 0), bv.vertex(1, 0), bv.vertex(1, 1), bv.vertex(0, 1)};
    tri2d::convexPoly poly;
    poly.setCorners(square, 4);
    for (const wedgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const tri2d::vertex* a = bv.vertex(c.a.x, c.a.y);
        const tri2d::vertex* b = bv.vertex(c.b.x, c.b.y);
        EXPECT_EQ(poly.wedgeOverlap(c.corner, *a, *b), c.overlaps);
    }
}

// Two corners enclose no angle. Such a polygon does occur: the overlap polygon in
// RecordsOverlapPolygonAndPieces has just two corners.
TEST(convexPoly, WedgeOverlapNeedsThreeCorners) {
    bareView bv;
    const tri2d::vertex* two[2] = {bv.vertex(0, 0), bv.vertex(1, 0)};
    tri2d::convexPoly poly;
    poly.setCorners(two, 2);
    EXPECT_FALSE(poly.wedgeOverlap(0, *bv.vertex(-1, 1), *bv.vertex(2, 1)));
}

// Edge k runs from corner k to the next one and the last edge closes on corner 0. Edge 1, from
// (1,0) to (0,1), gives -x - y + 1, positive on the triangle's side.
TEST(convexPoly, SetCornersBuildsEdgeLines) {
    bareView bv;
    const tri2d::vertex* corners[3] = {bv.vertex(0, 0), bv.vertex(1, 0), bv.vertex(0, 1)};
    tri2d::convexPoly poly;
    poly.setCorners(corners, 3);
    ASSERT_EQ(poly.count, 3);
    const double expected[3][3] = {{0, 1, 0}, {-1, -1, 1}, {1, 0, 0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(poly.corners[k], corners[k]);
        EXPECT_EQ(poly.edges[k].a, expected[k][0]) << "edge " << k;
        EXPECT_EQ(poly.edges[k].b, expected[k][1]) << "edge " << k;
        EXPECT_EQ(poly.edges[k].c, expected[k][2]) << "edge " << k;
    }
}

// The points of the segment are p + t * d; newMin and newMax are the interval expected after the
// call, including when it reports empty.
struct clipParamCase {
    const char* name;
    line2d line;
    point2 p, d;
    double tmin, tmax;
    bool empty;
    double newMin, newMax;
};

// The function returns true when nothing is left and narrows tmin and tmax in place, even in that
// case. From (0,1) along (0,-2) the line y = 0 is met at t = 0.5, which becomes the upper end;
// from (0,-3) along (0,2) it is met at t = 1.5, past the upper end of 1, so the interval is empty.
// A parallel segment never moves the ends: it is kept or dropped by its value on the line alone.
TEST(clipParamToLine, NarrowsTheParameterInterval) {
    const line2d above = {0, 1, 0}; // y >= 0
    const std::vector<clipParamCase> cases = {
        {"leaving narrows the upper end", above, {0, 1}, {0, -2}, 0, 1, false, 0, 0.5},
        {"leaving beyond the upper end changes nothing", above, {0, 3}, {0, -2}, 0, 1, false, 0, 1},
        {"leaving before the lower end empties", above, {0, -1}, {0, -2}, 0, 1, true, 0, -0.5},
        {"entering narrows the lower end", above, {0, -1}, {0, 2}, 0, 1, false, 0.5, 1},
        {"entering before the lower end changes nothing", above, {0, 1}, {0, 2}, 0, 1, false, 0, 1},
        {"entering after the upper end empties", above, {0, -3}, {0, 2}, 0, 1, true, 1.5, 1},
        {"a span below the tolerance empties", above, {0, 5e-11}, {0, -1}, 0, 1, true, 0, 5e-11},
        {"parallel, on the line within the tolerance", above, {0, -5e-11}, {1, 0}, 0, 1, false, 0, 1},
        {"parallel, outside by more than the tolerance", above, {0, -2e-10}, {1, 0}, 0, 1, true, 0, 1},
    };
    for (const clipParamCase& c : cases) {
        SCOPED_TRACE(c.name);
        double tmin = c.tmin;
        double tmax = c.tmax;
        EXPECT_EQ(tri2d::clipParamToLine(c.line, c.p, c.d, tmin, tmax), c.empty);
        EXPECT_EQ(tmin, c.newMin);
        EXPECT_EQ(tmax, c.newMax);
    }
}

struct segmentCase {
    const char* name;
    point2 p, q, r, s;
    double t, u;
};

// Here t runs along p to q and u along r to s, neither limited to 0..1. In the first case the
// lines meet at (1,0), a quarter of the way along both segments; in the second they meet at (3,0),
// giving t = 3 on a segment of length 1. Parallel and collinear pairs both return the marker in t
// and u.
TEST(segmentParams, GivesParametersAlongBothSegments) {
    const std::vector<segmentCase> cases = {
        {"crossing inside both", {0, 0}, {4, 0}, {1, -1}, {1, 3}, 0.25, 0.25},
        {"lines crossing beyond the first segment", {0, 0}, {1, 0}, {3, -1}, {3, 1}, 3, 0.5},
        {"parallel", {0, 0}, {1, 1}, {0, 1}, {2, 3}, tri2d::kParallelMarker, tri2d::kParallelMarker},
        {"collinear", {0, 0}, {1, 1}, {2, 2}, {3, 3}, tri2d::kParallelMarker, tri2d::kParallelMarker},
    };
    bareView bv;
    for (const segmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        tri2d::segmentParameters got =
            tri2d::segmentParams(*bv.vertex(c.p.x, c.p.y), *bv.vertex(c.q.x, c.q.y), *bv.vertex(c.r.x, c.r.y),
                                 *bv.vertex(c.s.x, c.s.y));
        EXPECT_EQ(got.t, c.t);
        EXPECT_EQ(got.u, c.u);
    }
    // The marker lies outside 0..1, so a test for a crossing within a segment rejects it without a
    // separate check.
    EXPECT_EQ(tri2d::kParallelMarker, -10);
}

// Random overlapping pairs in general position: every piece lies in the victim outside the cutter, no two
// overlap, and together they cover the victim minus the cutter (up to the rare refused thin piece).
TEST(splitter, RandomPairsCoverVictimMinusCutter) {
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> coord(0, 10);
    int tested = 0;
    int failures = 0;
    int gaps = 0;
    double worst = 0;
    while (tested < kRandomPairs) {
        point2 v[3], k[3];
        for (int i = 0; i < 3; ++i) {
            v[i] = {coord(rng), coord(rng)};
            k[i] = {coord(rng), coord(rng)};
        }
        // Turns the triangle counter-clockwise in place by swapping two corners, and reports false
        // when the doubled area is 1e-3 or less, so nearly flat triangles are drawn again.
        auto orient = [](point2(&t)[3]) {
            double det = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
            if (det < 0) {
                std::swap(t[1], t[2]);
            }
            return std::fabs(det) > 1e-3;
        };
        if (!orient(v) || !orient(k)) {
            continue;
        }
        splitBench b(v, k);
        bool apart = false;
        for (int e = 0; e < 3 && !apart; ++e) {
            // Each edge has a byte in the mask with three bits, one per corner of the other
            // triangle. All three set means that this edge separates the pair, so there is nothing
            // to cut.
            apart = (pipeline::sideMask(*b.victim, *b.cutter) >> (8 * e) & 7u) == 7u ||
                    (pipeline::sideMask(*b.cutter, *b.victim) >> (8 * e) & 7u) == 7u;
        }
        // A zero mask for the cutter's edges means no victim corner lies outside any of them: the
        // victim is wholly covered and would leave no pieces. Skipped pairs are not counted, so
        // the loop still reaches the full number of tested ones.
        if (apart || pipeline::sideMask(*b.cutter, *b.victim) == 0) {
            continue;
        }
        ++tested;
        // The corners, the expected area and the description are all taken before the split, which
        // deletes the victim.
        const unionArea::polygon2 victim = cornersOf(*b.victim);
        const unionArea::polygon2 cutter = cornersOf(*b.cutter);
        const double expected =
            unionArea::areaOf(victim) - unionArea::areaOfConvexIntersection(victim, cutter);
        const std::string pair =
            "victim " + pipeline::cornerText(*b.victim) + " cutter " + pipeline::cornerText(*b.cutter);
        b.split();

        double total = 0;
        std::string fault;
        std::vector<unionArea::polygon2> pieces;
        for (const auto& piece : b.sink.kept) {
            double a = areaOf(*piece);
            unionArea::polygon2 corners = cornersOf(*piece);
            if (2 * a < tri2d::kMinimumPieceArea) {
                fault += " sliver " + pipeline::cornerText(*piece);
            }
            // A piece inside the victim shares its whole area with it, so a smaller intersection
            // means that part of the piece sticks out.
            if (unionArea::areaOfConvexIntersection(corners, victim) < a - kAreaTolerance) {
                fault += " outside the victim " + pipeline::cornerText(*piece);
            }
            if (unionArea::areaOfConvexIntersection(corners, cutter) > kAreaTolerance) {
                fault += " inside the cutter " + pipeline::cornerText(*piece);
            }
            // Comparing with the earlier pieces is enough to cover each pair of pieces once.
            for (const unionArea::polygon2& other : pieces) {
                if (unionArea::areaOfConvexIntersection(corners, other) > kAreaTolerance) {
                    fault += " overlapping an earlier piece " + pipeline::cornerText(*piece);
                }
            }
            pieces.push_back(corners);
            total += a;
        }
        double diff = std::fabs(total - expected);
        worst = std::max(worst, diff);
        // Covering too much is a failure of the pair, whereas covering too little is only counted
        // and judged by its rate after the loop.
        if (total > expected + kAreaTolerance) {
            fault += " pieces cover " + std::to_string(total) + ", more than " + std::to_string(expected);
        } else if (total < expected - kAreaTolerance) {
            ++gaps;
            if (gaps <= 3) {
                std::cout << "split gap: " << pair << ": pieces cover " << total << " of " << expected
                          << "\n";
            }
        }
        if (!fault.empty()) {
            ++failures;
            // Only the first five are reported in detail; the count still includes the rest and is
            // checked at the end.
            if (failures <= 5) {
                ADD_FAILURE() << pair << ":" << fault;
            }
        }
    }
    std::cout << "split: " << tested << " random pairs, " << failures << " wrong, " << gaps
              << " with a gap, largest area difference " << worst << "\n";
    RecordProperty("largestAreaDifference", std::to_string(worst));
    RecordProperty("pairsWithGap", gaps);
    EXPECT_EQ(failures, 0);
    // The extra 1 allows a single gap in a short run too; with 5000 pairs the limit is 6.
    EXPECT_LE(gaps, kGapRateBound * tested + 1);
}

} // namespace
