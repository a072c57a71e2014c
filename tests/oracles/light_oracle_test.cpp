#include <gtest/gtest.h>

#include <vector>

#include "tests/oracles/form_factor.h"
#include "tests/oracles/light_oracle.h"

// The light oracle against closed forms: Lambert's formula against the rectangle factors, and the visible
// form factor of lights behind occluders against sums and differences of them.
namespace {

using coverage::worldTriangle;

// The closed forms and Lambert's formula round differently; both are a few units in 1e-16 from the truth.
constexpr double kClosedFormAgreement = 1e-13;
// The reference value of the triangle light is given to seven decimals.
constexpr double kSevenDecimals = 5.0000001e-8;

// The near distance of the built-in scene's light views.
constexpr double kNear = 0.01;

const vec3 kOrigin = {0, 0, 0};
const vec3 kUp = {0, 1, 0};

// The two triangles of the rectangle [x0, x1] x [z0, z1] in the plane y = h, both facing down to the origin.
std::vector<worldTriangle> rectangleAt(double h, double x0, double z0, double x1, double z1) {
    return {{{{x0, h, z0}, {x1, h, z0}, {x1, h, z1}}, false},
            {{{x0, h, z0}, {x1, h, z1}, {x0, h, z1}}, false}};
}

TEST(lightOracle, LambertsFormulaMatchesTheRectangleFactors) {
    struct rectangleCase {
        const char* name;
        double x0, y0, x1, y1;
    };
    const rectangleCase cases[] = {
        {"centred square", -1, -1, 1, 1},
        {"off-centre rectangle", 0.3, -0.4, 1.7, 0.9},
        {"corner on the normal", 0, 0, 2, 0.5},
        {"wide and far out", -40, 3, 25, 60},
    };
    for (const rectangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<vec3> corners = {
            {c.x0, c.y0, 1}, {c.x1, c.y0, 1}, {c.x1, c.y1, 1}, {c.x0, c.y1, 1}};
        EXPECT_NEAR(lightOracle::lambertFormFactor(corners, {0, 0, 1}),
                    formFactor::rectangle(c.x0, c.y0, c.x1, c.y1), kClosedFormAgreement);
        // Farther along the same directions, and clockwise: the same factor, negated.
        std::vector<vec3> reversed;
        for (auto p = corners.rbegin(); p != corners.rend(); ++p) {
            reversed.push_back(*p * 3.5);
        }
        EXPECT_NEAR(lightOracle::lambertFormFactor(reversed, {0, 0, 1}),
                    -formFactor::rectangle(c.x0, c.y0, c.x1, c.y1), kClosedFormAgreement);
    }
}

TEST(lightOracle, VisibleFormFactorOfLightsBehindOccluders) {
    // A rectangle light at y = 2 seen from the origin along +y: [-2, 3] x [-1, 2.5] projects to
    // [-1, 1.5] x [-0.5, 1.25] on the plane y = 1 (x to the right, z up in the point's own frame up to a
    // rotation, which leaves the factor alone). The light is one triangle, so rectangles are split in two.
    const std::vector<worldTriangle> light = rectangleAt(2, -2, -1, 3, 2.5);
    const double whole = formFactor::rectangle(-1, -0.5, 1.5, 1.25);
    // A hole: the rectangle [-0.25, 0.5] x [0, 0.5] at y = 0.5 covers [-0.5, 1] x [0, 1] of the light.
    const std::vector<worldTriangle> hole = rectangleAt(0.5, -0.25, 0, 0.5, 0.5);
    const double holeFactor = formFactor::rectangle(-0.5, 0, 1, 1);
    // A cover far larger than the light, nearer the point.
    const std::vector<worldTriangle> cover = rectangleAt(1, -50, -50, 50, 50);
    // A rectangle lying behind the near plane (0.01 along the normal) hides nothing.
    const std::vector<worldTriangle> belowNear = rectangleAt(0.005, -50, -50, 50, 50);
    std::vector<worldTriangle> holeAndCover = hole;
    holeAndCover.insert(holeAndCover.end(), cover.begin(), cover.end());

    struct occlusionCase {
        const char* name;
        std::vector<worldTriangle> occluders;
        double expected; // for the two light triangles together
    };
    const occlusionCase cases[] = {
        {"nothing in the way", {}, whole},
        {"a rectangle in front", hole, whole - holeFactor},
        {"a cover larger than the light", cover, 0},
        {"a hole and a cover", holeAndCover, 0},
        {"a rectangle behind the near plane", belowNear, whole},
    };
    for (const occlusionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double sum = lightOracle::visibleFormFactor(kOrigin, kUp, light[0], c.occluders, kNear) +
                           lightOracle::visibleFormFactor(kOrigin, kUp, light[1], c.occluders, kNear);
        EXPECT_NEAR(sum, c.expected, kClosedFormAgreement);
    }
}

TEST(lightOracle, OneSidedLightsCountOnlyFromTheFrontOccludersFromBothSides) {
    // The reference triangle light (form factor 0.3426558 from the origin looking along +y).
    worldTriangle light = {{{1, 1, 1}, {-1, 1, 1}, {0, 1, -1}}, false};
    worldTriangle flipped = {{light.p[0], light.p[2], light.p[1]}, false};
    const double front = lightOracle::visibleFormFactor(kOrigin, kUp, light, {}, kNear) +
                         lightOracle::visibleFormFactor(kOrigin, kUp, flipped, {}, kNear);
    EXPECT_NEAR(front, 0.3426558, kSevenDecimals) << "exactly one of the two corner orders faces the point";
    light.twoSided = true;
    flipped.twoSided = true;
    EXPECT_NEAR(lightOracle::visibleFormFactor(kOrigin, kUp, light, {}, kNear), 0.3426558, kSevenDecimals);
    EXPECT_NEAR(lightOracle::visibleFormFactor(kOrigin, kUp, flipped, {}, kNear), 0.3426558, kSevenDecimals);

    // A one-sided cover hides everything, seen from the front or from behind.
    const std::vector<worldTriangle> cover = rectangleAt(0.5, -50, -50, 50, 50);
    std::vector<worldTriangle> backwards;
    for (const worldTriangle& t : cover) {
        backwards.push_back({{t.p[0], t.p[2], t.p[1]}, false});
    }
    const double seenFromBehind = lightOracle::visibleFormFactor(kOrigin, kUp, light, cover, kNear) +
                                  lightOracle::visibleFormFactor(kOrigin, kUp, light, backwards, kNear);
    EXPECT_EQ(seenFromBehind, 0);
    // A triangle through the point is seen edge-on and hides nothing.
    const worldTriangle edgeOn = {{{0, 0, 0}, {5, 5, 0}, {-5, 5, 0}}, true};
    EXPECT_NEAR(lightOracle::visibleFormFactor(kOrigin, kUp, light, {edgeOn}, kNear), 0.3426558,
                kSevenDecimals);
}

} // namespace
