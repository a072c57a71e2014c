#pragma once

#include "bodies/fvec3.h"
#include "physics/key_flags.h"

// An orientation as three rows. After orthonormalize they are unit length, perpendicular and
// right-handed: back = right x up. The camera looks along -back.
struct navFrame {
    fvec3 right = {1, 0, 0};
    fvec3 up = {0, 0, 1};
    fvec3 back = {0, -1, 0};

    // Rebuilds the rows with up as the anchor: up keeps its direction, back comes from right and up,
    // right from up and back.
    void orthonormalize();
    // right += a * back, up += b * back, then orthonormalize.
    void rotate(double a, double b);
};

// The level camera frame at eye looking at target, in navigation coordinates (z up), built in single
// precision as the navigation builds it: back along eye - target, right horizontal, then re-orthonormalised
// with up as the anchor. False when target equals eye or lies straight above or below it.
bool levelFrame(const fvec3& eye, const fvec3& target, fvec3& right, fvec3& up, fvec3& back);

// The same level frame with its back axis along direction (eye - target, of any length); false when
// direction is zero or vertical.
bool levelFrameAlong(const fvec3& direction, fvec3& right, fvec3& up, fvec3& back);

// The flying camera: eye position, the steered orientation and its smoothed copy, and the input state
// the navigation callbacks keep.
struct navCamera {
    fvec3 position = {0, -3, 1.7f};
    navFrame frame;
    navFrame smoothFrame; // follows frame over time; never re-orthonormalised
    bool keepLevel = true;
    bool turned = false; // a drag turned the steered frame since the last update, which levels it
    keyFlags keys;
    int keysHeld = 0;
    bool keyStarted = false;  // set when keysHeld rises to 1; consumed by the next update
    bool escapeTyped = false; // Escape went down since the last update, even if it is up again
    int buttonsHeld = 0;
    int lastX = 0;
    int lastY = 0;
    float lastTime = 0; // wall-clock seconds at the previous update
};

// The navigation camera of the run.
extern navCamera theNavCamera;

// Radians the view turns per pixel of drag, in single precision.
constexpr float kDragTurnPerPixel = 0.005f;

// GLUT mouse button states.
constexpr int kButtonDown = 0;
constexpr int kButtonUp = 1;

constexpr unsigned char kEscapeKey = 27;

// The navigation callbacks. Those returning true ask for a redisplay.
bool navMouse(navCamera& camera, int button, int state, int x, int y);
void navMotion(navCamera& camera, int x, int y);
bool navKeyDown(navCamera& camera, unsigned char key, int x, int y);
void navKeyUp(navCamera& camera, unsigned char key, int x, int y);

// The weight with which the smoothed frame moves towards the steered one after e seconds:
// 1 - exp(-10 e) in extended precision, clamped to [0.01, 1].
long double smoothingWeight(float e);

// What one update asks of its caller.
struct navigationUpdate {
    bool redisplay = false; // keys or buttons are held, so keep frames coming
    bool exit = false;      // Escape is held or was typed: end the program with status 0
};

// The arithmetic of one navigation update at wall-clock time now (seconds) with speed in units per
// second: moves the eye along the steered axes, levels the steered frame and smooths the viewed one,
// which takes the steered frame exactly once rounding stops it moving.
// Stops right after the moves when Escape is held.
navigationUpdate stepNavigation(navCamera& camera, float speed, float now);
