#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/oracles/coverage_oracle.h"
#include "tests/oracles/near_clip.h"
#include "tests/oracles/union_area.h"
#include "tests/support/pipeline_fixture.h"
#include "tests/support/pixel_scene.h"
#include "tests/support/random_cases.h"

// The coverage oracle checked by itself: hand-made cases with known areas, and random scenes against the
// slab-sweep union, which shares no code with it.
namespace {

using coverage::worldTriangle;

// Corners made from image points come back within a few roundings of double precision; the areas of the
// known cases are checked far more loosely than that.
constexpr double kProjectedAgreement = 1e-5;
// Points along rays through image points, from 1/100 to 100 times the image plane's distance, carry their
// image point's position to well within 1e-10 of its size.
constexpr double kRayAgreement = 1e-10;
// A triangle of 1e-11 image units keeps only a few digits of its size in image coordinates near 8.
constexpr double kTinyRelativeAgreement = 1e-2;
// The slab sweep clips and measures in double precision.
constexpr double kSlabAgreement = 1e-9;

constexpr int kScenes = randomCases(400);
const vec3 kDirection = {0, 0, -1};

// The point at image position p and distance lambda along the ray through it (the image plane at 1).
vec3 onRay(const rayCamera& cam, point2 p, double lambda) {
    return cam.eye + lambda * (cam.imagePoint(p) - cam.eye);
}

worldTriangle imageTriangle(const rayCamera& cam, point2 a, point2 b, point2 c, double depth = 2,
                            bool twoSided = false) {
    return {{onRay(cam, a, depth), onRay(cam, b, depth), onRay(cam, c, depth)}, twoSided};
}

TEST(coverageOracle, KnownAreas) {
    const rayCamera cam = pipeline::pixelCamera();
    struct testCase {
        std::string name;
        std::vector<worldTriangle> scene;
        double area; // within the pixel [8, 9] x [8, 9]
        double tolerance = kProjectedAgreement;
    };
    const worldTriangle cover = imageTriangle(cam, {7, 7}, {11, 7}, {7, 11});
    const worldTriangle lower = imageTriangle(cam, {8, 8}, {9, 8}, {9, 9});
    const worldTriangle upper = imageTriangle(cam, {8, 8}, {9, 9}, {8, 9}, 3);
    const worldTriangle lowerBack = imageTriangle(cam, {8, 8}, {9, 9}, {9, 8});
    const worldTriangle lowerBackTwoSided = imageTriangle(cam, {8, 8}, {9, 9}, {9, 8}, 2, true);
    // A triangle of about 1e-12 units, a legal triangle deep inside the pixel.
    const worldTriangle tiny = {
        {onRay(cam, {8.5, 8.5}, 1), onRay(cam, {8.5 + 8e-12, 8.5}, 1), onRay(cam, {8.5, 8.5 + 8e-12}, 1)}};
    // Two corners behind the eye and one in front: only the part in front of the near plane shows.
    worldTriangle crossing = {
        {onRay(cam, {8.5, 8.5}, 2), onRay(cam, {20, 8.5}, -1), onRay(cam, {8.5, 20}, -1)}};
    // Overlapping quarter-pixel squares' halves: [8, 8.5] x [8, 9] and [8, 9] x [8, 8.5] union 0.75.
    const worldTriangle left1 = imageTriangle(cam, {8, 8}, {8.5, 8}, {8.5, 9});
    const worldTriangle left2 = imageTriangle(cam, {8, 8}, {8.5, 9}, {8, 9});
    const worldTriangle bottom1 = imageTriangle(cam, {8, 8}, {9, 8}, {9, 8.5}, 3);
    const worldTriangle bottom2 = imageTriangle(cam, {8, 8}, {9, 8.5}, {8, 8.5}, 3);
    const worldTriangle outside = imageTriangle(cam, {9, 8}, {10, 8}, {10, 9});

    const std::vector<testCase> cases = {
        {"a triangle holding the pixel", {cover}, 1},
        {"half the pixel", {lower}, 0.5},
        {"two halves at different depths", {lower, upper}, 1},
        {"a back face", {lowerBack}, 0},
        {"a two-sided back face", {lowerBackTwoSided}, 0.5},
        {"a tiny triangle", {tiny}, 0.5 * 8e-12 * 8e-12, kTinyRelativeAgreement * 0.5 * 8e-12 * 8e-12},
        {"overlapping rectangles", {left1, left2, bottom1, bottom2}, 0.75},
        {"a triangle touching the pixel's edge from outside", {outside}, 0},
        {"a triangle crossing the eye's plane", {crossing}, 0.25},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const coverage::oracle truth(cam, kDirection, c.scene);
        const double area = truth.coveredArea(8, 8, 1);
        EXPECT_NEAR(area, c.area, c.tolerance);
    }
}

// The parts a triangle shows in the window: cut by the near plane, projected, cut to the window.
unionArea::polygon2 shownPart(const rayCamera& cam, const worldTriangle& t,
                              const unionArea::polygon2& window) {
    unionArea::polygon2 projected;
    for (const vec3& q : nearClip::clipToNearPlane(
             t.p, nearClip::nearPlaneOf(cam.eye, kDirection, coverage::kBuiltInNearDistance))) {
        const vec3 r = cam.project(q);
        projected.push_back({r.x, r.y});
    }
    return unionArea::clipToConvex(projected, window);
}

TEST(coverageOracle, AgreesWithTheSlabSweepOnRandomScenes) {
    const rayCamera cam = pipeline::pixelCamera();
    std::mt19937_64 rng(1222);
    std::uniform_real_distribution<double> image(6.5, 10.5);
    std::uniform_real_distribution<double> depth(0.5, 4);
    std::uniform_real_distribution<double> nearDepth(-1, 0.009);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> count(1, 7);
    const point2 pixels[] = {{8, 8}, {7, 8}, {8, 7}};
    for (int s = 0; s < kScenes; ++s) {
        std::vector<worldTriangle> scene(count(rng));
        for (worldTriangle& t : scene) {
            for (vec3& q : t.p) {
                q = onRay(cam, {image(rng), image(rng)}, chance(rng) < 0.1 ? nearDepth(rng) : depth(rng));
            }
            t.twoSided = chance(rng) < 0.3;
        }
        const coverage::oracle truth(cam, kDirection, scene);
        for (const point2& pixel : pixels) {
            const unionArea::polygon2 window = pipeline::pixelWindow(pixel);
            std::vector<unionArea::polygon2> parts;
            for (const worldTriangle& t : scene) {
                if (t.twoSided || coverage::facesEye(t, cam.eye)) {
                    parts.push_back(shownPart(cam, t, window));
                }
            }
            SCOPED_TRACE("scene " + std::to_string(s) + ", pixel " + std::to_string(pixel.x));
            EXPECT_NEAR(truth.coveredArea(pixel.x, pixel.y, 1), unionArea::areaOfUnionBySlabs(parts),
                        kSlabAgreement);
        }
    }
}

TEST(coverageOracle, ExactImagePointsLieOnTheirRays) {
    std::mt19937_64 rng(2112);
    std::uniform_real_distribution<double> image(-5000, 5000);
    std::uniform_real_distribution<double> logDepth(-2, 2);
    for (const rayCamera& cam : {pipeline::pixelCamera(), pipeline::unitCamera()}) {
        for (int k = 0; k < kScenes; ++k) {
            const point2 p = {image(rng), image(rng)};
            const double lambda = std::pow(10.0, logDepth(rng));
            const point2 got = coverage::exactImagePoint(cam, onRay(cam, p, lambda));
            SCOPED_TRACE("point " + std::to_string(p.x) + ", " + std::to_string(p.y) + " at " +
                         std::to_string(lambda));
            EXPECT_NEAR(got.x, p.x, kRayAgreement * (1 + std::fabs(p.x)));
            EXPECT_NEAR(got.y, p.y, kRayAgreement * (1 + std::fabs(p.y)));
        }
    }
}

TEST(coverageOracle, FacesEyeFollowsTheCornerOrder) {
    const worldTriangle t = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    EXPECT_TRUE(coverage::facesEye(t, {0.2, 0.2, 1}));
    EXPECT_FALSE(coverage::facesEye(t, {0.2, 0.2, -1}));
    EXPECT_FALSE(coverage::facesEye(t, {5, 5, 0})) << "an eye in the triangle's plane sees no side";
}

} // namespace
