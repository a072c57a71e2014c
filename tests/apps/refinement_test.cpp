#include <gtest/gtest.h>

#include <cmath>

#include "apps/framing.h"
#include "apps/window/refinement.h"
#include "bodies/builtin_scene.h"
#include "render/render_frame.h"

namespace {

// The start view in a window of the given size at the default divisor 4.
frameSettings window(int width, int height) {
    frameSettings s = startFrameSettings();
    s.windowWidth = static_cast<float>(width);
    s.windowHeight = static_cast<float>(height);
    return s;
}

// The image renderImage gives the level: what every image shown must be, byte for byte.
void expectLevelImage(const refiningRenderer& r, const frameSettings& chosen) {
    const renderedImage expected = renderImage(sceneBodyList(), levelSettings(chosen, r.shownDivisor()));
    ASSERT_EQ(r.shown().cols, expected.cols);
    ASSERT_EQ(r.shown().rows, expected.rows);
    EXPECT_TRUE(r.shown().rgba == expected.rgba) << "at divisor " << r.shownDivisor();
}

} // namespace

TEST(levelSettings, ShrinkTheImageByTheDivisorAndKeepTheCamera) {
    struct levelCase {
        int width, height;
        bool full, low;
        int divisor;
        int cols, rows;
    };
    const levelCase cases[] = {
        {1024, 768, false, false, 4, 256, 192}, {1024, 768, false, false, 8, 128, 96},
        {1024, 768, false, false, 16, 64, 48},  {1024, 768, false, false, 32, 32, 24},
        {1024, 768, false, false, 64, 16, 12},  {1024, 768, true, false, 1, 1024, 768},
        {1024, 768, true, false, 2, 512, 384},  {1024, 768, false, true, 16, 64, 48},
        {1023, 767, false, false, 8, 127, 95},  {160, 120, false, false, 64, 2, 1},
        {100, 10, false, false, 32, 3, 0},
    };
    for (const levelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.divisor);
        frameSettings chosen = window(c.width, c.height);
        chosen.fullResolution = c.full;
        chosen.lowResolution = c.low;
        chosen.wideFootprint = true;
        chosen.position = {1, 2, 3};
        const frameSettings s = levelSettings(chosen, c.divisor);
        const renderedImage image = blankImage(s);
        EXPECT_EQ(image.cols, c.cols);
        EXPECT_EQ(image.rows, c.rows);
        EXPECT_EQ(s.fov, chosen.fov);
        EXPECT_TRUE(s.wideFootprint);
        EXPECT_EQ(s.position.z, 3.0f);
        EXPECT_EQ(sameFrame(s, chosen), c.divisor == imageDivisor(chosen));
    }
}

TEST(sameFrame, EveryFieldThatChangesTheImageCounts) {
    const frameSettings a = window(160, 120);
    EXPECT_TRUE(sameFrame(a, a));
    frameSettings b = a;
    b.fullResolution = true;
    EXPECT_FALSE(sameFrame(a, b));
    b = a;
    b.lowResolution = true;
    EXPECT_FALSE(sameFrame(a, b));
    b = a;
    b.wideFootprint = true;
    EXPECT_FALSE(sameFrame(a, b));
    b = a;
    b.convergedShading = true;
    EXPECT_FALSE(sameFrame(a, b));
    b = a;
    b.windowWidth = 161;
    EXPECT_FALSE(sameFrame(a, b));
    b = a;
    b.position.x = std::nextafter(a.position.x, 1.0f);
    EXPECT_FALSE(sameFrame(a, b));
    b = a;
    b.back.z = std::nextafter(a.back.z, 1.0f);
    EXPECT_FALSE(sameFrame(a, b));
    b = a;
    b.up.y = std::nextafter(a.up.y, 1.0f);
    EXPECT_FALSE(sameFrame(a, b));
}

TEST(refiningRenderer, AFittingViewIsShownAtOnceAtTheChosenResolution) {
    // A budget no frame of this size exceeds: the first step is the frame itself, and nothing follows.
    refiningRenderer r(1e6);
    const frameSettings chosen = window(160, 120);
    EXPECT_TRUE(r.step(sceneBodyList(), chosen));
    EXPECT_EQ(r.shownDivisor(), 4);
    EXPECT_FALSE(r.refining());
    expectLevelImage(r, chosen);
    EXPECT_FALSE(r.step(sceneBodyList(), chosen));
    EXPECT_GE(r.shownSeconds(), 0.0);
}

TEST(refiningRenderer, EveryImageShownIsCompleteAndTheLastIsTheChosenOne) {
    // With no budget every step draws one tile: a new view is shown coarse at once, then level by level.
    struct refineCase {
        const char* name;
        bool full, wide, converged;
        int width, height;
    };
    const refineCase cases[] = {
        {"default", false, false, false, 256, 192},
        {"full resolution", true, false, false, 96, 72},
        {"footprint and converged", false, true, true, 128, 96},
    };
    for (const refineCase& c : cases) {
        SCOPED_TRACE(c.name);
        frameSettings chosen = window(c.width, c.height);
        chosen.fullResolution = c.full;
        chosen.wideFootprint = c.wide;
        chosen.convergedShading = c.converged;
        refiningRenderer r(0, 2);
        ASSERT_TRUE(r.step(sceneBodyList(), chosen));
        EXPECT_GT(r.shownDivisor(), imageDivisor(chosen));
        expectLevelImage(r, chosen);
        int shown = r.shownDivisor();
        int steps = 0;
        while (r.refining() && steps < 1000) {
            ++steps;
            if (r.step(sceneBodyList(), chosen)) {
                ASSERT_EQ(r.shownDivisor(), shown / 2) << "levels are shown finest last, one by one";
                shown = r.shownDivisor();
                expectLevelImage(r, chosen);
            }
        }
        EXPECT_EQ(r.shownDivisor(), imageDivisor(chosen));
        EXPECT_FALSE(r.step(sceneBodyList(), chosen));
    }
}

TEST(refiningRenderer, ANewViewRestartsAndIsShownInItsFirstStep) {
    refiningRenderer r(0, 2);
    const frameSettings first = window(256, 192);
    r.step(sceneBodyList(), first);
    r.step(sceneBodyList(), first);
    frameSettings moved = first;
    moved.position.x = 1.5f;
    ASSERT_TRUE(r.step(sceneBodyList(), moved));
    expectLevelImage(r, moved);
    EXPECT_TRUE(r.refining());
    // Refined since, the chosen image is moved's.
    for (int steps = 0; r.refining() && steps < 1000; ++steps) {
        r.step(sceneBodyList(), moved);
    }
    expectLevelImage(r, moved);
    EXPECT_EQ(r.shownDivisor(), 4);
}

TEST(refiningRenderer, AWindowTooSmallForAnImageShowsAnEmptyOne) {
    refiningRenderer r(0, 1);
    const frameSettings tiny = window(3, 2);
    EXPECT_TRUE(r.step(sceneBodyList(), tiny));
    EXPECT_EQ(r.shown().cols, 0);
    EXPECT_FALSE(r.refining());
}
