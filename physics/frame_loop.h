#pragma once

#include <functional>
#include <iosfwd>
#include <string>

struct world;

// The frame loop's own state, kept for the whole run.
struct frameLoop {
    float lastFrameTime = 0; // wall-clock seconds at the start of the previous frame
    float simSpeed = 1.0f;   // wall-clock to simulated time; only ever halved
    bool needSetup = true;   // the world set-up has not run yet; true only during the first frame
    int screenshotCount = 0; // number of the next screenshot file
};

// The longest wall-clock step one frame turns into simulated time, seconds.
constexpr float kLongestFrame = 1.0f;
// A frame whose simulation part takes longer than this halves simSpeed, seconds.
constexpr float kSlowFrame = 0.5f;
// A draw longer than this ends the program unless NO_LOCKUP_PREVENTION is set, seconds.
constexpr float kLockupDrawTime = 10.0f;

constexpr const char* kLockupMessage = "physics/world: lockup prevention--exiting program.\n";

// Frame steps 1 to 7 at wall-clock time now: the world's time step (clamped, reset, paused, slowed and
// scaled by simSpeed), the reset, and the first set-up. setup is the world set-up, called on the first
// frame and after each reset on an empty root scene. Returns the factor for the camera's speed.
float advanceFrameTime(frameLoop& loop, world& w, float now, const std::function<void(world*)>& setup);

// Empties the root scene, destroying every object it held, first to last.
void clearRootScene(world& w);

// The slow-machine rule: when more than half a second passed between the frame's start and the end of
// its simulation, halves simSpeed and says so on out. Returns whether it did.
bool slowMachineCheck(frameLoop& loop, float frameStart, float simulated, std::ostream& out);

// Whether a draw of drawTime seconds ends the program.
bool lockupFires(float drawTime, bool noLockupPrevention);

// Whether this frame saves a screenshot ('n' typed or movie mode 'm' on).
bool screenshotWanted(const world& w);

// The next screenshot's file name, "image%03d.ppm"; uses up its number.
std::string nextScreenshotName(frameLoop& loop);

// The text shown in the window's corner for a draw of drawTime seconds.
std::string frameTimeText(float drawTime);

// The aspect ratio of the frame's perspective.
float perspectiveAspect(const world& w);

// Clears the flags that hold for one frame: every keysTyped and both click flags.
void clearFrameInput(world& w);
