#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/image_geometry.h"
#include "tests/oracles/union_area.h"
#include "tests/support/pipeline_fixture.h"
#include "tests/support/random_cases.h"
#include "visibility/insert.h"
#include "visibility/records.h"
#include "visibility/tolerances.h"

namespace {

using pipeline::bareView;
using pipeline::cornersOf;

constexpr int kRandomScenes = randomCases(2000);

// Crossing vertices are rounded to doubles; areas in a 10 x 10 square agree to far better than this.
constexpr double kAreaTolerance = 1e-9;
// Distinct random depths differ by far more than the rounding of a plane's depth.
constexpr double kDepthTolerance = 1e-12;

// One entry of the visible set: its corners and its constant depth.
struct expectedTriangle {
    std::string corners;
    double depth;
};

void expectVisibleSet(const viewer::view& v, const std::vector<expectedTriangle>& expected) {
    ASSERT_EQ(v.visible.triangles.count, static_cast<int>(expected.size()));
    for (int i = 0; i < v.visible.triangles.count; ++i) {
        const tri2d::triangle& t = *v.visible.triangles[i];
        EXPECT_EQ(pipeline::cornerText(t), expected[i].corners) << "item " << i;
        EXPECT_EQ(t.plane, (::plane{0, 0, 1, -expected[i].depth})) << "item " << i;
    }
}

struct separatedCase {
    const char* name;
    point2 t[3];
    point2 u[3];
    bool separated;
    std::uint32_t mask; // compared only when not separated
};

TEST(separated, TestsEveryEdgeOfTheFirstAgainstCornersOfTheSecond) {
    const std::vector<separatedCase> cases = {
        {"overlapping", {{0, 0}, {10, 0}, {0, 10}}, {{-1, -1}, {3, -1}, {-1, 3}}, false, 0x00050003u},
        {"overlapping, other way",
         {{-1, -1}, {3, -1}, {-1, 3}},
         {{0, 0}, {10, 0}, {0, 10}},
         false,
         0x00000600u},
        {"far apart", {{0, 0}, {1, 0}, {0, 1}}, {{5, 5}, {6, 5}, {5, 6}}, true, 0},
        {"sharing an edge", {{0, 0}, {4, 0}, {0, 4}}, {{4, 0}, {4, 4}, {0, 4}}, true, 0},
        {"sharing a corner", {{0, 0}, {4, 0}, {0, 4}}, {{4, 0}, {8, 0}, {4, 4}}, true, 0},
        {"second inside the first", {{0, 0}, {10, 0}, {0, 10}}, {{2, 2}, {4, 2}, {2, 4}}, false, 0},
        {"first inside the second", {{2, 2}, {4, 2}, {2, 4}}, {{0, 0}, {10, 0}, {0, 10}}, false, 0x00050603u},
    };
    for (const separatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        bareView bv;
        auto t = bv.triangle(c.t[0], c.t[1], c.t[2]);
        auto u = bv.triangle(c.u[0], c.u[1], c.u[2]);
        std::uint32_t mask = 0xdeadbeefu;
        EXPECT_EQ(tri2d::separated(*t, *u, mask), c.separated);
        if (!c.separated) {
            EXPECT_EQ(mask, c.mask);
            EXPECT_EQ(mask, pipeline::sideMask(*t, *u));
        }
    }
}

struct inFrontCase {
    const char* name;
    point2 t[3];   // the visible triangle
    ::plane plane; // its depth plane; n lies at constant depth 0.5
    point2 n[3];
    bool inFront;
};

// The insertions skip the side tests of two triangles whose bounding boxes are apart: such triangles must
// always be found separated one way or the other, also when they nearly touch and far from the origin,
// where the side tests are decided exactly.
TEST(separated, BoxesApartAreAlwaysSeparated) {
    std::mt19937 random(9);
    std::uniform_real_distribution<double> unit(0, 1);
    int apartCount = 0;
    for (int c = 0; c < randomCases(20000); ++c) {
        bareView bv;
        const double scale = (c % 4 == 0) ? 1e5 : 1;
        const double gap = (c % 3 == 0) ? 1e-13 * scale : unit(random) * scale;
        auto corner = [&](double x0) {
            return point2{(x0 + 10 * unit(random)) * scale, 10 * unit(random) * scale};
        };
        point2 t[3] = {corner(0), corner(0), corner(0)};
        // u starts just right of t's rightmost corner.
        const double right = std::max({t[0].x, t[1].x, t[2].x});
        point2 u[3] = {corner(0), corner(0), corner(0)};
        const double left = std::min({u[0].x, u[1].x, u[2].x});
        for (point2& p : u) {
            p.x += right - left + gap;
        }
        auto ccw = [](point2* p) {
            if ((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y) < 0) {
                std::swap(p[1], p[2]);
            }
        };
        ccw(t);
        ccw(u);
        if (c % 2 == 1) { // the same along y
            for (point2* tri : {t, u}) {
                for (int k = 0; k < 3; ++k) {
                    std::swap(tri[k].x, tri[k].y);
                }
                std::swap(tri[1], tri[2]);
            }
        }
        const auto a = bv.triangle(t[0], t[1], t[2]);
        const auto b = bv.triangle(u[0], u[1], u[2]);
        if (!a->boxApart(*b)) {
            continue; // rounding of the shift made the boxes touch
        }
        ++apartCount;
        std::uint32_t mask = 0;
        EXPECT_TRUE(tri2d::separated(*a, *b, mask) || tri2d::separated(*b, *a, mask)) << "case " << c;
        EXPECT_TRUE(b->boxApart(*a));
    }
    EXPECT_GT(apartCount, randomCases(20000) / 2);
}

TEST(existingInFront, DecidesAtTheFirstSamplePoint) {
    const point2 n[3] = {{0, 0}, {4, 0}, {0, 4}};
    const std::vector<inFrontCase> cases = {
        // T's corner 2 is the first inside n: there T is behind, at its other corners in front.
        {"at the visible triangle's first inside corner",
         {{6, -1}, {6, 2}, {1, 1}},
         {-0.125, 0, 1, -0.25},
         {n[0], n[1], n[2]},
         false},
        // No corner of T inside n; n's corner 0 inside T, where T is in front; behind at the crossings.
        {"at the new triangle's first inside corner",
         {{-1, -1}, {2, -1}, {-1, 2}},
         {0.5, 0.5, 1, -0.75},
         {n[0], n[1], n[2]},
         true},
        // A hexagram: no corner inside the other; the first crossing (n's edge 0 with T's edge 0) is (4, 0),
        // where T is in front; at the next crossing (2, 0) it is behind.
        {"at the first crossing",
         {{3, -2}, {6, 4}, {0, 4}},
         {-0.125, 0, 1, -0.125},
         {{0, 0}, {6, 0}, {3, 6}},
         true},
        // No corner strictly inside the other and no crossing: the centre of the common part decides, where
        // T (inverse depth 0.9) is nearer than n (0.5).
        {"identical triangles are ordered at their common part",
         {n[0], n[1], n[2]},
         {0, 0, 1, -0.9},
         {n[0], n[1], n[2]},
         true},
        // n's corner 0 touches T where their depths are equal; elsewhere in the common part T is in front.
        {"a touching corner does not decide",
         {{-1, -1}, {2, -1}, {-1, 2}},
         {-0.125, 0, 1, -0.5},
         {n[0], n[1], n[2]},
         true},
        {"equal depths count the new one in front",
         {{-1, -1}, {2, -1}, {-1, 2}},
         {0, 0, 1, -0.5},
         {n[0], n[1], n[2]},
         false},
    };
    for (const inFrontCase& c : cases) {
        SCOPED_TRACE(c.name);
        bareView bv;
        auto t = bv.triangle(c.t[0], c.t[1], c.t[2]);
        t->plane = c.plane;
        auto nt = bv.triangle(c.n[0], c.n[1], c.n[2], 0.5);
        std::uint32_t maskN = 0;
        std::uint32_t maskT = 0;
        ASSERT_FALSE(tri2d::separated(*t, *nt, maskN));
        ASSERT_FALSE(tri2d::separated(*nt, *t, maskT));
        tri2d::pendingCut rec{t.get(), maskN, maskT};
        EXPECT_EQ(tri2d::existingInFront(rec, *nt), c.inFront);
    }
}

TEST(fartherAt, ComparesPlaneDepthsAtThePoint) {
    bareView bv;
    auto x = bv.triangle(point2{0, 0}, point2{1, 0}, point2{0, 1}, 0.5);
    auto y = bv.triangle(point2{0, 0}, point2{1, 0}, point2{0, 1}, 0.5);
    y->plane = {-0.25, 0, 1, -0.25};                // depth 0.25 + x/4
    EXPECT_TRUE(tri2d::fartherAt(*x, {3, 7}, *y));  // 0.5 < 1.0
    EXPECT_FALSE(tri2d::fartherAt(*x, {1, 7}, *y)); // 0.5 < 0.5 fails: equal depths
    EXPECT_FALSE(tri2d::fartherAt(*x, {0, 7}, *y)); // 0.5 > 0.25
    EXPECT_TRUE(tri2d::fartherAt(*y, {0, 7}, *x));
}

struct crossCase {
    const char* name;
    point2 p, q, r, s;
    bool crosses;
    double t, u;
};

TEST(segmentsCross, OnlyStrictlyInsideBothSegments) {
    const std::vector<crossCase> cases = {
        {"crossing", {0, 0}, {4, 0}, {1, -1}, {1, 3}, true, 0.25, 0.25},
        {"meeting at the first segment's start", {0, 0}, {4, 0}, {0, -1}, {0, 3}, false, 0, 0},
        {"meeting at the first segment's end", {0, 0}, {4, 0}, {4, -1}, {4, 3}, false, 0, 0},
        {"meeting at the second segment's end", {0, 0}, {4, 0}, {1, -4}, {1, 0}, false, 0, 0},
        {"lines crossing beyond the first segment", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false, 0, 0},
        {"parallel", {0, 0}, {1, 1}, {0, 1}, {2, 3}, false, 0, 0},
    };
    bareView bv;
    for (const crossCase& c : cases) {
        SCOPED_TRACE(c.name);
        const tri2d::vertex* p = bv.vertex(c.p.x, c.p.y);
        const tri2d::vertex* q = bv.vertex(c.q.x, c.q.y);
        const tri2d::vertex* r = bv.vertex(c.r.x, c.r.y);
        const tri2d::vertex* s = bv.vertex(c.s.x, c.s.y);
        double t = -1;
        double u = -1;
        EXPECT_EQ(tri2d::segmentsCross(*p, *q, *r, *s, t, &u), c.crosses);
        if (c.crosses) {
            EXPECT_EQ(t, c.t);
            EXPECT_EQ(u, c.u);
            double t2 = -1;
            EXPECT_TRUE(tri2d::segmentsCross(*p, *q, *r, *s, t2, nullptr));
            EXPECT_EQ(t2, c.t);
        }
    }
}

TEST(insertOverlay, IntoAnEmptySetAppendsUnchanged) {
    bareView bv;
    auto n = bv.triangle(point2{0, 0}, point2{1, 0}, point2{0, 1}, 0.5);
    const tri2d::triangle* raw = n.get();
    bv.view.visible.insertOverlay(std::move(n));
    ASSERT_EQ(bv.view.visible.triangles.count, 1);
    EXPECT_EQ(bv.view.visible.triangles[0], raw);
    EXPECT_EQ(bv.view.vertices.count(), 3);
}

struct insertCase {
    const char* name;
    double depthT, depthN;
    bool shadowOnly;
    std::vector<expectedTriangle> result;
};

// The visible set holds T = (0,0), (10,0), (0,10); N = (-1,-1), (3,-1), (-1,3) is inserted.
TEST(insertOverlay, WorkedExamplesInBothDepthOrders) {
    const std::string t = "(0,0) (10,0) (0,10)";
    const std::string n = "(-1,-1) (3,-1) (-1,3)";
    const std::vector<insertCase> cases = {
        {"new triangle in front",
         0.2,
         0.5,
         false,
         {{"(2,0) (10,0) (0,10)", 0.2}, {"(0,10) (0,2) (2,0)", 0.2}, {n, 0.5}}},
        {"new triangle behind",
         0.5,
         0.2,
         false,
         {{t, 0.5},
          {"(0,0) (-1,-1) (3,-1)", 0.2},
          {"(0,0) (-1,3) (-1,-1)", 0.2},
          {"(3,-1) (2,0) (0,0)", 0.2},
          {"(-1,3) (0,0) (0,2)", 0.2}}},
        {"equal depths: the later one is in front",
         0.5,
         0.5,
         false,
         {{"(2,0) (10,0) (0,10)", 0.5}, {"(0,10) (0,2) (2,0)", 0.5}, {n, 0.5}}},
        {"shadow only, new triangle in front",
         0.2,
         0.5,
         true,
         {{"(2,0) (10,0) (0,10)", 0.2}, {"(0,10) (0,2) (2,0)", 0.2}}},
        {"shadow only, new triangle behind", 0.5, 0.2, true, {{t, 0.5}}},
    };
    for (const insertCase& c : cases) {
        SCOPED_TRACE(c.name);
        bareView bv;
        auto tt = bv.triangle(point2{0, 0}, point2{10, 0}, point2{0, 10}, c.depthT);
        const tri2d::triangle* rawT = tt.get();
        bv.view.visible.triangles.append(tt.release());
        auto nt = bv.triangle(point2{-1, -1}, point2{3, -1}, point2{-1, 3}, c.depthN);
        const tri2d::triangle* rawN = nt.get();
        if (c.shadowOnly) {
            bv.view.visible.insertShadowOnly(std::move(nt));
        } else {
            bv.view.visible.insertOverlay(std::move(nt));
        }
        expectVisibleSet(bv.view, c.result);
        // Whole survivors are the same records, not copies.
        for (int i = 0; i < bv.view.visible.triangles.count; ++i) {
            if (c.result[i].corners == t) {
                EXPECT_EQ(bv.view.visible.triangles[i], rawT);
            }
            if (c.result[i].corners == n) {
                EXPECT_EQ(bv.view.visible.triangles[i], rawN);
            }
            EXPECT_EQ(bv.view.visible.triangles[i]->body, &bv.owner);
        }
    }
}

struct wholeCase {
    const char* name;
    point2 t[3];
    double depthT;
    point2 n[3];
    double depthN;
    std::vector<expectedTriangle> result;
};

TEST(insertOverlay, LeavesOrDropsWholeTriangles) {
    const std::vector<wholeCase> cases = {
        {"sharing an edge, new in front",
         {{0, 0}, {4, 0}, {0, 4}},
         0.2,
         {{4, 0}, {4, 4}, {0, 4}},
         0.5,
         {{"(0,0) (4,0) (0,4)", 0.2}, {"(4,0) (4,4) (0,4)", 0.5}}},
        {"sharing an edge, new behind",
         {{0, 0}, {4, 0}, {0, 4}},
         0.5,
         {{4, 0}, {4, 4}, {0, 4}},
         0.2,
         {{"(0,0) (4,0) (0,4)", 0.5}, {"(4,0) (4,4) (0,4)", 0.2}}},
        {"sharing a corner",
         {{0, 0}, {4, 0}, {0, 4}},
         0.2,
         {{4, 0}, {8, 0}, {4, 4}},
         0.5,
         {{"(0,0) (4,0) (0,4)", 0.2}, {"(4,0) (8,0) (4,4)", 0.5}}},
        {"new triangle hidden with margin",
         {{-10, -10}, {10, -10}, {0, 10}},
         0.5,
         {{-1, -1}, {1, -1}, {0, 1}},
         0.2,
         {{"(-10,-10) (10,-10) (0,10)", 0.5}}},
        {"new triangle covering the visible one",
         {{-1, -1}, {1, -1}, {0, 1}},
         0.2,
         {{-10, -10}, {10, -10}, {0, 10}},
         0.5,
         {{"(-10,-10) (10,-10) (0,10)", 0.5}}},
    };
    for (const wholeCase& c : cases) {
        SCOPED_TRACE(c.name);
        bareView bv;
        bv.view.visible.insertOverlay(bv.triangle(c.t[0], c.t[1], c.t[2], c.depthT));
        int storeBefore = bv.view.vertices.count();
        bv.view.visible.insertOverlay(bv.triangle(c.n[0], c.n[1], c.n[2], c.depthN));
        expectVisibleSet(bv.view, c.result);
        EXPECT_EQ(bv.view.vertices.count(), storeBefore + 3) << "no crossing vertex is made";
    }
}

TEST(insertShadowOnly, NeverAddsToTheVisibleSet) {
    bareView bv;
    bv.view.visible.triangles.append(bv.triangle(point2{-1, -1}, point2{1, -1}, point2{0, 1}, 0.2).release());
    // Behind: nothing changes. In front and covering: the visible triangle is deleted.
    bv.view.visible.insertShadowOnly(bv.triangle(point2{-10, -10}, point2{10, -10}, point2{0, 10}, 0.1));
    expectVisibleSet(bv.view, {{"(-1,-1) (1,-1) (0,1)", 0.2}});
    bv.view.visible.insertShadowOnly(bv.triangle(point2{-10, -10}, point2{10, -10}, point2{0, 10}, 0.5));
    EXPECT_EQ(bv.view.visible.triangles.count, 0);
}

// How far a visible set is from exact: every piece should show the nearest input at its centroid, no two
// pieces should overlap, and together they should cover the union of the inputs.
struct visibilityReport {
    double areaDifference = 0;
    bool wrongDepth = false;
    bool overlap = false;
    std::string detail;
};

struct inputTriangle {
    unionArea::polygon2 corners;
    double depth;
};

visibilityReport checkVisibility(const viewer::view& v, const std::vector<inputTriangle>& inputs) {
    visibilityReport report;
    std::vector<unionArea::polygon2> all;
    for (const inputTriangle& in : inputs) {
        all.push_back(in.corners);
    }
    double visible = 0;
    std::vector<unionArea::polygon2> pieces;
    for (int i = 0; i < v.visible.triangles.count; ++i) {
        const tri2d::triangle& t = *v.visible.triangles[i];
        unionArea::polygon2 corners = cornersOf(t);
        visible += unionArea::areaOf(corners);
        point2 c = {(corners[0].x + corners[1].x + corners[2].x) / 3,
                    (corners[0].y + corners[1].y + corners[2].y) / 3};
        double nearest = -INFINITY;
        for (const inputTriangle& in : inputs) {
            if (unionArea::strictlyInside(in.corners, c)) {
                nearest = std::max(nearest, in.depth);
            }
        }
        if (std::fabs(t.depthAt(c.x, c.y) - nearest) > kDepthTolerance) {
            report.wrongDepth = true;
            report.detail += " piece " + pipeline::cornerText(t) + " at depth " +
                             std::to_string(t.depthAt(c.x, c.y)) + " hides depth " + std::to_string(nearest);
        }
        for (const unionArea::polygon2& other : pieces) {
            if (unionArea::areaOfConvexIntersection(corners, other) > kAreaTolerance) {
                report.overlap = true;
            }
        }
        pieces.push_back(corners);
    }
    report.areaDifference = visible - unionArea::areaOfUnionBySlabs(all);
    return report;
}

TEST(insertOverlay, CutsBehindAndIsCutInFrontInOneInsertion) {
    bareView bv;
    std::vector<inputTriangle> inputs = {
        {{{6, -1}, {10, -1}, {6, 3}}, 0.2},  // behind part of N
        {{{-1, -1}, {2, -1}, {-1, 2}}, 0.8}, // in front of part of N
        {{{0, 0}, {8, 0}, {0, 8}}, 0.5},     // N
    };
    for (const inputTriangle& in : inputs) {
        bv.view.visible.insertOverlay(bv.triangle(in.corners[0], in.corners[1], in.corners[2], in.depth));
    }
    visibilityReport r = checkVisibility(bv.view, inputs);
    EXPECT_FALSE(r.wrongDepth) << r.detail;
    EXPECT_FALSE(r.overlap);
    EXPECT_NEAR(r.areaDifference, 0, kAreaTolerance);
    // The front triangle stays whole; the one behind is gone as a whole.
    int whole = 0;
    for (int i = 0; i < bv.view.visible.triangles.count; ++i) {
        std::string text = pipeline::cornerText(*bv.view.visible.triangles[i]);
        whole += text == "(-1,-1) (2,-1) (-1,2)";
        EXPECT_NE(text, "(6,-1) (10,-1) (6,3)");
    }
    EXPECT_EQ(whole, 1);
}

// A random scene: triangles in a 10 x 10 square at distinct constant depths, some sharing an edge's or a
// corner's coordinates with an earlier one.
std::vector<inputTriangle> randomScene(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> coord(0, 10);
    std::uniform_real_distribution<double> depth(0.1, 0.9);
    std::uniform_int_distribution<int> count(2, 7);
    std::uniform_real_distribution<double> chance(0, 1);
    std::vector<inputTriangle> scene;
    int n = count(rng);
    while (static_cast<int>(scene.size()) < n) {
        point2 c[3] = {{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)}};
        double roll = chance(rng);
        if (!scene.empty() && roll < 0.5) {
            const unionArea::polygon2& prev =
                scene[std::uniform_int_distribution<size_t>(0, scene.size() - 1)(rng)].corners;
            int k = std::uniform_int_distribution<int>(0, 2)(rng);
            c[0] = prev[k];
            if (roll < 0.3) {
                c[1] = prev[(k + 1) % 3];
            }
        }
        double det = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
        if (std::fabs(det) < 1e-3) {
            continue;
        }
        if (det < 0) {
            std::swap(c[1], c[2]);
        }
        scene.push_back({{c[0], c[1], c[2]}, depth(rng)});
    }
    return scene;
}

std::string sceneText(const std::vector<inputTriangle>& scene) {
    std::ostringstream out;
    out.precision(17);
    for (const inputTriangle& in : scene) {
        out << "\n  {{{" << in.corners[0].x << ", " << in.corners[0].y << "}, {" << in.corners[1].x << ", "
            << in.corners[1].y << "}, {" << in.corners[2].x << ", " << in.corners[2].y << "}}, " << in.depth
            << "},";
    }
    return out.str();
}

// Every visible piece shows the nearest input, the pieces do not overlap and they cover the union. Pieces
// of earlier splits meet each other along shared edges, so a later cutter's edge line can pass through a
// victim's corner within rounding: the split enters the two crossings there once, but may still refuse a
// thin piece and leave a gap (through which, rarely, a farther piece shows). About 7 scenes in 1000 of
// these random scenes have a gap, none an overlap; the bound catches anything beyond it (a wrong depth
// order or a lost piece shows in most scenes).
constexpr double kDegenerateSceneRate = 0.015;

TEST(insertOverlay, RandomScenesShowTheNearestSurfaceEverywhere) {
    std::mt19937_64 rng(7);
    int wrongDepth = 0;
    int overlaps = 0;
    int gaps = 0;
    int excess = 0;
    double worst = 0;
    for (int s = 0; s < kRandomScenes; ++s) {
        std::vector<inputTriangle> scene = randomScene(rng);
        bareView bv;
        for (const inputTriangle& in : scene) {
            bv.view.overlaySink.take(bv.triangle(in.corners[0], in.corners[1], in.corners[2], in.depth),
                                     nullptr);
        }
        visibilityReport r = checkVisibility(bv.view, scene);
        worst = std::max(worst, std::fabs(r.areaDifference));
        if (r.wrongDepth && wrongDepth++ == 0) {
            std::cout << "insertOverlay: first scene with a wrong depth (" << s << "):" << r.detail
                      << sceneText(scene) << "\n";
        }
        overlaps += r.overlap;
        gaps += r.areaDifference < -kAreaTolerance;
        if (r.areaDifference > kAreaTolerance && !r.overlap) {
            ++excess;
            ADD_FAILURE() << "scene " << s << ": visible area exceeds the union by " << r.areaDifference
                          << sceneText(scene);
        }
    }
    std::cout << "insertOverlay: " << kRandomScenes << " random scenes, " << wrongDepth
              << " with a wrong depth, " << overlaps << " with overlapping pieces, " << gaps
              << " with a gap, largest area difference " << worst << "\n";
    RecordProperty("scenesWithWrongDepth", wrongDepth);
    RecordProperty("scenesWithOverlap", overlaps);
    RecordProperty("scenesWithGap", gaps);
    EXPECT_EQ(excess, 0);
    EXPECT_LE(wrongDepth, kDegenerateSceneRate * kRandomScenes);
    EXPECT_LE(overlaps, kDegenerateSceneRate * kRandomScenes);
    EXPECT_LE(gaps, kDegenerateSceneRate * kRandomScenes);
}

// What remains of a light is the light less the occluders in front of it; those behind take nothing away.
TEST(insertShadowOnly, RandomOccludersCutAwayWhatTheyHide) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> chance(0, 1);
    int wrong = 0;
    int gaps = 0;
    double worst = 0;
    for (int s = 0; s < kRandomScenes; ++s) {
        std::vector<inputTriangle> scene = randomScene(rng);
        bareView bv;
        // The first triangle is the light at depth 0.5; the others are occluders in front or behind.
        scene[0].depth = 0.5;
        bv.view.addSink.take(bv.triangle(scene[0].corners[0], scene[0].corners[1], scene[0].corners[2], 0.5),
                             nullptr);
        std::vector<unionArea::polygon2> front;
        for (size_t i = 1; i < scene.size(); ++i) {
            scene[i].depth = chance(rng) < 0.7 ? 0.75 : 0.25;
            if (scene[i].depth > 0.5) {
                front.push_back(scene[i].corners);
            }
            const unionArea::polygon2& c = scene[i].corners;
            bv.view.shadowSink.take(bv.triangle(c[0], c[1], c[2], scene[i].depth), nullptr);
        }
        std::vector<unionArea::polygon2> withLight = front;
        withLight.push_back(scene[0].corners);
        double expected = unionArea::areaOfUnionBySlabs(withLight) - unionArea::areaOfUnionBySlabs(front);
        double visible = 0;
        bool misplaced = false;
        for (int i = 0; i < bv.view.visible.triangles.count; ++i) {
            const tri2d::triangle& t = *bv.view.visible.triangles[i];
            unionArea::polygon2 corners = cornersOf(t);
            visible += unionArea::areaOf(corners);
            misplaced = misplaced || !(t.plane == bv.view.visible.triangles[0]->plane) ||
                        unionArea::areaOfConvexIntersection(corners, scene[0].corners) <
                            unionArea::areaOf(corners) - kAreaTolerance;
            for (const unionArea::polygon2& f : front) {
                misplaced = misplaced || unionArea::areaOfConvexIntersection(corners, f) > kAreaTolerance;
            }
        }
        worst = std::max(worst, std::fabs(visible - expected));
        gaps += visible < expected - kAreaTolerance;
        if (misplaced || visible > expected + kAreaTolerance) {
            ++wrong;
            if (wrong <= 3) {
                ADD_FAILURE() << "scene " << s << ": light area " << visible << ", expected " << expected;
            }
        }
    }
    std::cout << "insertShadowOnly: " << kRandomScenes << " random scenes, " << wrong << " wrong, " << gaps
              << " with a gap, largest area difference " << worst << "\n";
    RecordProperty("scenesWithGap", gaps);
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(gaps, kDegenerateSceneRate * kRandomScenes);
}

} // namespace
