#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bodies/image_geometry.h"
#include "tests/oracles/union_area.h"
#include "tests/support/pipeline_fixture.h"
#include "tests/support/random_cases.h"
#include "view/clip.h"
#include "visibility/records.h"

namespace {

using pipeline::bareView;
using pipeline::recordingTriSink;

constexpr int kRandomTriangles = randomCases(3000);

// Projection rounds 1/w to single precision, which moves a projected point radially by up to 2^-24 of its
// distance from the image origin. A corner made on the second plane's line then leaves that line in the
// image by as much, so areas agree to about this times the square of the largest coordinate.
constexpr double kProjectionRounding = 0x1p-24;

// The unit camera's near plane: -z - 0.01 >= 0, so a point is behind it when z > -0.01.
const ::plane kNear = {0, 0, -1, -0.01};

// The point where the segment from o towards p meets the plane, as the clipper computes it.
vec3 meet(const ::plane& pl, const vec3& o, const vec3& p) {
    vec3 d = {p.x - o.x, p.y - o.y, p.z - o.z};
    double t = -(pl.a * o.x + pl.b * o.y + pl.c * o.z + pl.d) / (pl.a * d.x + pl.b * d.y + pl.c * d.z);
    return {t * d.x + o.x, t * d.y + o.y, t * d.z + o.z};
}

struct clipCase {
    const char* name;
    vec3 p[3];
    std::vector<std::string> triangles; // corners of the output: V0..V2 given, W1 and W2 made
    int odd;                            // the odd corner k whose edges are cut, or -1
    bool withWindow;                    // add the window [-1, 1] x [-1, 1]
};

TEST(clip3dTri, CutsAtTheNearPlaneAndKeepsTheWinding) {
    const vec3 a = {0, 0, -1};
    const vec3 b = {1, 0, -1};
    const vec3 c = {0, 1, -1};
    const vec3 behind = {-0.5, -0.5, 0.5};
    const std::vector<clipCase> cases = {
        {"all corners in front", {a, b, c}, {"V0 V1 V2"}, -1, false},
        {"all corners in front, inside a window", {a, b, c}, {"V0 V1 V2"}, -1, true},
        {"all outside one window edge", {{2, 0, -1}, {3, 0, -1}, {2, 1, -1}}, {}, -1, true},
        {"corner 0 behind", {behind, b, c}, {"W1 V1 V2", "W1 V2 W2"}, 0, false},
        {"corner 1 behind", {a, behind, c}, {"W1 V2 V0", "W1 V0 W2"}, 1, false},
        {"corner 2 behind", {a, b, behind}, {"W1 V0 V1", "W1 V1 W2"}, 2, false},
        {"corners 0 and 1 behind", {behind, {1, 0, 0.5}, c}, {"V2 W1 W2"}, 2, false},
        {"corners 1 and 2 behind", {a, {1, 0, 0.5}, {0, 1, 0.5}}, {"V0 W1 W2"}, 0, false},
        {"all corners behind", {{0, 0, 0.5}, {1, 0, 0.5}, {0, 1, 0.5}}, {}, -1, false},
        {"clockwise, corner 0 behind", {behind, c, b}, {"W1 V1 V2", "W1 V2 W2"}, 0, false},
        {"corner on the near plane", {{0, 0, -0.01}, b, c}, {"V0 V1 V2"}, -1, false},
        {"corner 5e-11 behind the near plane", {{0, 0, -0.01 + 5e-11}, b, c}, {"V0 V1 V2"}, -1, false},
        {"corner 2e-10 behind the near plane",
         {{0, 0, -0.01 + 2e-10}, b, c},
         {"W1 V1 V2", "W1 V2 W2"},
         0,
         false},
    };
    for (const clipCase& cs : cases) {
        SCOPED_TRACE(cs.name);
        bareView bv;
        if (cs.withWindow) {
            bv.addWindow(-1, -1, 1, 1);
        }
        recordingTriSink sink;
        const tri2d::vertex* v[3];
        const vec3* p[3] = {&cs.p[0], &cs.p[1], &cs.p[2]};
        std::map<const tri2d::vertex*, std::string> names;
        for (int k = 0; k < 3; ++k) {
            v[k] = bv.view.projectSink.take(cs.p[k]);
            names[v[k]] = "V" + std::to_string(k);
        }
        const double inputArea = pipeline::doubledArea(*v[0], *v[1], *v[2]);
        const int base = bv.view.vertices.count();
        bv.view.clip.clip3dTri(v, p, bv.view.projectSink, sink, bv.owner);

        const int made = bv.view.vertices.count() - base;
        EXPECT_EQ(made, cs.odd < 0 ? 0 : 2);
        if (made == 2) {
            names[&bv.view.vertices[base]] = "W1";
            names[&bv.view.vertices[base + 1]] = "W2";
            // Both new corners start from the odd corner: towards the next corner, then the one after.
            const vec3& o = cs.p[cs.odd];
            const vec3 x1 = meet(kNear, o, cs.p[(cs.odd + 1) % 3]);
            const vec3 x2 = meet(kNear, o, cs.p[(cs.odd + 2) % 3]);
            const vec3 w1 = bv.view.camera.project(x1);
            const vec3 w2 = bv.view.camera.project(x2);
            const tri2d::vertex& got1 = bv.view.vertices[base];
            const tri2d::vertex& got2 = bv.view.vertices[base + 1];
            EXPECT_EQ(got1.x, w1.x);
            EXPECT_EQ(got1.y, w1.y);
            EXPECT_EQ(got1.z, w1.z);
            EXPECT_EQ(got2.x, w2.x);
            EXPECT_EQ(got2.y, w2.y);
            EXPECT_EQ(got2.z, w2.z);
            EXPECT_EQ(got1.outcode & tri2d::kNearPlaneBit, 0u);
            EXPECT_EQ(got2.outcode & tri2d::kNearPlaneBit, 0u);
        }
        std::vector<std::string> got;
        for (const pipeline::recordedTriangle& r : sink.records) {
            got.push_back(pipeline::cornerNames(r.v, names));
            EXPECT_EQ(r.body, &bv.owner);
            EXPECT_EQ(r.source, nullptr);
            // Only the corners in front are ever corners of a finished triangle.
            for (const tri2d::vertex* corner : r.v) {
                EXPECT_EQ(corner->outcode & tri2d::kNearPlaneBit, 0u);
            }
        }
        EXPECT_EQ(got, cs.triangles);
        for (const auto& t : sink.kept) {
            EXPECT_EQ(t->edges[0].a, line2d::through(*t->v[0], *t->v[1]).a);
            EXPECT_EQ(t->edges[1].b, line2d::through(*t->v[1], *t->v[2]).b);
            EXPECT_EQ(t->edges[2].c, line2d::through(*t->v[2], *t->v[0]).c);
            // The winding of every piece is the winding of the input as seen from the eye: counter-clockwise
            // when the input's normal points towards the eye.
            const double area = pipeline::doubledArea(*t->v[0], *t->v[1], *t->v[2]);
            const bool frontFacing =
                dot(cross(cs.p[1] - cs.p[0], cs.p[2] - cs.p[0]), vec3{0, 0, 0} - cs.p[0]) > 0;
            EXPECT_EQ(area > 0, frontFacing) << pipeline::cornerText(*t);
            if (made == 0) {
                EXPECT_EQ(area, inputArea);
            }
        }
    }
}

// A stage that records what it receives.
class recordingClipSink final : public clip3d_sink {
  public:
    void take(const tri2d::vertex* const v[3], const vec3* const p[3]) override {
        calls.push_back({{v[0], v[1], v[2]}, {p[0], p[1], p[2]}, {*p[0], *p[1], *p[2]}});
    }
    struct call {
        const tri2d::vertex* v[3];
        const vec3* p[3];
        vec3 points[3];
    };
    std::vector<call> calls;
};

TEST(clipAgainstPlane, HandsOnWorldPointsWithTheCorners) {
    bareView bv;
    const vec3 pts[3] = {{1, 0, -1}, {0.25, 0.25, 0.5}, {0, 1, -1}}; // corner 1 behind
    const vec3* p[3] = {&pts[0], &pts[1], &pts[2]};
    const tri2d::vertex* v[3] = {bv.view.projectSink.take(pts[0]), bv.view.projectSink.take(pts[1]),
                                 bv.view.projectSink.take(pts[2])};
    recordingClipSink next;
    const int base = bv.view.vertices.count();
    clipAgainstPlane(tri2d::kNearPlaneBit, p, bv.view.clip.planes[0], v, bv.view.projectSink, next);
    ASSERT_EQ(next.calls.size(), 2u);
    const tri2d::vertex* w1 = &bv.view.vertices[base];
    const tri2d::vertex* w2 = &bv.view.vertices[base + 1];
    const vec3 x1 = meet(kNear, pts[1], pts[2]);
    const vec3 x2 = meet(kNear, pts[1], pts[0]);
    // (W1, V2, V0, X1, P2, P0), then (W1, V0, W2, X1, P0, X2).
    const auto& first = next.calls[0];
    EXPECT_EQ(first.v[0], w1);
    EXPECT_EQ(first.v[1], v[2]);
    EXPECT_EQ(first.v[2], v[0]);
    EXPECT_EQ(first.points[0], x1);
    EXPECT_EQ(first.p[1], p[2]);
    EXPECT_EQ(first.p[2], p[0]);
    const auto& second = next.calls[1];
    EXPECT_EQ(second.v[0], w1);
    EXPECT_EQ(second.v[1], v[0]);
    EXPECT_EQ(second.v[2], w2);
    EXPECT_EQ(second.points[0], x1);
    EXPECT_EQ(second.p[1], p[0]);
    EXPECT_EQ(second.points[2], x2);

    // Nothing behind: the triangle goes on unchanged, pointers and all.
    const vec3 front[3] = {{1, 0, -1}, {0, 1, -2}, {0, 0, -1}};
    const vec3* fp[3] = {&front[0], &front[1], &front[2]};
    const tri2d::vertex* fv[3] = {bv.view.projectSink.take(front[0]), bv.view.projectSink.take(front[1]),
                                  bv.view.projectSink.take(front[2])};
    recordingClipSink passed;
    clipAgainstPlane(tri2d::kNearPlaneBit, fp, bv.view.clip.planes[0], fv, bv.view.projectSink, passed);
    ASSERT_EQ(passed.calls.size(), 1u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(passed.calls[0].v[k], fv[k]);
        EXPECT_EQ(passed.calls[0].p[k], fp[k]);
    }
}

// The part of a world triangle inside the clip planes, projected: an independent Sutherland-Hodgman clip.
unionArea::polygon2 projectedInside(const viewer::view& v, const vec3 (&p)[3], const ::plane* planes,
                                    int count) {
    std::vector<vec3> poly(p, p + 3);
    for (int k = 0; k < count; ++k) {
        const ::plane& pl = planes[k];
        std::vector<vec3> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const vec3& a = poly[i];
            const vec3& b = poly[(i + 1) % poly.size()];
            double fa = pl.a * a.x + pl.b * a.y + pl.c * a.z + pl.d;
            double fb = pl.a * b.x + pl.b * b.y + pl.c * b.z + pl.d;
            if (fa >= 0) {
                out.push_back(a);
            }
            if ((fa >= 0) != (fb >= 0)) {
                double s = fa / (fa - fb);
                out.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)});
            }
        }
        poly = out;
    }
    unionArea::polygon2 result;
    for (const vec3& q : poly) {
        vec3 r = v.camera.project(q);
        result.push_back({r.x, r.y});
    }
    return result;
}

// Random triangles around the eye, some crossing the near plane and, with two planes, a second plane too:
// the clipped pieces have the input's winding and together project onto the clipped triangle's projection.
TEST(clip3dTri, RandomTrianglesProjectOntoTheirClippedPart) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> lateral(-1, 1);
    std::uniform_real_distribution<double> depth(-2, 0.5);
    for (int planes = 1; planes <= 2; ++planes) {
        SCOPED_TRACE(planes == 1 ? "near plane" : "near plane and a second plane");
        int cut = 0;
        for (int n = 0; n < kRandomTriangles; ++n) {
            bareView bv;
            if (planes == 2) {
                bv.view.clip.planes[1] = {-1, -0.5, 0, 0.25}; // x + y/2 <= 1/4
                bv.view.clip.planeCount = 2;
            }
            vec3 p[3];
            for (vec3& q : p) {
                q = {lateral(rng), lateral(rng), depth(rng)};
            }
            const vec3* pp[3] = {&p[0], &p[1], &p[2]};
            const tri2d::vertex* v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = bv.view.projectSink.take(p[k]);
            }
            recordingTriSink sink;
            bv.view.clip.clip3dTri(v, pp, bv.view.projectSink, sink, bv.owner);
            const unionArea::polygon2 expected = projectedInside(bv.view, p, bv.view.clip.planes, planes);
            const double expectedArea = unionArea::areaOf(expected);
            // Orientation as seen from the eye: the normal against the direction from the eye to the
            // triangle.
            const vec3 normal = cross(p[1] - p[0], p[2] - p[0]);
            const bool frontFacing = dot(normal, p[0]) < 0;
            double total = 0;
            double extent = 1;
            for (const point2& q : expected) {
                extent = std::max({extent, std::fabs(q.x), std::fabs(q.y)});
            }
            for (const auto& t : sink.kept) {
                double a = 0.5 * pipeline::doubledArea(*t->v[0], *t->v[1], *t->v[2]);
                EXPECT_TRUE(a == 0 || (a > 0) == frontFacing) << pipeline::cornerText(*t);
                for (const tri2d::vertex* corner : t->v) {
                    EXPECT_EQ(corner->outcode & tri2d::kPlaneBits, 0u);
                }
                total += std::fabs(a);
                for (const tri2d::vertex* corner : t->v) {
                    extent = std::max({extent, std::fabs(corner->x), std::fabs(corner->y)});
                }
            }
            cut += sink.kept.size() > 1 || (bv.view.vertices.count() > 3);
            EXPECT_NEAR(total, expectedArea, 4 * kProjectionRounding * extent * extent)
                << "triangle (" << p[0].x << "," << p[0].y << "," << p[0].z << ") (" << p[1].x << ","
                << p[1].y << "," << p[1].z << ") (" << p[2].x << "," << p[2].y << "," << p[2].z << ")";
        }
        EXPECT_GT(cut, kRandomTriangles / 4) << "the scenes should cross the planes often";
    }
}

TEST(clip3dTriDeathTest, UnknownPlaneBitEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bareView bv;
    const vec3 pts[3] = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
    const vec3* p[3] = {&pts[0], &pts[1], &pts[2]};
    const tri2d::vertex* v[3] = {bv.view.vertices.append({0, 0, 1, 1u << 26}),
                                 bv.view.vertices.append({1, 0, 1, 0}),
                                 bv.view.vertices.append({0, 1, 1, 0})};
    recordingTriSink sink;
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            bv.view.clip.clip3dTri(v, p, bv.view.projectSink, sink, bv.owner);
        },
        "ERROR in viewer_clip::clip3dTri!  Unknown 3d clips!");
}

} // namespace
