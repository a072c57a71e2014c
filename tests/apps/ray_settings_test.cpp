/*
 * Sets up a world and a camera and checks the frameSettings that rayFrameSettings makes of them:
 * the toggled keys choose resolution, footprint and shading, and the axes come from the smoothed
 * frame.
 */
#include <gtest/gtest.h>

#include "apps/window/ray_object.h"
#include "physics/navigation.h"
#include "physics/world.h"

TEST(rayFrameSettings, TakesTheWindowTheTogglesAndTheSmoothedCamera) {
    struct toggleCase {
        const char* name;
        // Each character is one key set in keysToggled; the empty string sets none.
        const char* toggled;
        int divisor;
        bool wide;
        bool converged;
    };
    const toggleCase cases[] = {
        {"none", "", 4, false, false}, {"h", "h", 1, false, false},
        {"l", "l", 16, false, false},  {"h wins over l", "hl", 1, false, false},
        {"f", "f", 4, true, false},    {"typed keys do not count", "", 4, false, false},
        {"c", "c", 4, false, true},    {"c with h and f", "chf", 1, true, true},
    };
    for (const toggleCase& c : cases) {
        SCOPED_TRACE(c.name);
        world w;
        w.width = 1000;
        w.height = 750;
        w.fov = 55;
        for (const char* k = c.toggled; *k != 0; ++k) {
            w.keysToggled[static_cast<unsigned char>(*k)] = true;
        }
        // Set in every case: if typed or held keys were read, the first case would not give
        // divisor 4 and unconverged shading.
        w.keysTyped['h'] = true;
        w.keysDown['l'] = true;
        w.keysTyped['c'] = true;
        navCamera camera;
        camera.position = {1, 2, 3};
        camera.frame.rotate(0.5, 0.5);
        // The two frames are turned by different angles, so taking the wrong one shows; the last
        // check confirms that they differ in up.y.
        camera.smoothFrame.rotate(0.1, 0.2);
        const frameSettings s = rayFrameSettings(w, camera);
        EXPECT_EQ(s.windowWidth, 1000.0f);
        EXPECT_EQ(s.windowHeight, 750.0f);
        EXPECT_EQ(s.fov, 55.0f);
        EXPECT_EQ(imageDivisor(s), c.divisor);
        EXPECT_EQ(s.wideFootprint, c.wide);
        EXPECT_EQ(s.convergedShading, c.converged);
        EXPECT_EQ(s.bounces, 0);
        EXPECT_EQ(s.position.z, 3.0f);
        EXPECT_EQ(s.back.x, camera.smoothFrame.back.x);
        EXPECT_EQ(s.back.z, camera.smoothFrame.back.z);
        EXPECT_EQ(s.up.y, camera.smoothFrame.up.y);
        EXPECT_NE(s.up.y, camera.frame.up.y);
    }
}
