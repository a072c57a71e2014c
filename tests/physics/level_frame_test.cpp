/*
 * Checks levelFrame, which builds a camera's right, up and back vectors from an eye and a target.
 * Two hand-picked views have known answers, and random views are compared with the same frame
 * computed in double precision by the small vector helpers here. The shared convention is back =
 * eye minus target, right = view direction x world up, up = back x right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/navigation.h"
#include "tests/support/random_cases.h"

namespace {

// A float frame against one computed in double from the same inputs: a few single-precision roundings.
constexpr double kFrameTolerance = 2e-6;

constexpr int kRandomFrames = randomCases(20000);

void expectSameVector(const fvec3& actual, const fvec3& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

struct dvec {
    double x, y, z;
};

dvec crossD(const dvec& a, const dvec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Needs a nonzero vector, since it divides by the length.
dvec unitD(const dvec& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

void expectNear(const fvec3& actual, const dvec& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, kFrameTolerance);
    EXPECT_NEAR(actual.y, expected.y, kFrameTolerance);
    EXPECT_NEAR(actual.z, expected.z, kFrameTolerance);
}

} // namespace

TEST(levelFrame, TargetStraightAheadGivesTheStartFrameExactly) {
    fvec3 right, up, back;
    ASSERT_TRUE(levelFrame({0.5f, -5.5f, 2.0f}, {0.5f, 4.5f, 2.0f}, right, up, back));
    expectSameVector(right, {1, 0, 0}, "right");
    expectSameVector(up, {0, 0, 1}, "up");
    expectSameVector(back, {0, -1, 0}, "back");
}

TEST(levelFrame, LookingDownTiltsUpForwards) {
    fvec3 right, up, back;
    ASSERT_TRUE(levelFrame({0, 0, 1}, {0, 1, 0}, right, up, back));
    // Eye minus target is (0, -1, 1), of length sqrt(2), so each nonzero part becomes 1 / sqrt(2).
    const double h = std::sqrt(0.5);
    expectNear(right, {1, 0, 0}, "right");
    expectNear(up, {0, h, h}, "up");
    expectNear(back, {0, -h, h}, "back");
}

TEST(levelFrame, AgreesWithDoublePrecisionFrame) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> coordinate(-20, 20);
    int checked = 0;
    for (int k = 0; k < kRandomFrames; ++k) {
        const fvec3 eye = {coordinate(random), coordinate(random), coordinate(random)};
        const fvec3 target = {coordinate(random), coordinate(random), coordinate(random)};
        // Widened before subtracting, so the difference carries no single-precision rounding.
        const dvec d = {double(eye.x) - target.x, double(eye.y) - target.y, double(eye.z) - target.z};
        // Keep the view well away from straight up or down, where the level frame is ill-conditioned.
        if (d.x * d.x + d.y * d.y < 1e-2 * (d.x * d.x + d.y * d.y + d.z * d.z)) {
            // Skips views whose horizontal part is under a tenth of the length, about 5.7 degrees
            // from vertical.
            continue;
        }
        fvec3 right, up, back;
        ASSERT_TRUE(levelFrame(eye, target, right, up, back));
        const dvec b = unitD(d);
        const dvec r = unitD(crossD({-b.x, -b.y, -b.z}, {0, 0, 1}));
        const dvec u = crossD(b, r);
        SCOPED_TRACE(k);
        expectNear(right, r, "right");
        expectNear(up, u, "up");
        expectNear(back, b, "back");
        // Stops at the first bad case instead of reporting thousands.
        ASSERT_FALSE(testing::Test::HasFailure());
        ++checked;
    }
    // Guards against the skip leaving too little to compare.
    EXPECT_GT(checked, kRandomFrames / 2);
}
