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

// What the image shown must be, byte for byte: renderImage's image, each pixel replaced by the one at the
// lower left corner of its spacing x spacing block.
void expectShown(const refiningRenderer& r, const frameSettings& chosen) {
    const renderedImage full = renderImage(sceneBodyList(), chosen);
    const renderedImage& shown = r.shown();
    ASSERT_EQ(shown.cols, full.cols);
    ASSERT_EQ(shown.rows, full.rows);
    const int s = r.shownSpacing();
    int wrong = 0;
    for (int i = 0; i < full.rows; ++i) {
        for (int j = 0; j < full.cols; ++j) {
            const size_t at = 4 * (static_cast<size_t>(i) * full.cols + j);
            const size_t from = 4 * (static_cast<size_t>(i / s * s) * full.cols + j / s * s);
            for (int c = 0; c < 4; ++c) {
                wrong += shown.rgba[at + c] != full.rgba[from + c];
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "bytes at spacing " << s;
}

} // namespace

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
    EXPECT_EQ(r.shownSpacing(), 1);
    EXPECT_FALSE(r.refining());
    expectShown(r, chosen);
    EXPECT_FALSE(r.step(sceneBodyList(), chosen));
    EXPECT_GE(r.shownSeconds(), 0.0);
}

TEST(refiningRenderer, EveryImageShownIsCompleteAndTheLastIsTheChosenOne) {
    // With no budget every step draws one pixel or tile: a new view is shown at the widest spacing at
    // once, then at finer ones (the whole image may come before the finest grid).
    struct refineCase {
        const char* name;
        bool full, wide, converged;
        int width, height;
        int widest;
    };
    const refineCase cases[] = {
        {"default", false, false, false, 256, 192, 16},
        {"full resolution, partial blocks", true, false, false, 75, 37, 16},
        {"footprint and converged", false, true, true, 128, 96, 16},
        {"an image narrower than the widest spacing", true, false, true, 12, 9, 8},
    };
    for (const refineCase& c : cases) {
        SCOPED_TRACE(c.name);
        frameSettings chosen = window(c.width, c.height);
        chosen.fullResolution = c.full;
        chosen.wideFootprint = c.wide;
        chosen.convergedShading = c.converged;
        refiningRenderer r(0, 2);
        ASSERT_TRUE(r.step(sceneBodyList(), chosen));
        EXPECT_EQ(r.shownSpacing(), c.widest);
        expectShown(r, chosen);
        int shown = r.shownSpacing();
        for (int steps = 0; r.refining() && steps < 100000; ++steps) {
            if (r.step(sceneBodyList(), chosen)) {
                ASSERT_LT(r.shownSpacing(), shown) << "each image shown is finer than the last";
                shown = r.shownSpacing();
                expectShown(r, chosen);
            }
        }
        EXPECT_EQ(r.shownSpacing(), 1);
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
    expectShown(r, moved);
    EXPECT_TRUE(r.refining());
    for (int steps = 0; r.refining() && steps < 100000; ++steps) {
        r.step(sceneBodyList(), moved);
    }
    EXPECT_EQ(r.shownSpacing(), 1);
    expectShown(r, moved);
}

TEST(refiningRenderer, AWindowTooSmallForAnImageShowsAnEmptyOne) {
    refiningRenderer r(0, 1);
    EXPECT_TRUE(r.step(sceneBodyList(), window(3, 2)));
    EXPECT_EQ(r.shown().cols, 0);
    EXPECT_FALSE(r.refining());
}
