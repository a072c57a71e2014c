#pragma once

#include "bodies/builtin_scene.h"
#include "bodies/fcolor.h"
#include "physics/key_flags.h"
#include "physics/navigation.h"

struct navCamera;

namespace physics {
class object;
class scene;
} // namespace physics

// The state the whole shell shares: the root scene, simulated time, window size, camera settings and the
// keyboard and mouse state as the input callbacks leave it.
struct world {
    physics::scene* scene = nullptr; // the root scene; the world owns it
    bool hasBufferObjects = false;   // glBindBufferARB is present
    bool hasShaderObjects = false;   // glUseProgramObjectARB is present
    double time = 0;                 // simulated seconds since start-up or the last reset
    float dt = 0;                    // simulated seconds added in the current frame
    fcolor clearColor = {1, 1, 1, 0};
    float width = 1024;
    float height = 768;
    float fov = 70;        // degrees
    float cameraSpeed = 2; // world units per second
    keyFlags keysDown;
    keyFlags keysTyped; // went down in this frame
    keyFlags keysToggled;
    int mouseX = 0; // window pixels, origin at the top left
    int mouseY = 0;
    bool mouseLeftDown = false;
    bool mouseLeftClicked = false;
    bool mouseRightDown = false;
    bool mouseRightClicked = false;
    int mouseWheel = 0;        // net wheel clicks, +1 up, -1 down; never reset
    bool imageComplete = true; // the renderer shows its final image of the view; set by it every frame
};

// The world of the run, created at start-up.
extern world* theWorld;

// GLUT's mouse buttons.
constexpr int kLeftButton = 0;
constexpr int kRightButton = 2;
constexpr int kWheelUp = 3;
constexpr int kWheelDown = 4;

// The world callbacks' bookkeeping, which also does the navigation's. Each returns true when it asks for
// a redisplay.
bool worldMouse(world& w, navCamera& camera, int button, int state, int x, int y);
bool worldMotion(world& w, navCamera& camera, int x, int y);
bool worldPassiveMotion(world& w, int x, int y);
bool worldKeyDown(world& w, navCamera& camera, unsigned char key, int x, int y);
bool worldKeyUp(world& w, navCamera& camera, unsigned char key, int x, int y);

// Where the world set-up puts the camera: the eye always, the orientation only when one is given.
struct cameraStart {
    fvec3 position = kBuiltinStartEye;
    bool setsOrientation = false; // the built-in scene keeps the direction the camera was turned to
    navFrame frame;
};

// Puts the world into its starting state: appends renderer (the scene takes it), sets the background and
// places the camera at start. Leaves the time and the input state alone, and the camera's orientation
// too unless start gives one.
void setupWorld(world* w, navCamera& camera, physics::object* renderer, const cameraStart& start = {});
