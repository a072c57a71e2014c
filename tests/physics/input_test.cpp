/*
 * Replays scripted keyboard and mouse events through the world's input callbacks and checks the
 * flags, counters and positions they leave behind. One callback can update two records at once:
 * the world keeps down, typed, toggled and clicked flags, while the camera keeps its own key
 * flags, held counts and last pointer position. clearFrameInput ends a frame and receives only the
 * world, so camera state carries over until another callback or stepNavigation changes it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/frame_loop.h"
#include "physics/navigation.h"
#include "physics/world.h"

namespace {

// One input event as GLUT delivers it.
struct inputEvent {
    enum kind { keyDown, keyUp, frameEnd } what;
    unsigned char key;
};

// Feeds the events to the callbacks in order, with the pointer fixed at (0, 0). A frame ends only
// where a row says so, so a press and its release can fall in the same frame or in different ones.
void play(world& w, navCamera& camera, const std::vector<inputEvent>& events) {
    for (const inputEvent& e : events) {
        switch (e.what) {
        case inputEvent::keyDown:
            worldKeyDown(w, camera, e.key, 0, 0);
            break;
        case inputEvent::keyUp:
            worldKeyUp(w, camera, e.key, 0, 0);
            break;
        case inputEvent::frameEnd:
            clearFrameInput(w);
            break;
        }
    }
}

} // namespace

TEST(worldKeys, HeldTypedAndToggledFollowTheEvents) {
    using e = inputEvent;
    // toggled flips on a down event that finds the key up. Press, release, press, release gives
    // on, then off, while a second down without a release between leaves it on.
    struct keyCase {
        const char* name;
        std::vector<inputEvent> events;
        bool down, typed, toggled, navHeld;
        // Counts down events, not distinct keys: the same key going down twice gives 2. An up
        // event lowers it, but not below 0.
        int keysHeld;
        // Stays true after a release and after a frame end, because no row runs stepNavigation,
        // which is what consumes it.
        bool keyStarted;
    };
    const unsigned char k = 'm';
    const keyCase cases[] = {
        {"fresh press", {{e::keyDown, k}}, true, true, true, true, 1, true},
        {"press then release in one frame",
         {{e::keyDown, k}, {e::keyUp, k}},
         false,
         true,
         true,
         false,
         0,
         true},
        {"two presses in one frame flip twice",
         {{e::keyDown, k}, {e::keyUp, k}, {e::keyDown, k}, {e::keyUp, k}},
         false,
         true,
         false,
         false,
         0,
         true},
        {"typed lasts one frame", {{e::keyDown, k}, {e::frameEnd, 0}}, true, false, true, true, 1, true},
        {"second down while held is no fresh press",
         {{e::keyDown, k}, {e::frameEnd, 0}, {e::keyDown, k}},
         true,
         false,
         true,
         true,
         2,
         true},
        {"up without down stops counting at zero", {{e::keyUp, k}}, false, false, false, false, 0, false},
        {"toggle stays on over frames",
         {{e::keyDown, k}, {e::keyUp, k}, {e::frameEnd, 0}, {e::frameEnd, 0}},
         false,
         false,
         true,
         false,
         0,
         true},
        {"second press in a later frame toggles off",
         {{e::keyDown, k}, {e::keyUp, k}, {e::frameEnd, 0}, {e::keyDown, k}},
         true,
         true,
         false,
         true,
         1,
         true},
    };
    for (const keyCase& c : cases) {
        SCOPED_TRACE(c.name);
        world w;
        navCamera camera;
        play(w, camera, c.events);
        EXPECT_EQ(w.keysDown[k], c.down);
        EXPECT_EQ(w.keysTyped[k], c.typed);
        EXPECT_EQ(w.keysToggled[k], c.toggled);
        EXPECT_EQ(camera.keys[k], c.navHeld);
        EXPECT_EQ(camera.keysHeld, c.keysHeld);
        EXPECT_EQ(camera.keyStarted, c.keyStarted);
    }
}

TEST(worldKeys, CodesAreCaseSensitiveSoShiftedReleaseLeavesTheKeyHeld) {
    // w goes down, Shift goes down, and the release arrives as W.
    world w;
    navCamera camera;
    worldKeyDown(w, camera, 'w', 0, 0);
    worldKeyUp(w, camera, 'W', 0, 0);
    EXPECT_TRUE(w.keysDown['w']);
    EXPECT_TRUE(camera.keys['w']);
    // The count is not tied to a key code: the unmatched W took it from 1 to 0 although w is still
    // marked as held.
    EXPECT_EQ(camera.keysHeld, 0);

    // So the camera keeps moving forward.
    camera.keyStarted = false;
    // With the key start cleared and the clock at 0, the step at time 1 covers a full second. At
    // speed 2 that moves y from -3 to -1; with the key start pending the step would move nothing.
    camera.lastTime = 0;
    stepNavigation(camera, 2, 1);
    EXPECT_EQ(camera.position.y, -3.0f + 2.0f);

    // Until w itself comes up.
    worldKeyUp(w, camera, 'w', 0, 0);
    EXPECT_FALSE(camera.keys['w']);
    // The flag for w is clear, so the second from 1 to 2 adds nothing and y stays at -1.
    stepNavigation(camera, 2, 2);
    EXPECT_EQ(camera.position.y, -1.0f);
}

TEST(worldKeys, EveryCallbackButNavigationMotionAsksForARedisplay) {
    world w;
    navCamera camera;
    EXPECT_TRUE(worldKeyDown(w, camera, 'a', 0, 0));
    EXPECT_TRUE(worldKeyUp(w, camera, 'a', 0, 0));
    EXPECT_TRUE(worldMouse(w, camera, kLeftButton, kButtonDown, 1, 2));
    EXPECT_TRUE(worldMotion(w, camera, 3, 4));
    EXPECT_TRUE(worldPassiveMotion(w, 5, 6));
    EXPECT_TRUE(navKeyDown(camera, 'a', 0, 0));
    EXPECT_TRUE(navMouse(camera, kLeftButton, kButtonUp, 0, 0));
}

TEST(worldMouse, ButtonsWheelAndPositions) {
    struct mouseEvent {
        int button, state, x, y;
    };
    struct mouseCase {
        const char* name;
        // The last event of a row must be at (10, 20), since the position checks are common to all
        // rows. In rows with several events the earlier ones sit at (1, 1), so a position that the
        // last event did not update would show.
        std::vector<mouseEvent> events;
        // leftClicked is set by the press and survives the release within the frame.
        bool leftDown, leftClicked, rightDown, rightClicked;
        // The wheel arrives as button events and only the down half counts: two down and up pairs
        // of kWheelDown give -2, not -4. buttonsHeld also counts buttons without a world flag,
        // such as the middle one, and stops at 0.
        int wheel, buttonsHeld;
    };
    const mouseCase cases[] = {
        {"left press", {{kLeftButton, kButtonDown, 10, 20}}, true, true, false, false, 0, 1},
        {"left click",
         {{kLeftButton, kButtonDown, 1, 1}, {kLeftButton, kButtonUp, 10, 20}},
         false,
         true,
         false,
         false,
         0,
         0},
        {"right click",
         {{kRightButton, kButtonDown, 1, 1}, {kRightButton, kButtonUp, 10, 20}},
         false,
         false,
         false,
         true,
         0,
         0},
        {"middle press changes no world flag", {{1, kButtonDown, 10, 20}}, false, false, false, false, 0, 1},
        {"wheel up click",
         {{kWheelUp, kButtonDown, 1, 1}, {kWheelUp, kButtonUp, 10, 20}},
         false,
         false,
         false,
         false,
         1,
         0},
        {"wheel down twice",
         {{kWheelDown, kButtonDown, 1, 1},
          {kWheelDown, kButtonUp, 1, 1},
          {kWheelDown, kButtonDown, 1, 1},
          {kWheelDown, kButtonUp, 10, 20}},
         false,
         false,
         false,
         false,
         -2,
         0},
        {"release without press stops counting at zero",
         {{kLeftButton, kButtonUp, 10, 20}},
         false,
         false,
         false,
         false,
         0,
         0},
    };
    for (const mouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        world w;
        navCamera camera;
        for (const mouseEvent& e : c.events) {
            worldMouse(w, camera, e.button, e.state, e.x, e.y);
        }
        EXPECT_EQ(w.mouseLeftDown, c.leftDown);
        EXPECT_EQ(w.mouseLeftClicked, c.leftClicked);
        EXPECT_EQ(w.mouseRightDown, c.rightDown);
        EXPECT_EQ(w.mouseRightClicked, c.rightClicked);
        EXPECT_EQ(w.mouseWheel, c.wheel);
        EXPECT_EQ(camera.buttonsHeld, c.buttonsHeld);
        EXPECT_EQ(w.mouseX, 10);
        EXPECT_EQ(w.mouseY, 20);
        EXPECT_EQ(camera.lastX, 10);
        EXPECT_EQ(camera.lastY, 20);
    }
}

TEST(worldMouse, ClicksLastOneFrameAndTheWheelIsNeverReset) {
    world w;
    navCamera camera;
    worldMouse(w, camera, kLeftButton, kButtonDown, 0, 0);
    worldMouse(w, camera, kRightButton, kButtonDown, 0, 0);
    worldMouse(w, camera, kWheelUp, kButtonDown, 0, 0);
    clearFrameInput(w);
    EXPECT_FALSE(w.mouseLeftClicked);
    EXPECT_FALSE(w.mouseRightClicked);
    EXPECT_TRUE(w.mouseLeftDown);
    EXPECT_TRUE(w.mouseRightDown);
    // The wheel is a running total: the one notch up is still there after the frame ends.
    EXPECT_EQ(w.mouseWheel, 1);
}

TEST(worldMouse, MotionWithoutAButtonNeverTurnsAndAPressSetsTheDragStart) {
    world w;
    navCamera camera;
    const navFrame start = camera.frame;
    worldPassiveMotion(w, 300, 200);
    EXPECT_EQ(w.mouseX, 300);
    EXPECT_EQ(camera.lastX, 0) << "passive motion moved the navigation's last position";

    // The press at the far position starts the drag there, so the first drag step turns by nothing.
    worldMouse(w, camera, kLeftButton, kButtonDown, 300, 200);
    worldMotion(w, camera, 300, 200);
    EXPECT_EQ(camera.frame.right.x, start.right.x);
    EXPECT_EQ(camera.frame.right.y, start.right.y);
    EXPECT_EQ(camera.frame.back.y, start.back.y);
    EXPECT_EQ(camera.frame.back.z, start.back.z);

    worldMotion(w, camera, 310, 200);
    EXPECT_EQ(w.mouseX, 310);
    EXPECT_EQ(camera.lastX, 310);
    EXPECT_NE(camera.frame.back.x, start.back.x);
}

TEST(clearFrameInput, ClearsOnlyThePerFrameFlags) {
    world w;
    navCamera camera;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int k = 0; k < 256; ++k) {
        worldKeyDown(w, camera, static_cast<unsigned char>(k), 0, 0);
    }
    worldMouse(w, camera, kLeftButton, kButtonDown, 0, 0);
    worldMouse(w, camera, kRightButton, kButtonDown, 0, 0);
    clearFrameInput(w);
    for (int k = 0; k < 256; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(w.keysTyped[k]);
        EXPECT_TRUE(w.keysDown[k]);
        EXPECT_TRUE(w.keysToggled[k]);
    }
    EXPECT_FALSE(w.mouseLeftClicked);
    EXPECT_FALSE(w.mouseRightClicked);
    EXPECT_TRUE(w.mouseLeftDown);
    EXPECT_TRUE(w.mouseRightDown);
}
