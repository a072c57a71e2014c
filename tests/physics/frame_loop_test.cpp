/*
 * Drives the frame loop with made-up clock times instead of a window, and checks what it does to
 * the world, the scene and the camera. Most time tests go through a small shell: a first frame
 * performs the set-up and fixes the starting time, and later frames then measure their gap from
 * the frame before. Key arrays are set by hand to stand for typed, held or toggled keys. The
 * remaining tests call the helpers for slow machines, lockups, screenshots, texts, aspect and
 * camera speed directly. Times are mostly binary fractions, so exact comparison of floats works.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "physics/frame_loop.h"
#include "physics/navigation.h"
#include "physics/object.h"
#include "physics/world.h"

namespace {

// Adds one to the caller's counter when destroyed, so a test can count deletions without touching
// a dead object.
class countedObject : public physics::object {
  public:
    explicit countedObject(int& destroyed) : destroyed_(destroyed) {}
    ~countedObject() override { ++destroyed_; }
    void draw(world*) override {}

  private:
    int& destroyed_;
};

// A world with its root scene, a camera and a set-up that records its calls and does what the world
// set-up does with a stand-in renderer.
struct shell {
    world w;
    navCamera camera;
    physics::scene root;
    frameLoop loop;
    int setups = 0;
    int destroyed = 0;

    // The world points into this same shell, so a copied shell would still use the root scene of
    // the first.
    shell() { w.scene = &root; }

    // Runs one frame at clock time now and returns the camera's speed factor. The set-up is passed
    // on every call; the loop decides whether it runs, and setups shows how often it did.
    float frame(float now) {
        return advanceFrameTime(loop, w, now, [this](world* target) {
            ++setups;
            setupWorld(target, camera, new countedObject(destroyed));
        });
    }
};

} // namespace

// The clear colour is white before any set-up; setupWorld changes it later, as the first-frame
// test checks.
TEST(world, StartsWithTheDocumentedValues) {
    const world w;
    EXPECT_EQ(w.scene, nullptr);
    EXPECT_EQ(w.time, 0.0);
    EXPECT_EQ(w.dt, 0.0f);
    EXPECT_EQ(w.clearColor, (fcolor{1, 1, 1, 0}));
    EXPECT_EQ(w.width, 1024.0f);
    EXPECT_EQ(w.height, 768.0f);
    EXPECT_EQ(w.fov, 70.0f);
    EXPECT_EQ(w.cameraSpeed, 2.0f);
    for (int k = 0; k < 256; ++k) {
        ASSERT_FALSE(w.keysDown[k] || w.keysTyped[k] || w.keysToggled[k]) << k;
    }
    EXPECT_FALSE(w.hasBufferObjects || w.hasShaderObjects || w.mouseLeftDown || w.mouseRightDown);
    EXPECT_EQ(w.mouseWheel, 0);
}

// With no earlier frame to measure from, the clock value 12.5 must not count as elapsed time. It
// is only stored, so the next frame at 12.75 gives a step of 0.25.
TEST(frameLoop, FirstFrameSetsUpTheWorldWithoutTime) {
    shell s;
    const float factor = s.frame(12.5f);
    EXPECT_EQ(s.w.dt, 0.0f);
    EXPECT_EQ(s.w.time, 0.0);
    EXPECT_EQ(s.loop.lastFrameTime, 12.5f);
    EXPECT_FALSE(s.loop.needSetup);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(s.setups, 1);
    EXPECT_EQ(s.root.objects.count, 1);
    EXPECT_EQ(s.camera.position.x, 0.5f);
    EXPECT_EQ(s.camera.position.y, -5.5f);
    EXPECT_EQ(s.camera.position.z, 2.0f);
    EXPECT_EQ(s.w.clearColor, (fcolor{0.6f, 0.6f, 1.0f, 0}));

    // Later frames do not set up again.
    s.frame(12.75f);
    EXPECT_EQ(s.setups, 1);
    EXPECT_EQ(s.w.dt, 0.25f);
    EXPECT_EQ(s.w.time, 0.25);
}

TEST(frameLoop, TimeStepIsClampedThenPausedSlowedAndScaled) {
    // The expected dt values are written as float products because they are compared exactly. Slow
    // motion with simSpeed 0.5 takes a gap of 0.5 to 0.05 and then to 0.025. The factor follows
    // slow motion alone, not pause or simSpeed.
    struct timeCase {
        const char* name;
        float gap;
        bool paused, slow;
        float simSpeed;
        float dt, factor;
    };
    const timeCase cases[] = {
        {"a normal frame", 0.25f, false, false, 1, 0.25f, 1},
        {"exactly one second", 1, false, false, 1, 1, 1},
        {"a long gap is clamped to one second", 7.5f, false, false, 1, 1, 1},
        {"clamped, then scaled by simSpeed", 7.5f, false, false, 0.25f, 0.25f, 1},
        {"clamped, then slow motion", 7.5f, false, true, 1, 1.0f * 0.1f, 0.5f},
        {"slow motion and simSpeed", 0.5f, false, true, 0.5f, 0.5f * (0.5f * 0.1f), 0.5f},
        {"paused keeps the camera at full speed", 0.5f, true, false, 1, 0, 1},
        {"paused and slow motion", 7.5f, true, true, 1, 0, 0.5f},
    };
    for (const timeCase& c : cases) {
        SCOPED_TRACE(c.name);
        shell s;
        // This frame performs the set-up and sets the last frame time to 100, so that the next one
        // measures exactly c.gap.
        s.frame(100);
        // A starting time other than zero shows that the step is added to the time and does not
        // replace it.
        s.w.time = 3;
        s.loop.simSpeed = c.simSpeed;
        // Pause and slow motion follow the toggled state of their keys, so they last over frames
        // without the key being held.
        s.w.keysToggled[' '] = c.paused;
        s.w.keysToggled['b'] = c.slow;
        const float factor = s.frame(100 + c.gap);
        EXPECT_EQ(s.w.dt, c.dt);
        EXPECT_EQ(s.w.time, 3 + static_cast<double>(c.dt));
        EXPECT_EQ(factor, c.factor);
        EXPECT_EQ(s.loop.lastFrameTime, 100 + c.gap);
    }
}

// A reset rebuilds the scene and moves the camera home, but keeps the camera's orientation and the
// simulation speed.
TEST(frameLoop, ResetDestroysEveryObjectAndStartsTimeWithThisFrame) {
    shell s;
    s.frame(1);
    s.root.add(new countedObject(s.destroyed));
    s.root.add(new countedObject(s.destroyed));
    s.w.time = 40;
    // The camera was flown and turned.
    s.camera.position = {9, 9, 9};
    s.camera.frame.rotate(0.4, -0.2);
    s.camera.smoothFrame.rotate(0.4, -0.2);
    // A copy taken after the turn, since the check is that the reset leaves the view direction as
    // it was.
    const navFrame turned = s.camera.frame;
    const float simSpeedBefore = s.loop.simSpeed = 0.5f;
    s.w.keysTyped['r'] = true;

    s.frame(1.5f);
    // The object from the first set-up and the two added above; the one made by the second set-up
    // is still alive.
    EXPECT_EQ(s.destroyed, 3);
    EXPECT_EQ(s.root.objects.count, 1);
    EXPECT_EQ(s.setups, 2);
    // The old time of 40 is dropped and this frame's own step is then added: a gap of 0.5 times
    // simSpeed 0.5 gives 0.25.
    EXPECT_EQ(s.w.time, static_cast<double>(s.w.dt));
    EXPECT_EQ(s.w.dt, 0.25f);
    EXPECT_EQ(s.loop.simSpeed, simSpeedBefore);
    EXPECT_EQ(s.camera.position.x, 0.5f);
    EXPECT_EQ(s.camera.position.y, -5.5f);
    EXPECT_EQ(s.camera.position.z, 2.0f);
    EXPECT_EQ(s.camera.frame.back.x, turned.back.x);
    EXPECT_EQ(s.camera.frame.back.z, turned.back.z);
    EXPECT_EQ(s.camera.frame.up.y, turned.up.y);
}

// Guards against steps left over from before a reset. The clock restarts with the reset frame, so
// the time is about 0.005 at 0.505, too short for a step, and about 0.02 at 0.52, enough for
// exactly one.
TEST(frameLoop, NothingIsSteppedAfterAResetUntilAWholeStepHasPassed) {
    struct stepper : physics::object {
        int steps = 0;
        void draw(world*) override {}
        void simulate(world*) override { ++steps; }
    };
    world w;
    physics::scene root;
    w.scene = &root;
    frameLoop loop;
    // Always points to the newest stepper. A reset destroys the previous one, so its pointer must
    // not be kept for later checks.
    stepper* current = nullptr;
    const auto setup = [&current](world* target) {
        current = new stepper();
        target->scene->add(current);
    };
    advanceFrameTime(loop, w, 0, setup);
    advanceFrameTime(loop, w, 0.5f, setup);
    root.simulate(&w);
    // Shows that steps do happen before the reset, so that the zero below means something.
    EXPECT_GT(current->steps, 40);

    w.keysTyped['r'] = true;
    advanceFrameTime(loop, w, 0.505f, setup);
    // Cleared by hand so that the frame at 0.52 cannot count as another reset, which would start
    // the time again.
    w.keysTyped['r'] = false;
    root.simulate(&w);
    EXPECT_EQ(current->steps, 0);
    advanceFrameTime(loop, w, 0.52f, setup);
    root.simulate(&w);
    EXPECT_EQ(current->steps, 1);
}

TEST(frameLoop, SlowFramesHalveSimSpeedAndSaySo) {
    frameLoop loop;
    std::ostringstream out;
    EXPECT_FALSE(slowMachineCheck(loop, 20, 20.5f, out)) << "exactly half a second is not slow";
    EXPECT_TRUE(slowMachineCheck(loop, 20, 20.75f, out));
    EXPECT_TRUE(slowMachineCheck(loop, 30, 31, out));
    // A quick frame prints nothing and does not restore the speed: the next slow frame goes on
    // from 0.25 to 0.125.
    EXPECT_FALSE(slowMachineCheck(loop, 40, 40.25f, out));
    EXPECT_TRUE(slowMachineCheck(loop, 50, 52, out));
    EXPECT_EQ(out.str(), "Now running at 0.5 speed (for your slow CPU)\n"
                         "Now running at 0.25 speed (for your slow CPU)\n"
                         "Now running at 0.125 speed (for your slow CPU)\n");
    EXPECT_EQ(loop.simSpeed, 0.125f);
}

TEST(frameLoop, SimSpeedMessageUsesTheDefaultFloatFormat) {
    frameLoop loop;
    std::ostringstream out;
    // Twelve slow frames halve the speed from 1 to 2^-12, which is 0.000244140625. The stream
    // holds all twelve messages, so the last one is cut out.
    for (int i = 0; i < 12; ++i) {
        slowMachineCheck(loop, 0, 1, out);
    }
    // 2^-12 has more than six significant digits, which the default format rounds.
    const std::string last = out.str().substr(out.str().rfind("Now"));
    EXPECT_EQ(last, "Now running at 0.000244141 speed (for your slow CPU)\n");
}

TEST(frameLoop, LockupFiresOnlyAfterMoreThanTenSeconds) {
    EXPECT_FALSE(lockupFires(9.5f, false));
    EXPECT_FALSE(lockupFires(10, false));
    // The smallest float above 10, which pins the limit as strictly greater. A true second
    // argument holds the alarm back however long the time.
    EXPECT_TRUE(lockupFires(std::nextafter(10.0f, 11.0f), false));
    EXPECT_FALSE(lockupFires(std::nextafter(10.0f, 11.0f), true));
    EXPECT_FALSE(lockupFires(1e6f, true));
}

// A typed n is remembered until the image is complete, and typing it again meanwhile adds no
// second shot. Movie mode saves every frame, complete or not. A movie shot of an incomplete image
// does not use up the waiting n, so that one still gets its own shot later.
TEST(frameLoop, ScreenshotsOnTypedNOrMovieMode) {
    // Frames in order: n typed, movie on, the image complete; whether each saves a shot.
    struct frame {
        bool typedN, movie, complete;
        bool wanted;
    };
    struct shotCase {
        const char* name;
        std::vector<frame> frames;
    };
    const shotCase cases[] = {
        {"nothing", {{false, false, true, false}}},
        {"n typed", {{true, false, true, true}, {false, false, true, false}}},
        {"movie mode", {{false, true, true, true}, {false, true, false, true}}},
        {"both give one shot", {{true, true, true, true}, {false, false, true, false}}},
        {"n waits for the image",
         {{true, false, false, false},
          {false, false, false, false},
          {false, false, true, true},
          {false, false, true, false}}},
        {"n typed twice while waiting gives one shot",
         {{true, false, false, false},
          {true, false, false, false},
          {false, false, true, true},
          {false, false, true, false}}},
        {"movie frames while n waits",
         {{true, true, false, true},
          {false, false, false, false},
          {false, false, true, true},
          {false, false, true, false}}},
    };
    for (const shotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One loop serves all frames of a case while the world is made anew for each, so a waiting
        // n can only be remembered in the loop.
        frameLoop loop;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            SCOPED_TRACE(k);
            const frame& f = c.frames[k];
            world w;
            w.keysTyped['n'] = f.typedN;
            w.keysToggled['m'] = f.movie;
            w.imageComplete = f.complete;
            w.keysDown['n'] = true;  // held is not typed
            w.keysTyped['m'] = true; // typed m is not movie mode
            // Set opposite to the typed state, so that reading the wrong key array would give a
            // wrong answer.
            w.keysToggled['n'] = !f.typedN;
            EXPECT_EQ(screenshotWanted(loop, w), f.wanted);
        }
    }
}

// Three digits are a minimum width, not a limit: after 999 the name simply grows. The counter
// moves on with each name, so two calls from 999 leave 1001.
TEST(frameLoop, ScreenshotNamesCountUpAndGrowPastThreeDigits) {
    frameLoop loop;
    EXPECT_EQ(nextScreenshotName(loop), "image000.ppm");
    EXPECT_EQ(nextScreenshotName(loop), "image001.ppm");
    loop.screenshotCount = 999;
    EXPECT_EQ(nextScreenshotName(loop), "image999.ppm");
    EXPECT_EQ(nextScreenshotName(loop), "image1000.ppm");
    EXPECT_EQ(loop.screenshotCount, 1001);
}

// Milliseconds are the time times 1000 and the rate is its inverse: 12.5 s gives 0.08 frames per
// second, shown as 0.1. A time of zero has no inverse and shows dashes.
TEST(frameLoop, FrameTimeText) {
    struct textCase {
        const char* name;
        float drawTime;
        const char* text;
    };
    const textCase cases[] = {
        {"a quarter second", 0.25f, "250.0 ms/frame (4.0 fps)"},
        {"a fast draw", 0.004f, "4.0 ms/frame (250.0 fps)"},
        {"a slow draw", 12.5f, "12500.0 ms/frame (0.1 fps)"},
        {"nothing measured has no rate", 0, "0.0 ms/frame (-- fps)"},
    };
    for (const textCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameTimeText(c.drawTime), c.text);
    }
}

TEST(frameLoop, PerspectiveAspect) {
    world w;
    w.width = 160;
    w.height = 120;
    EXPECT_EQ(perspectiveAspect(w), 160.0f / 120.0f);
    // A window of no height must give a usable aspect of 1 rather than a division by zero.
    w.height = 0;
    EXPECT_EQ(perspectiveAspect(w), 1.0f);
}

// Doubling and halving are exact in binary floats, so 55.6 returns unchanged when both keys are
// typed. 1e-45 becomes the smallest positive float, whose half would round to zero, and twice 3e38
// would overflow; in both cases the old speed stays.
TEST(frameLoop, SpeedKeysDoubleAndHalveTheCameraSpeed) {
    struct speedCase {
        const char* name;
        const char* typed;
        float before;
        float after;
    };
    const speedCase cases[] = {
        {"nothing", "", 2, 2},
        {"plus", "+", 2, 4},
        {"equals is plus without shift", "=", 2, 4},
        {"minus", "-", 2, 1},
        {"plus and minus cancel", "+-", 55.6f, 55.6f},
        {"held keys are not typed", "", 3, 3},
        {"never down to zero", "-", 1e-45f, 1e-45f},
        {"never up to infinity", "+", 3e38f, 3e38f},
    };
    for (const speedCase& c : cases) {
        SCOPED_TRACE(c.name);
        world w;
        w.cameraSpeed = c.before;
        // Held plus and toggled minus are set in every case, so a result that reacts to either of
        // them fails.
        w.keysDown['+'] = true;
        w.keysToggled['-'] = true;
        for (const char* k = c.typed; *k != 0; ++k) {
            // The cast keeps the index from going negative where char is signed.
            w.keysTyped[static_cast<unsigned char>(*k)] = true;
        }
        applySpeedKeys(w);
        EXPECT_EQ(w.cameraSpeed, c.after);
    }
}
