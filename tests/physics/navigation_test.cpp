/*
 * Drives the camera through its input callbacks and stepNavigation, and checks movement, turning,
 * levelling, smoothing and the redisplay and exit results. Mouse drags turn the steered frame at
 * once, while the smoothed frame follows it only when a step runs, with a weight that depends on
 * the time since the last step. A key press can set a key start that the next step consumes, so a
 * test that wants movement in its first step sets the key flags directly. Some checks are exact
 * and others use a tolerance, depending on whether rounding can enter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/navigation.h"
#include "tests/support/random_cases.h"

namespace {

// Single-precision rows rebuilt from rounded crosses and reciprocals stay this close to unit, perpendicular
// and level.
constexpr float kRowTolerance = 4e-7f;

// 0.1f differs from 0.1 by 1.5e-9; the weight's slope there is 10 exp(-1) < 4.
constexpr double kWeightTolerance = 1e-8;

constexpr int kRandomDrags = randomCases(5000);

double dot(const fvec3& p, const fvec3& q) {
    return static_cast<double>(p.x) * q.x + static_cast<double>(p.y) * q.y + static_cast<double>(p.z) * q.z;
}

void expectOrthonormal(const navFrame& f) {
    EXPECT_NEAR(dot(f.right, f.right), 1, kRowTolerance);
    EXPECT_NEAR(dot(f.up, f.up), 1, kRowTolerance);
    EXPECT_NEAR(dot(f.back, f.back), 1, kRowTolerance);
    EXPECT_NEAR(dot(f.right, f.up), 0, kRowTolerance);
    EXPECT_NEAR(dot(f.right, f.back), 0, kRowTolerance);
    EXPECT_NEAR(dot(f.up, f.back), 0, kRowTolerance);
    // Right-handed: back = right x up.
    const fvec3& r = f.right;
    const fvec3& u = f.up;
    EXPECT_NEAR(static_cast<double>(r.y) * u.z - static_cast<double>(r.z) * u.y, f.back.x, kRowTolerance);
    EXPECT_NEAR(static_cast<double>(r.z) * u.x - static_cast<double>(r.x) * u.z, f.back.y, kRowTolerance);
    EXPECT_NEAR(static_cast<double>(r.x) * u.y - static_cast<double>(r.y) * u.x, f.back.z, kRowTolerance);
}

// Exact comparison, row by row, so it can tell a glide that has landed from one a single ulp away.
// A NaN makes the frames unequal.
bool sameFrame(const navFrame& p, const navFrame& q) {
    const fvec3* a[] = {&p.right, &p.up, &p.back};
    const fvec3* b[] = {&q.right, &q.up, &q.back};
    for (int i = 0; i < 3; ++i) {
        if (a[i]->x != b[i]->x || a[i]->y != b[i]->y || a[i]->z != b[i]->z) {
            return false;
        }
    }
    return true;
}

// A camera at the world set-up's eye whose clock stands at 0 and whose key start is consumed.
navCamera placedCamera() {
    navCamera camera;
    camera.position = {0.5f, -5.5f, 2.0f};
    return camera;
}

} // namespace

TEST(navCamera, StartsLevelLookingAlongPlusY) {
    const navCamera camera;
    EXPECT_EQ(camera.position.x, 0.0f);
    EXPECT_EQ(camera.position.y, -3.0f);
    EXPECT_EQ(camera.position.z, 1.7f);
    EXPECT_EQ(camera.frame.right.x, 1.0f);
    EXPECT_EQ(camera.frame.up.z, 1.0f);
    EXPECT_EQ(camera.frame.back.y, -1.0f);
    EXPECT_TRUE(sameFrame(camera.frame, camera.smoothFrame));
    EXPECT_TRUE(camera.keepLevel);
}

// Levelling and smoothing a frame that is already level must reproduce it to the last bit; even a
// drift of one ulp would fail here.
TEST(navCamera, NoInputLeavesTheViewWhereItIs) {
    navCamera camera = placedCamera();
    const navFrame start = camera.frame;
    for (int i = 1; i <= 10; ++i) {
        const navigationUpdate u = stepNavigation(camera, 2, 0.1f * i);
        EXPECT_FALSE(u.redisplay);
        EXPECT_FALSE(u.exit);
    }
    EXPECT_TRUE(sameFrame(camera.frame, start));
    EXPECT_TRUE(sameFrame(camera.smoothFrame, start));
    EXPECT_EQ(camera.position.x, 0.5f);
    EXPECT_EQ(camera.position.y, -5.5f);
    EXPECT_EQ(camera.position.z, 2.0f);
}

TEST(smoothingWeight, FollowsOneMinusExpWithinItsClamp) {
    // The weight is 1 - exp(-10 t), limited to the range 0.01 to 1. At t = 0.1 that is 1 -
    // exp(-1), about 0.632.
    EXPECT_NEAR(static_cast<double>(smoothingWeight(0.1f)), 1 - std::exp(-1.0), kWeightTolerance);
    EXPECT_EQ(smoothingWeight(0), 0.01f);
    EXPECT_EQ(smoothingWeight(-3), 0.01f);
    EXPECT_EQ(smoothingWeight(1e-4f), 0.01f) << "1 - exp(-0.001) is below the least weight";
    EXPECT_EQ(smoothingWeight(1000), 1.0L);
    EXPECT_GT(smoothingWeight(0.5f), smoothingWeight(0.1f));
}

TEST(navCamera, HeldKeysMoveAtSpeedAlongTheSteeredAxes) {
    struct moveCase {
        const char* name;
        const char* keys;
        float speed;
        fvec3 expected;
    };
    // One second at the given speed from (0.5, -5.5, 2) looking along +y.
    const moveCase cases[] = {
        {"w forward", "w", 2, {0.5f, -3.5f, 2}},
        {"w in slow motion", "w", 1, {0.5f, -4.5f, 2}},
        {"s backward", "s", 2, {0.5f, -7.5f, 2}},
        {"a left", "a", 2, {-1.5f, -5.5f, 2}},
        {"d right", "d", 2, {2.5f, -5.5f, 2}},
        {"q up", "q", 2, {0.5f, -5.5f, 4}},
        {"z down", "z", 2, {0.5f, -5.5f, 0}},
        {"w and s cancel", "ws", 2, {0.5f, -5.5f, 2}},
        {"diagonal adds up", "wd", 2, {2.5f, -3.5f, 2}},
        {"upper case W does nothing", "W", 2, {0.5f, -5.5f, 2}},
    };
    for (const moveCase& c : cases) {
        SCOPED_TRACE(c.name);
        navCamera camera = placedCamera();
        for (const char* k = c.keys; *k != 0; ++k) {
            // Set directly instead of through navKeyDown, which would set the key start and make
            // this first step move nothing.
            camera.keys[static_cast<unsigned char>(*k)] = true;
        }
        // Rows that end where they began still expect a redisplay, so the request does not depend
        // on the position changing.
        camera.keysHeld = 1;
        // One second passes between 3 and 4, so the distance equals the speed. Speeds along two
        // axes are added without normalizing: w with d moves 2 in x and 2 in y.
        camera.lastTime = 3;
        const navigationUpdate u = stepNavigation(camera, c.speed, 4);
        EXPECT_TRUE(u.redisplay);
        EXPECT_EQ(camera.position.x, c.expected.x);
        EXPECT_EQ(camera.position.y, c.expected.y);
        EXPECT_EQ(camera.position.z, c.expected.z);
    }
}

TEST(navCamera, TheFrameOfTheFirstKeyDownMovesNothing) {
    navCamera camera = placedCamera();
    camera.lastTime = 7;
    navKeyDown(camera, 'w', 0, 0);
    // The clock goes from 7 to 8, which would be 2 units of travel; the pending key start drops
    // that time and only moves the clock on.
    stepNavigation(camera, 2, 8);
    EXPECT_EQ(camera.position.y, -5.5f);
    EXPECT_FALSE(camera.keyStarted);
    EXPECT_EQ(camera.lastTime, 8.0f);
    // A second key going down while w is held does not restart the clock.
    navKeyDown(camera, 'd', 0, 0);
    stepNavigation(camera, 2, 9);
    EXPECT_EQ(camera.position.x, 2.5f);
    EXPECT_EQ(camera.position.y, -3.5f);
}

TEST(navCamera, EscapeEndsBeforeTheViewIsLevelledOrSmoothed) {
    navCamera camera = placedCamera();
    camera.keys[kEscapeKey] = true;
    // Turns only the steered frame, so a levelling or smoothing step would visibly change one of
    // the two frames compared below.
    camera.frame.rotate(0.3, 0.2);
    const navFrame steered = camera.frame;
    const navFrame viewed = camera.smoothFrame;
    const navigationUpdate u = stepNavigation(camera, 2, 1);
    EXPECT_TRUE(u.exit);
    EXPECT_TRUE(sameFrame(camera.frame, steered));
    EXPECT_TRUE(sameFrame(camera.smoothFrame, viewed));
}

TEST(navCamera, EscapeTypedBetweenUpdatesEnds) {
    // Pressed and released while a long frame was drawn: only the events remain when the next update runs.
    navCamera camera = placedCamera();
    EXPECT_FALSE(stepNavigation(camera, 2, 1).exit);
    navKeyDown(camera, kEscapeKey, 0, 0);
    navKeyUp(camera, kEscapeKey, 0, 0);
    // The release has cleared the key flag, so the exit must come from what the press recorded.
    EXPECT_TRUE(stepNavigation(camera, 2, 2).exit);
    // Other keys typed between updates do not end the program.
    navCamera other = placedCamera();
    navKeyDown(other, 'w', 0, 0);
    navKeyUp(other, 'w', 0, 0);
    EXPECT_FALSE(stepNavigation(other, 2, 2).exit);
}

TEST(navCamera, ButtonsHeldKeepFramesComing) {
    navCamera camera = placedCamera();
    navMouse(camera, 0, kButtonDown, 5, 5);
    EXPECT_TRUE(stepNavigation(camera, 2, 1).redisplay);
    navMouse(camera, 0, kButtonUp, 5, 5);
    EXPECT_FALSE(stepNavigation(camera, 2, 2).redisplay);
}

TEST(navFrame, VerticalDragTiltsBackAndUpAndKeepsRight) {
    navCamera camera = placedCamera();
    navMouse(camera, 0, kButtonDown, 100, 100);
    navMotion(camera, 100, 140); // down by 40 pixels: tilts the view up
    const navFrame& f = camera.frame;
    EXPECT_EQ(f.right.x, 1.0f);
    EXPECT_EQ(f.right.y, 0.0f);
    EXPECT_EQ(f.right.z, 0.0f);
    // Tilted by atan(0.005 * 40) about the right axis, looking up.
    const double angle = std::atan(static_cast<double>(kDragTurnPerPixel * 40));
    // The drag amount is the tangent of the angle, not the angle itself: 0.005 * 40 = 0.2 gives
    // about 0.197 radians.
    EXPECT_NEAR(-f.back.y, std::cos(angle), kRowTolerance);
    EXPECT_NEAR(-f.back.z, std::sin(angle), kRowTolerance);
    EXPECT_NEAR(f.up.z, std::cos(angle), kRowTolerance);
    EXPECT_NEAR(f.up.y, -std::sin(angle), kRowTolerance);
    expectOrthonormal(f);
}

TEST(navFrame, DraggingRightTurnsTheViewLeft) {
    navCamera camera = placedCamera();
    navMouse(camera, 0, kButtonDown, 100, 100);
    navMotion(camera, 130, 100);
    // 30 pixels give a tangent of 0.15, about 0.149 radians.
    const double angle = std::atan(static_cast<double>(kDragTurnPerPixel * 30));
    // The viewing direction -back turns from +y towards -x.
    EXPECT_NEAR(-camera.frame.back.x, -std::sin(angle), kRowTolerance);
    EXPECT_NEAR(-camera.frame.back.y, std::cos(angle), kRowTolerance);
    // The next drag is measured from here, so a position left behind would apply this turn again.
    EXPECT_EQ(camera.lastX, 130);
    EXPECT_EQ(camera.lastY, 100);
}

TEST(navFrame, OrthonormalizeKeepsTheDirectionOfUp) {
    navFrame f;
    f.right = {2, 0.5f, 0.25f};
    f.up = {0.1f, 0.2f, 3};
    f.back = {9, 9, 9};
    f.orthonormalize();
    const double length = std::sqrt(0.1 * 0.1 + 0.2 * 0.2 + 9.0);
    EXPECT_NEAR(f.up.x, 0.1f / length, kRowTolerance);
    EXPECT_NEAR(f.up.y, 0.2f / length, kRowTolerance);
    EXPECT_NEAR(f.up.z, 3 / length, kRowTolerance);
    expectOrthonormal(f);
}

TEST(navCamera, LevellingKeepsRightHorizontalAfterAnyDrags) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pixels(-60, 60);
    std::uniform_int_distribution<int> dragsPerFrame(0, 3);
    navCamera camera = placedCamera();
    navMouse(camera, 0, kButtonDown, 0, 0);
    float now = 0;
    for (int frame = 0; frame < kRandomDrags; ++frame) {
        for (int d = dragsPerFrame(random); d > 0; --d) {
            navMotion(camera, camera.lastX + pixels(random), camera.lastY + pixels(random));
        }
        now += 0.02f;
        stepNavigation(camera, 2, now);
        ASSERT_NEAR(camera.frame.right.z, 0.0f, kRowTolerance) << "frame " << frame;
        expectOrthonormal(camera.frame);
        // The viewed frame never runs past the steered one: it stays within unit length.
        ASSERT_LE(dot(camera.smoothFrame.back, camera.smoothFrame.back), 1 + kRowTolerance);
    }
}

TEST(navCamera, SmoothedFrameGlidesTowardsTheSteeredOne) {
    navCamera camera = placedCamera();
    navMouse(camera, 0, kButtonDown, 0, 0);
    navMotion(camera, 100, 0);
    const float before = camera.smoothFrame.back.x;
    stepNavigation(camera, 2, 0.1f);
    // Read after the step, because the step also levels the steered frame that the smoothed one
    // moves towards.
    const float target = camera.frame.back.x;
    // One tenth of a second closes 1 - exp(-1) of the gap.
    const double expected = (static_cast<double>(target) - before) * (1 - std::exp(-1.0)) + before;
    // The 100 pixels give a tangent of 0.5, so back.x should end at about 0.447; starting from 0,
    // this step reaches about 0.283.
    EXPECT_NEAR(camera.smoothFrame.back.x, expected, kRowTolerance);
    for (float t = 0.2f; t < 3; t += 0.1f) {
        stepNavigation(camera, 2, t);
    }
    // Each further tenth of a second leaves exp(-1) of the gap, so after almost three seconds what
    // remains is far below the tolerance.
    EXPECT_NEAR(camera.smoothFrame.back.x, target, kRowTolerance);
}

TEST(navCamera, AGlideEndsExactlyOnTheSteeredFrame) {
    // Frame rates from a fast display to a slow one: rounding stalls the glide some ulps short, where it
    // takes the steered frame.
    for (const float period : {0.001f, 1.0f / 60, 0.1f}) {
        SCOPED_TRACE(period);
        navCamera camera = placedCamera();
        navMouse(camera, 0, kButtonDown, 0, 0);
        navMotion(camera, 37, -11);
        navMouse(camera, 0, kButtonUp, 37, -11);
        float now = 0;
        // The limit turns a glide that never lands into a failed check instead of an endless loop.
        // At 0.001 s per frame the weight is at its least value, 0.01, so that case needs the most
        // frames.
        for (int frame = 0; frame < 5000 && !sameFrame(camera.smoothFrame, camera.frame); ++frame) {
            now += period;
            stepNavigation(camera, 2, now);
        }
        EXPECT_TRUE(sameFrame(camera.smoothFrame, camera.frame));
    }
}
