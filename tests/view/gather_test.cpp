/*
 * Checks how a view turns its visible triangles into one colour, and the window and hull clipping
 * beneath that. A bench puts triangles straight into the view's visible list; gather cuts each to
 * the window, has the body's shader colour the piece and adds that colour times the piece's area
 * to opaque black. The shader records the pieces it is handed, so a test can look at corners and
 * weights as well as the sum. Where a gather test has a window, it is added before the triangles.
 * The later tests call the clip and hull steps directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "tests/oracles/union_area.h"
#include "tests/support/pipeline_fixture.h"
#include "visibility/records.h"

namespace {

using pipeline::bareView;

// The area of a clipped piece is rounded in its crossing points only.
constexpr double kAreaTolerance = 1e-12;

// Records every piece it shades and gives a fixed colour.
class recordingShader final : public shader {
  public:
    explicit recordingShader(fcolor c) : color(c) {}
    fcolor shade(const body&, viewer::view&, const hull& piece) const override {
        // The hull is copied, so it can still be read after gather returns; shade is const, hence
        // the mutable list.
        pieces.push_back(piece);
        return color;
    }
    fcolor color;
    mutable std::vector<hull> pieces;
};

// A view with a recording shader's body and visible triangles appended as the add sink would.
struct gatherBench {
    bareView bv;
    std::shared_ptr<recordingShader> shade;
    polygon painted;

    // Members are built in declaration order, so shade exists by the time painted takes it.
    explicit gatherBench(fcolor c = {1, 1, 1, 1})
        : shade(std::make_shared<recordingShader>(c)),
          painted(false, shade, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}) {}

    // The list takes over the triangle, which keeps a pointer to painted, so the bench must stay
    // in place while its triangles are in use. Nothing is rejected here: a triangle outside the
    // window still reaches gather.
    void add(point2 a, point2 b, point2 c) {
        auto t = bv.triangle(a, b, c);
        t->body = &painted;
        bv.view.visible.triangles.append(t.release());
    }
};

std::string hullText(const hull& h) {
    std::string text;
    for (int i = 0; i < h.count; ++i) {
        text += (i > 0 ? " (" : "(") + std::to_string(h.corners[i].x) + "," + std::to_string(h.corners[i].y) +
                ")";
    }
    return text;
}

// The same hull up to where its cycle starts.
bool sameCycle(const hull& h, const std::vector<point2>& expected) {
    // Tries each rotation but no reversal: A B C matches B C A and not A C B, so the winding is
    // checked too. An empty expected list gives false, even for an empty hull.
    const int n = static_cast<int>(expected.size());
    if (h.count != n) {
        return false;
    }
    for (int start = 0; start < n; ++start) {
        bool all = true;
        for (int i = 0; i < n && all; ++i) {
            all = h.corners[(start + i) % n] == expected[i];
        }
        if (all) {
            return true;
        }
    }
    return false;
}

TEST(gather, EmptyVisibleSetGivesOpaqueBlack) {
    gatherBench g;
    g.bv.addWindow(0, 0, 1, 1);
    fcolor c = g.bv.view.gather();
    EXPECT_EQ(c, (fcolor{0, 0, 0, 1}));
}

TEST(gather, WindowCoveredByOneTriangleWeighsTheWindow) {
    gatherBench g({0.5f, 0.25f, 2.0f, 1.0f});
    g.bv.addWindow(2, 3, 4, 4); // area 2
    g.add({-10, -10}, {20, -10}, {0, 20});
    fcolor c = g.bv.view.gather();
    // The window is 2 by 1, so each channel is doubled; alpha starts at 1 and becomes 1 + 2 * 1 =
    // 3.
    EXPECT_EQ(c, (fcolor{1.0f, 0.5f, 4.0f, 3.0f}));
    ASSERT_EQ(g.shade->pieces.size(), 1u);
    // The piece is the window polygon itself, its corners in edge order.
    const hull& h = g.shade->pieces[0];
    ASSERT_EQ(h.count, 4);
    // These are the start points of the top, left, bottom and right edges.
    EXPECT_EQ(h.corners[0], (point2{4, 4}));
    EXPECT_EQ(h.corners[1], (point2{2, 4}));
    EXPECT_EQ(h.corners[2], (point2{2, 3}));
    EXPECT_EQ(h.corners[3], (point2{4, 3}));
}

// A mote of 5e-23 that a split left 2.5e-8 inside the window's top edge, its outcodes naming that
// edge: every window corner lies within the tolerance of its tiny edges, yet it weighs its own area, not
// the window's.
TEST(gather, AMoteNearAnEdgeWeighsItsOwnArea) {
    gatherBench g;
    g.bv.addWindow(0, 0, 1, 1);
    const double y = 1 - 2.5e-8;
    auto t = g.bv.triangle({0.5, y}, {0.5 + 1e-11, y}, {0.5, y + 1e-11});
    t->body = &g.painted;
    t->outcodeOr = 1u << 0; // as a crossing of the top edge leaves it
    g.bv.view.visible.triangles.append(t.release());
    const fcolor c = g.bv.view.gather();
    ASSERT_EQ(g.shade->pieces.size(), 1u);
    // The bound lies far from both outcomes: the mote's area is 0.5 * 1e-11 * 1e-11 = 5e-23, the
    // window's is 1.
    EXPECT_LT(g.shade->pieces[0].weight, 1e-20);
    EXPECT_LT(c.r, 1e-20);
}

TEST(gather, PixelWorkedExampleRepeatsTheWindowCorner) {
    gatherBench g;
    g.bv.addWindow(0, 0, 1, 1);
    g.add({0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5});
    fcolor c = g.bv.view.gather();
    EXPECT_EQ(c.r, 0.25f);
    ASSERT_EQ(g.shade->pieces.size(), 1u);
    const hull& h = g.shade->pieces[0];
    // The long side lies on x + y = 2 and meets the window at (1, 1). Cutting at the top edge puts
    // a corner there, and cutting at the right edge finds the same point again as a crossing. The
    // repeat adds no area, so the weight is still 0.5 * 0.5.
    EXPECT_TRUE(sameCycle(h, {{0.5, 0.5}, {1, 0.5}, {1, 1}, {1, 1}, {0.5, 1}})) << hullText(h);
    EXPECT_EQ(h.weight, 0.25);
}

TEST(gather, WeighsEachTriangleOnItsOwn) {
    gatherBench g;
    g.bv.addWindow(0, 0, 1, 1);
    g.add({0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}); // wholly inside: weighed with its own corners
    g.add({0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5});       // crossing two edges
    g.add({2, 2}, {3, 2}, {2, 3});                   // outside: contributes nothing
    fcolor c = g.bv.view.gather();
    // The areas 0.125 and 0.25 are exact in binary, so the sums can be compared with ==.
    EXPECT_EQ(c.r, 0.125f + 0.25f);
    EXPECT_EQ(c.a, 1 + 0.125f + 0.25f);
    ASSERT_EQ(g.shade->pieces.size(), 2u);
    EXPECT_TRUE(sameCycle(g.shade->pieces[0], {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}}))
        << hullText(g.shade->pieces[0]);
}

TEST(gather, LightViewWeighsWholeTriangles) {
    gatherBench g;
    g.add({5, 5}, {7, 5}, {5, 6});
    g.add({-5, -5}, {-4, -5}, {-5, -4});
    fcolor c = g.bv.view.gather();
    // With no edges added nothing is cut: the areas are 2 * 1 / 2 = 1 and 1 * 1 / 2 = 0.5.
    EXPECT_EQ(c.r, 1.5f);
    ASSERT_EQ(g.shade->pieces.size(), 2u);
    EXPECT_TRUE(sameCycle(g.shade->pieces[0], {{5, 5}, {7, 5}, {5, 6}})) << hullText(g.shade->pieces[0]);
}

// Triangles crossing the window's edges in every way weigh the area of their part inside the window.
TEST(gather, CrossingTrianglesWeighTheirPartInsideTheWindow) {
    // The fifth triangle is flat up to rounding: its sides (5, -0.1) and (2.5, -0.05) are
    // parallel, so its area is about 0.
    const std::vector<std::vector<point2>> triangles = {
        {{-0.5, 0.5}, {0.5, -0.5}, {0.5, 0.5}}, {{0.5, 0.5}, {2, 0.25}, {0.75, 2}},
        {{-1, -1}, {2, 0.5}, {0.5, 0.6}},       {{0.1, -3}, {0.9, -3}, {0.5, 3}},
        {{-2, 0.5}, {3, 0.4}, {0.5, 0.45}},     {{1, 1}, {0, 2}, {-1, 0}},
        {{0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}},   {{-0.25, 1.25}, {0.3, -2}, {1.7, 0.9}},
    };
    const std::vector<point2> window = {{0.25, 0.25}, {1.25, 0.25}, {1.25, 1.25}, {0.25, 1.25}};
    for (const auto& t : triangles) {
        gatherBench g;
        g.bv.addWindow(0.25, 0.25, 1.25, 1.25);
        g.add(t[0], t[1], t[2]);
        SCOPED_TRACE(pipeline::cornerText(*g.bv.view.visible.triangles[0]));
        g.bv.view.gather();
        double expected = unionArea::areaOf(unionArea::clipToConvex(t, window));
        // A triangle that leaves no piece counts as area 0, which the clipped reference area must
        // then match within the tolerance.
        double got = g.shade->pieces.empty() ? 0 : g.shade->pieces[0].weight;
        EXPECT_NEAR(got, expected, kAreaTolerance);
    }
}

TEST(viewerClip, CoversClipNeedsEveryWindowCornerInside) {
    bareView bv;
    // The triangles are made before the window, so they can hold nothing about it: coversClip has
    // to compare their edges with the window's corners as they are at the call.
    auto big = bv.triangle(point2{-5, -5}, point2{5, -5}, point2{0, 5});
    auto small = bv.triangle(point2{0.25, 0.25}, point2{0.75, 0.25}, point2{0.25, 0.75});
    auto touching = bv.triangle(point2{0, 0}, point2{2, 0}, point2{0, 2}); // corner (1,1) on its edge
    EXPECT_TRUE(bv.view.clip.coversClip(*small)) << "true with no edges";
    bv.addWindow(0, 0, 1, 1);
    EXPECT_TRUE(bv.view.clip.coversClip(*big));
    EXPECT_FALSE(bv.view.clip.coversClip(*small));
    EXPECT_TRUE(bv.view.clip.coversClip(*touching));
}

TEST(viewerClip, ClipCornersToHullAppendsTheWindowCorners) {
    bareView bv;
    bv.addWindow(0, 0, 1, 1);
    hull h;
    // This first point shows that the window corners go after what the hull already holds; a
    // caller wanting the window alone must start with an empty hull.
    h.append({7, 8});
    bv.view.clip.clipCornersToHull(h);
    ASSERT_EQ(h.count, 5);
    EXPECT_EQ(h.corners[0], (point2{7, 8}));
    EXPECT_EQ(h.corners[1], (point2{1, 1}));
    EXPECT_EQ(h.corners[2], (point2{0, 1}));
    EXPECT_EQ(h.corners[3], (point2{0, 0}));
    EXPECT_EQ(h.corners[4], (point2{1, 0}));
}

TEST(viewerClip, ClipHullReportsWhetherAnAreaRemains) {
    bareView bv;
    bv.addWindow(0, 0, 1, 1);
    hull inside;
    for (point2 p : {point2{0.5, 0.5}, point2{1.5, 0.5}, point2{0.5, 1.5}}) {
        inside.append(p);
    }
    // The hull is cut in place. Five points remain of three, (1, 1) being stored twice as in the
    // pixel example above.
    EXPECT_TRUE(bv.view.clip.clipHull(inside));
    EXPECT_EQ(inside.count, 5);
    hull outside;
    for (point2 p : {point2{2, 2}, point2{3, 2}, point2{2, 3}}) {
        outside.append(p);
    }
    EXPECT_FALSE(bv.view.clip.clipHull(outside));
}

struct clipLineCase {
    const char* name;
    std::vector<point2> before;
    line2d line;
    std::vector<point2> after; // exactly, in storage order
};

TEST(hull, ClipToLineStoresThePieceInPlace) {
    // A point is kept where the line's value a*x + b*y + c is zero or more: at (0.5, 1.5) this one
    // gives -0.5, so that point is cut off.
    const line2d below1 = {0, -1, 1};  // 1 - y: the edge (1,1) -> (0,1)
    const line2d leftOf1 = {-1, 0, 1}; // 1 - x: the edge (1,0) -> (1,1)
    // The names tell where the kept points sit in the array. In the first case 1 - x is -0.5, 0.5,
    // 0.5: the crossing (1, 0.75) takes the place of point 0 and (1, 0.25) goes at the end. In the
    // third, the kept points are 3, 0 and 1, so (1, 0.5) replaces point 2 and the other crossing,
    // (1, 1), is inserted before the old last point.
    const std::vector<clipLineCase> cases = {
        {"inside run within the array",
         {{1.5, 0.5}, {0.5, 1}, {0.5, 0}},
         leftOf1,
         {{1, 0.75}, {0.5, 1}, {0.5, 0}, {1, 0.25}}},
        {"inside run after the last point, from index 0",
         {{0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}},
         below1,
         {{0.5, 0.5}, {1.5, 0.5}, {1, 1}, {0.5, 1}}},
        {"inside run passing the end",
         {{0.5, 1}, {0.5, 0.5}, {1.5, 0.5}, {1, 1}},
         leftOf1,
         {{0.5, 1}, {0.5, 0.5}, {1, 0.5}, {1, 1}, {1, 1}}},
        {"all inside, a point on the line", {{0, 0}, {1, 0}, {0, 1}}, leftOf1, {{0, 0}, {1, 0}, {0, 1}}},
        {"all outside", {{2, 2}, {3, 2}, {2, 3}}, leftOf1, {}},
        {"empty hull", {}, leftOf1, {}},
    };
    for (const clipLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        hull h;
        for (point2 p : c.before) {
            h.append(p);
        }
        h.clipToLine(c.line);
        ASSERT_EQ(h.count, static_cast<int>(c.after.size())) << hullText(h);
        for (int i = 0; i < h.count; ++i) {
            EXPECT_EQ(h.corners[i], c.after[i]) << "point " << i << ": " << hullText(h);
        }
    }
}

// This is the plain mean, (0 + 4 + 4 + 0) / 4 = 2 and (0 + 0 + 4 + 8) / 4 = 3, not the centre of
// the area, whose x would be 16/9.
TEST(hull, VertexAverageIsTheMeanOfTheCorners) {
    hull h;
    for (point2 p : {point2{0, 0}, point2{4, 0}, point2{4, 4}, point2{0, 8}}) {
        h.append(p);
    }
    EXPECT_EQ(h.vertexAverage(), (point2{2, 3}));
}

} // namespace
