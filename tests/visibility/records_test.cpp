#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bodies/geometry.h"
#include "bodies/image_geometry.h"
#include "tests/support/random_cases.h"
#include "visibility/records.h"

namespace {

constexpr int kRandomCases = randomCases(5000);

// A hull holds a triangle cut by every edge of a pixel's window.
static_assert(kMaxHullCorners >= 3 + 4, "a hull must hold a triangle cut by four window edges");

void expectLine(const line2d& got, double a, double b, double c) {
    EXPECT_EQ(got.a, a);
    EXPECT_EQ(got.b, b);
    EXPECT_EQ(got.c, c);
}

vec3 asVec3(const tri2d::vertex& v) {
    return {v.x, v.y, v.z};
}

// The doubled signed area of (p, q, r), written out independently of line2d.
double doubledArea(const point2& p, const point2& q, const point2& r) {
    return (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
}

} // namespace

TEST(line2d, ThroughGivesKnownLines) {
    struct lineCase {
        std::string name;
        point2 p, q;
        double a, b, c;
    };
    const lineCase cases[] = {
        {"along +x", {0, 0}, {1, 0}, 0, 1, 0},
        {"the hypotenuse downwards", {1, 0}, {0, 1}, -1, -1, 1},
        {"along -y", {0, 1}, {0, 0}, 1, 0, 0},
        {"a long edge away from the origin", {2, 3}, {-4, 7}, -4, -6, 26},
    };
    for (const lineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const line2d line = line2d::through(c.p, c.q);
        expectLine(line, c.a, c.b, c.c);
        EXPECT_EQ(line.valueAt(c.p), 0);
        EXPECT_EQ(line.valueAt(c.q), 0);
    }
}

TEST(line2d, ValueIsTheDoubledSignedAreaAndFlipsWithTheDirection) {
    // Integer coordinates keep every product exact, so the comparisons are exact.
    std::mt19937 random(808);
    std::uniform_int_distribution<int> coordinate(-1000, 1000);
    const auto randomPoint = [&] { return point2{double(coordinate(random)), double(coordinate(random))}; };
    for (int i = 0; i < kRandomCases; ++i) {
        const point2 p = randomPoint();
        const point2 q = randomPoint();
        const point2 x = randomPoint();
        const line2d forward = line2d::through(p, q);
        const line2d backward = line2d::through(q, p);
        ASSERT_EQ(forward.valueAt(x), doubledArea(p, q, x)) << "case " << i;
        ASSERT_EQ(backward.valueAt(x), -forward.valueAt(x)) << "case " << i;
        ASSERT_EQ(forward.valueAt(p), 0) << "case " << i;
        ASSERT_EQ(forward.valueAt(q), 0) << "case " << i;
    }
    // The left of the direction is positive.
    EXPECT_GT(line2d::through(point2{0, 0}, point2{1, 0}).valueAt(point2{0.5, 1e-3}), 0);
    EXPECT_LT(line2d::through(point2{0, 0}, point2{1, 0}).valueAt(point2{0.5, -1e-3}), 0);
}

TEST(triangle, SetEdgesBuildsKnownLines) {
    const tri2d::vertex v0 = {0, 0, 0, 0};
    const tri2d::vertex v1 = {1, 0, 0, 0};
    const tri2d::vertex v2 = {0, 1, 0, 0};
    tri2d::triangle t;
    t.v[0] = &v0;
    t.v[1] = &v1;
    t.v[2] = &v2;
    t.setEdges();
    expectLine(t.edges[0], 0, 1, 0);
    expectLine(t.edges[1], -1, -1, 1);
    expectLine(t.edges[2], 1, 0, 0);
    // Each edge gives 1, the doubled area, at the opposite corner and 0 at its own corners.
    EXPECT_EQ(t.edges[0].valueAt(v2), 1);
    EXPECT_EQ(t.edges[1].valueAt(v0), 1);
    EXPECT_EQ(t.edges[2].valueAt(v1), 1);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("edge " + std::to_string(k));
        EXPECT_EQ(t.edges[k].valueAt(*t.v[k]), 0);
        EXPECT_EQ(t.edges[k].valueAt(*t.v[(k + 1) % 3]), 0);
    }
    // New corners need new edges.
    const tri2d::vertex v3 = {-1, -1, 0, 0};
    t.v[0] = &v3;
    t.setEdges();
    expectLine(t.edges[0], -1, 2, 1);
    expectLine(t.edges[1], -1, -1, 1);
    expectLine(t.edges[2], 2, -1, 1);
    EXPECT_EQ(t.edges[0].valueAt(v2), 3);
    EXPECT_EQ(t.edges[2].valueAt(v1), 3);
}

TEST(triangle, EdgesOfCounterClockwiseTrianglesAreInwardAndDepthFollowsThePlane) {
    std::mt19937 random(909);
    std::uniform_int_distribution<int> coordinate(-50, 50);
    // Integer depths too: every plane coefficient and the numerator of every depth below are exact integers,
    // and each division by c has an exact result.
    std::uniform_int_distribution<int> depth(1, 50);
    int checked = 0;
    while (checked < kRandomCases) {
        tri2d::vertex corner[3];
        for (tri2d::vertex& c : corner) {
            c = {double(coordinate(random)), double(coordinate(random)), double(depth(random)), 0};
        }
        const double area2 =
            doubledArea({corner[0].x, corner[0].y}, {corner[1].x, corner[1].y}, {corner[2].x, corner[2].y});
        if (area2 <= 0) {
            continue; // stored triangles are counter-clockwise
        }
        ++checked;
        tri2d::triangle t;
        for (int k = 0; k < 3; ++k) {
            t.v[k] = &corner[k];
        }
        t.setEdges();
        t.plane = planeFromPoints(asVec3(corner[0]), asVec3(corner[1]), asVec3(corner[2]));
        // The plane's c is the triangle's doubled area.
        ASSERT_EQ(t.plane.c, area2);
        const point2 centroid = {(corner[0].x + corner[1].x + corner[2].x) / 3,
                                 (corner[0].y + corner[1].y + corner[2].y) / 3};
        for (int k = 0; k < 3; ++k) {
            // Every edge is positive inside and gives the doubled area at the opposite corner.
            ASSERT_GT(t.edges[k].valueAt(centroid), 0);
            ASSERT_EQ(t.edges[k].valueAt(corner[(k + 2) % 3]), area2);
            ASSERT_EQ(t.depthAt(corner[k].x, corner[k].y), corner[k].z);
            // Depth is affine along the edge.
            const tri2d::vertex& next = corner[(k + 1) % 3];
            ASSERT_EQ(t.depthAt(0.5 * (corner[k].x + next.x), 0.5 * (corner[k].y + next.y)),
                      0.5 * (corner[k].z + next.z));
        }
    }
}

TEST(triangle, DepthOfALevelPlaneIsOneEverywhere) {
    tri2d::triangle t;
    t.plane = planeFromPoints({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    EXPECT_EQ(t.plane, (plane{0, 0, 1, -1}));
    const point2 points[] = {{0, 0}, {0.3, 0.3}, {-5, 12}, {1e6, -1e6}};
    for (const point2& p : points) {
        EXPECT_EQ(t.depthAt(p.x, p.y), 1);
    }
    // A tilted plane: z = 1 + x / 2, larger (nearer) to the right.
    t.plane = planeFromPoints({0, 0, 1}, {2, 0, 2}, {0, 2, 1});
    EXPECT_EQ(t.depthAt(0, 5), 1);
    EXPECT_EQ(t.depthAt(1, -3), 1.5);
    EXPECT_EQ(t.depthAt(-2, 0), 0);
}

TEST(convexPoly, SetCornersCopiesTheCornersAndBuildsClosingEdges) {
    const tri2d::vertex square[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    const tri2d::vertex* corners[4] = {&square[0], &square[1], &square[2], &square[3]};
    tri2d::convexPoly poly;
    poly.setCorners(corners, 4);
    ASSERT_EQ(poly.count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(poly.corners[i], corners[i]) << "corner " << i;
    }
    expectLine(poly.edges[0], 0, 1, 0);
    expectLine(poly.edges[1], -1, 0, 1);
    expectLine(poly.edges[2], 0, -1, 1);
    expectLine(poly.edges[3], 1, 0, 0);

    // Set again with fewer corners: the last edge closes on the new corner 0.
    const tri2d::vertex* triangle[3] = {&square[0], &square[1], &square[3]};
    poly.setCorners(triangle, 3);
    ASSERT_EQ(poly.count, 3);
    EXPECT_EQ(poly.corners[2], &square[3]);
    expectLine(poly.edges[0], 0, 1, 0);
    expectLine(poly.edges[1], -1, -1, 1);
    expectLine(poly.edges[2], 1, 0, 0);
}

TEST(convexPoly, EdgesOfAHexagonArePositiveInside) {
    // A regular-ish hexagon with integer corners, counter-clockwise.
    const tri2d::vertex hexagon[6] = {{2, 0, 0, 0}, {4, 1, 0, 0}, {4, 3, 0, 0},
                                      {2, 4, 0, 0}, {0, 3, 0, 0}, {0, 1, 0, 0}};
    const tri2d::vertex* corners[6];
    for (int i = 0; i < 6; ++i) {
        corners[i] = &hexagon[i];
    }
    tri2d::convexPoly poly;
    poly.setCorners(corners, 6);
    ASSERT_EQ(poly.count, 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("edge " + std::to_string(i));
        const tri2d::vertex& from = hexagon[i];
        const tri2d::vertex& to = hexagon[(i + 1) % 6];
        EXPECT_EQ(poly.edges[i].valueAt(from), 0);
        EXPECT_EQ(poly.edges[i].valueAt(to), 0);
        EXPECT_GT(poly.edges[i].valueAt(point2{2, 2}), 0);
        // Every other corner lies on the inside.
        for (int j = 0; j < 6; ++j) {
            if (j != i && j != (i + 1) % 6) {
                EXPECT_GT(poly.edges[i].valueAt(hexagon[j]), 0) << "corner " << j;
            }
        }
    }
}
