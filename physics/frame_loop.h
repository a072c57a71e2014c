#pragma once

#include <functional>
#include <iosfwd>
#include <string>

struct world;

// The frame loop's own state, kept for the whole run.
struct frameLoop {
    float lastFrameTime = 0;        // wall-clock seconds at the start of the previous frame
    float simSpeed = 1.0f;          // wall-clock to simulated time; only ever halved
    bool needSetup = true;          // the world set-up has not run yet; true only during the first frame
    int screenshotCount = 0;        // number of the next screenshot file
    bool screenshotPending = false; // n was typed and the image shown is not yet complete
};

// The longest wall-clock step one frame turns into simulated time, seconds.
constexpr float kLongestFrame = 1.0f;
// A frame whose simulation part takes longer than this halves simSpeed, seconds.
constexpr float kSlowFrame = 0.5f;
// A draw longer than this ends the program unless NO_LOCKUP_PREVENTION is set, seconds.
constexpr float kLockupDrawTime = 10.0f;

// The keys + (or =) and - multiply and divide the camera speed by this.
constexpr float kCameraSpeedStep = 2;

// The shortest frame, seconds: a frame that has nothing to draw waits out the rest, so that a still view
// neither spins a processor nor writes movie frames faster than a display shows them.
constexpr float kShortestFrame = 1.0f / 60;

constexpr const char* kLockupMessage = "physics/world: lockup prevention--exiting program.\n";

// Frame steps 1 to 7 at wall-clock time now: the world's time step (clamped, reset, paused, slowed and
// scaled by simSpeed), the reset, and the first set-up. setup is the world set-up, called on the first
// frame and after each reset on an empty root scene. Returns the factor for the camera's speed.
float advanceFrameTime(frameLoop& loop, world& w, float now, const std::function<void(world*)>& setup);

// The speed keys typed in this frame: each '+' or '=' multiplies w.cameraSpeed by kCameraSpeedStep, each
// '-' divides it; a speed that would become zero or infinite stays as it is.
void applySpeedKeys(world& w);

// Empties the root scene, destroying every object it held, first to last.
void clearRootScene(world& w);

// The slow-machine rule: when more than half a second passed between the frame's start and the end of
// its simulation, halves simSpeed and says so on out. Returns whether it did.
bool slowMachineCheck(frameLoop& loop, float frameStart, float simulated, std::ostream& out);

// Whether a draw of drawTime seconds ends the program.
bool lockupFires(float drawTime, bool noLockupPrevention);

// Whether this frame saves a screenshot: movie mode 'm' on, or 'n' typed in this frame or earlier and the
// image complete (w.imageComplete); a typed one waits for the image.
bool screenshotWanted(frameLoop& loop, const world& w);

// The next screenshot's file name, "image%03d.ppm"; uses up its number.
std::string nextScreenshotName(frameLoop& loop);

// The text shown in the window's corner for a draw of drawTime seconds.
std::string frameTimeText(float drawTime);

// The aspect ratio of the frame's perspective.
float perspectiveAspect(const world& w);

// Clears the flags that hold for one frame: every keysTyped and both click flags.
void clearFrameInput(world& w);
