#include "physics/frame_loop.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "physics/object.h"
#include "physics/world.h"

namespace {

// A draw measured as 0 s would have an infinite rate: the text shows this in place of the rate.
constexpr const char* kUnmeasuredRate = "--";

// Slow motion: simulated time at a tenth, the camera at half speed.
constexpr float kSlowMotionTime = 0.1f;
constexpr float kSlowMotionCamera = 0.5f;

} // namespace

float advanceFrameTime(frameLoop& loop, world& w, float now, const std::function<void(world*)>& setup) {
    // needSetup is still true only in the first frame, which therefore has a time step of 0.
    if (loop.needSetup) {
        loop.lastFrameTime = now;
    }
    w.dt = now - loop.lastFrameTime;
    if (w.dt > kLongestFrame) {
        w.dt = kLongestFrame;
    }
    loop.lastFrameTime = now;

    if (w.keysTyped['r']) {
        clearRootScene(w);
        w.time = 0;
        setup(&w);
    }

    if (w.keysToggled[' ']) {
        w.dt = 0;
    }
    float navigationFactor = 1.0f;
    if (w.keysToggled['b']) {
        w.dt = w.dt * kSlowMotionTime;
        navigationFactor = kSlowMotionCamera;
    }
    w.dt = loop.simSpeed * w.dt;
    w.time = w.time + w.dt;

    if (loop.needSetup) {
        setup(&w);
        loop.needSetup = false;
    }
    return navigationFactor;
}

void applySpeedKeys(world& w) {
    float speed = w.cameraSpeed;
    if (w.keysTyped['+'] || w.keysTyped['=']) {
        speed = speed * kCameraSpeedStep;
    }
    if (w.keysTyped['-']) {
        speed = speed / kCameraSpeedStep;
    }
    // A speed that would become zero or infinite could not be brought back.
    if (speed > 0 && std::isfinite(speed)) {
        w.cameraSpeed = speed;
    }
}

void clearRootScene(world& w) {
    physics::scene& root = *w.scene;
    while (root.objects.count > 0) {
        physics::object* first = root.objects[0];
        root.remove(first);
        delete first;
    }
}

bool slowMachineCheck(frameLoop& loop, float frameStart, float simulated, std::ostream& out) {
    if (simulated - frameStart > kSlowFrame) {
        loop.simSpeed = loop.simSpeed / 2;
        out << "Now running at " << loop.simSpeed << " speed (for your slow CPU)\n";
        out.flush();
        return true;
    }
    return false;
}

bool lockupFires(float drawTime, bool noLockupPrevention) {
    return drawTime > kLockupDrawTime && !noLockupPrevention;
}

bool screenshotWanted(frameLoop& loop, const world& w) {
    if (w.keysTyped['n']) {
        loop.screenshotPending = true;
    }
    const bool wanted = w.keysToggled['m'] || (loop.screenshotPending && w.imageComplete);
    if (wanted && w.imageComplete) {
        loop.screenshotPending = false;
    }
    return wanted;
}

std::string nextScreenshotName(frameLoop& loop) {
    char name[32];
    std::snprintf(name, sizeof name, "image%03d.ppm", loop.screenshotCount);
    ++loop.screenshotCount;
    return name;
}

std::string frameTimeText(float drawTime) {
    char text[100];
    if (drawTime == 0) {
        std::snprintf(text, sizeof text, "%.1f ms/frame (%s fps)", 0.0, kUnmeasuredRate);
    } else {
        std::snprintf(text, sizeof text, "%.1f ms/frame (%.1f fps)", static_cast<double>(drawTime) * 1000,
                      1 / static_cast<double>(drawTime));
    }
    return text;
}

float perspectiveAspect(const world& w) {
    // A window of zero height has no aspect ratio; use 1 rather than divide by zero.
    if (w.height == 0) {
        return 1;
    }
    return w.width / w.height;
}

void clearFrameInput(world& w) {
    for (bool& typed : w.keysTyped) {
        typed = false;
    }
    w.mouseLeftClicked = false;
    w.mouseRightClicked = false;
}
