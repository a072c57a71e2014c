#include "bodies/polygon_triangulation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/random_cases.h"

namespace {

// Areas of triangles with coordinates near 10 after a rotation: a few roundings each.
constexpr double kRelativeAreaTolerance = 1e-9;

constexpr int kRandomPolygons = randomCases(2000);
constexpr int kSamplesPerPolygon = 100;

struct flatPoint {
    double x = 0;
    double y = 0;
};

// Twice the signed area (shoelace formula).
double doubledArea(const std::vector<flatPoint>& p) {
    double sum = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        const flatPoint& a = p[k];
        const flatPoint& b = p[(k + 1) % p.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Even-odd ray casting to +x.
bool insidePolygon(const std::vector<flatPoint>& p, const flatPoint& q) {
    bool inside = false;
    for (size_t k = 0, j = p.size() - 1; k < p.size(); j = k++) {
        if ((p[k].y > q.y) != (p[j].y > q.y) &&
            q.x < (p[j].x - p[k].x) * (q.y - p[k].y) / (p[j].y - p[k].y) + p[k].x) {
            inside = !inside;
        }
    }
    return inside;
}

bool insideTriangle(const flatPoint& a, const flatPoint& b, const flatPoint& c, const flatPoint& q) {
    const auto side = [](const flatPoint& p, const flatPoint& r, const flatPoint& s) {
        return (r.x - p.x) * (s.y - p.y) - (r.y - p.y) * (s.x - p.x);
    };
    const double d0 = side(a, b, q);
    const double d1 = side(b, c, q);
    const double d2 = side(c, a, q);
    return (d0 > 0 && d1 > 0 && d2 > 0) || (d0 < 0 && d1 < 0 && d2 < 0);
}

// A comb: a base with teeth of random heights and widths, started at a random corner, so that most
// corners see only part of it. Never star-shaped from its first corner for three teeth or more.
std::vector<flatPoint> randomComb(std::mt19937& random) {
    std::uniform_real_distribution<double> height(1, 3);
    std::uniform_real_distribution<double> gap(0.2, 0.8);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    const int teeth = std::uniform_int_distribution<int>(1, 6)(random);
    std::vector<flatPoint> p = {{0, 0}, {static_cast<double>(teeth), 0}};
    for (int i = teeth - 1; i >= 0; --i) {
        const double h = height(random);
        const double b = gap(random);
        p.push_back({i + 1 + jitter(random), h});
        p.push_back({i + 0.6 + jitter(random), h});
        p.push_back({i + 0.6 + jitter(random), b});
        p.push_back({i + jitter(random), b});
    }
    p.back().x = 0; // the last tooth's foot lies on the comb's back
    std::rotate(p.begin(), p.begin() + std::uniform_int_distribution<size_t>(0, p.size() - 1)(random),
                p.end());
    return p;
}

// A star: corners at increasing angles and random radii around the origin, no two more than half a turn
// apart, so that it runs counter-clockwise around the origin.
std::vector<flatPoint> randomStar(std::mt19937& random) {
    const int n = std::uniform_int_distribution<int>(4, 14)(random);
    std::uniform_real_distribution<double> slot(0, 0.9);
    std::uniform_real_distribution<double> radius(0.2, 3);
    std::vector<flatPoint> p;
    for (int i = 0; i < n; ++i) {
        const double a = (i + slot(random)) * 2 * 3.14159265358979323846 / n;
        const double r = radius(random);
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

vec3 unit(const vec3& v) {
    return (1 / std::sqrt(dot(v, v))) * v;
}

TEST(triangulatePolygon, CoversRandomPolygonsOnceInTheirOrientation) {
    std::mt19937 random(20261222);
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> offset(-10, 10);
    for (int k = 0; k < kRandomPolygons; ++k) {
        SCOPED_TRACE(k);
        const std::vector<flatPoint> flat = k % 2 == 0 ? randomComb(random) : randomStar(random);
        // Placed in a random plane, in either orientation.
        const vec3 u = unit({gauss(random), gauss(random), gauss(random)});
        const vec3 w = unit(cross(u, {gauss(random), gauss(random), gauss(random)}));
        const vec3 v = k % 4 < 2 ? cross(w, u) : -cross(w, u);
        const vec3 origin = {offset(random), offset(random), offset(random)};
        std::vector<vec3> corners;
        for (const flatPoint& p : flat) {
            corners.push_back(origin + p.x * u + p.y * v);
        }
        const vec3 facing = cross(u, v); // the polygon's front in space

        const std::vector<cornerTriple> triangles = triangulatePolygon(corners);
        ASSERT_EQ(triangles.size(), flat.size() - 2);
        double area = 0;
        for (const cornerTriple& t : triangles) {
            const vec3 n = cross(corners[t.b] - corners[t.a], corners[t.c] - corners[t.a]);
            ASSERT_GT(dot(n, facing), 0);
            area += 0.5 * std::sqrt(dot(n, n));
        }
        const double expected = 0.5 * doubledArea(flat);
        ASSERT_NEAR(area, expected, kRelativeAreaTolerance * expected);

        // Every sample inside the polygon lies in exactly one triangle, every other in none.
        double lowX = flat[0].x, highX = flat[0].x, lowY = flat[0].y, highY = flat[0].y;
        for (const flatPoint& p : flat) {
            lowX = std::min(lowX, p.x);
            highX = std::max(highX, p.x);
            lowY = std::min(lowY, p.y);
            highY = std::max(highY, p.y);
        }
        std::uniform_real_distribution<double> sx(lowX, highX);
        std::uniform_real_distribution<double> sy(lowY, highY);
        for (int s = 0; s < kSamplesPerPolygon; ++s) {
            const flatPoint q = {sx(random), sy(random)};
            int covering = 0;
            for (const cornerTriple& t : triangles) {
                covering += insideTriangle(flat[t.a], flat[t.b], flat[t.c], q);
            }
            ASSERT_EQ(covering, insidePolygon(flat, q) ? 1 : 0) << q.x << " " << q.y;
        }
    }
}

TEST(triangulatePolygon, SpecialPolygons) {
    struct testCase {
        const char* name;
        std::vector<vec3> corners;
        size_t triangles;
        double area;
    };
    const testCase cases[] = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, 0.5},
        {"clockwise triangle kept as given", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 1, 0.5},
        {"too few corners", {{0, 0, 0}, {1, 0, 0}}, 0, 0},
        {"all on a line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 0, 0},
        // Convex, so fanned from the first corner: a fan triangle of no area is dropped...
        {"corner on an edge's line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, 2, 2},
        // ...but one from a corner on its neighbours' line has area.
        {"corner on its neighbours' line first",
         {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {0, 0, 0}},
         3,
         2},
        {"repeated corner", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2, 1},
        {"notch seen from the first corner",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5, 1, 0}, {0, 10, 0}},
         3,
         55},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<cornerTriple> triangles = triangulatePolygon(c.corners);
        ASSERT_EQ(triangles.size(), c.triangles);
        double area = 0;
        for (const cornerTriple& t : triangles) {
            const vec3 n = cross(c.corners[t.b] - c.corners[t.a], c.corners[t.c] - c.corners[t.a]);
            area += 0.5 * std::sqrt(dot(n, n));
        }
        EXPECT_NEAR(area, c.area, kRelativeAreaTolerance * c.area);
    }
    // A polygon that crosses itself still gives triangles of its corners, and no crash.
    const std::vector<vec3> bowTie = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const cornerTriple& t : triangulatePolygon(bowTie)) {
        EXPECT_LT(std::max({t.a, t.b, t.c}), 4);
    }
}

// Polygons that are not planar, and convex ones: a convex polygon (in the plane it is projected onto) is
// cut as a fan from its first corner, the cut modelling programs make, which for a quad that is not planar
// decides the surface; a corner is dropped only where its triangle has no area in space.
TEST(triangulatePolygon, FansConvexPolygonsAndKeepsTheirSurfaceInSpace) {
    struct testCase {
        const char* name;
        std::vector<vec3> corners;
        std::vector<std::array<int, 3>> triangles;
        double area; // of the surface in space; 0: the sum of the listed triangles' areas
    };
    const testCase cases[] = {
        {"planar square: the first corner's diagonal",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         {{0, 1, 2}, {0, 2, 3}},
         1},
        // Three corners on x = 0, a quad of a subdivided head: in the plane the renderer projects it onto,
        // corners 3, 0 and 1 lie on one line.
        {"folded quad with three corners on one plane",
         {{0, 0, 0}, {0, -0.849, 1.784}, {2.502, 1.18, 0.457}, {0, 1.885, -1.369}},
         {{0, 1, 2}, {0, 2, 3}},
         0},
        {"corner above its neighbours' line",
         {{0, 0, 0}, {1, 0, 0.5}, {2, 0, 0}, {1, 2, 0}},
         {{0, 1, 2}, {0, 2, 3}},
         0.5 + 2},
        {"hexagon",
         {{2, 0, 0}, {1, 1.5, 0}, {-1, 1.5, 0}, {-2, 0, 0}, {-1, -1.5, 0}, {1, -1.5, 0}},
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}},
         9},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<cornerTriple> triangles = triangulatePolygon(c.corners);
        ASSERT_EQ(triangles.size(), c.triangles.size());
        double area = 0;
        double expected = c.area;
        for (size_t k = 0; k < triangles.size(); ++k) {
            const cornerTriple& t = triangles[k];
            EXPECT_EQ(t.a, c.triangles[k][0]);
            EXPECT_EQ(t.b, c.triangles[k][1]);
            EXPECT_EQ(t.c, c.triangles[k][2]);
            const vec3 n = cross(c.corners[t.b] - c.corners[t.a], c.corners[t.c] - c.corners[t.a]);
            area += 0.5 * std::sqrt(dot(n, n));
            if (c.area == 0) {
                const std::array<int, 3>& e = c.triangles[k];
                const vec3 m = cross(c.corners[e[1]] - c.corners[e[0]], c.corners[e[2]] - c.corners[e[0]]);
                expected += 0.5 * std::sqrt(dot(m, m));
            }
        }
        EXPECT_NEAR(area, expected, kRelativeAreaTolerance * expected);
    }

    // A concave L whose bottom edge has a corner lifted out of its plane, on that edge's line in the
    // projection: no corner is dropped, so the lifted one keeps its part of the surface, and the triangles
    // still cover the L's projection (area 3) once.
    const std::vector<vec3> liftedL = {{0, 0, 0}, {1, 0, 0.5}, {2, 0, 0}, {2, 1, 0},
                                       {1, 1, 0}, {1, 2, 0},   {0, 2, 0}};
    const std::vector<cornerTriple> triangles = triangulatePolygon(liftedL);
    ASSERT_EQ(triangles.size(), liftedL.size() - 2);
    bool usesLifted = false;
    double projected = 0;
    for (const cornerTriple& t : triangles) {
        usesLifted = usesLifted || t.a == 1 || t.b == 1 || t.c == 1;
        const double z = cross(liftedL[t.b] - liftedL[t.a], liftedL[t.c] - liftedL[t.a]).z;
        EXPECT_GE(z, 0);
        projected += 0.5 * z;
    }
    EXPECT_TRUE(usesLifted);
    EXPECT_NEAR(projected, 3, kRelativeAreaTolerance * 3);
}

} // namespace
