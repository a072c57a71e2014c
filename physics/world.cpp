/*
 * Turns mouse and key events into changes of the world's input fields, hands most of them on to
 * the navigation camera, and fills in the world's starting state. Down flags follow the button or
 * key, while clicked and typed flags are only ever set by the handlers, so the frame that reads
 * them has to clear them. The bool results tell the caller whether to redraw.
 */
#include "physics/world.h"

#include "physics/navigation.h"
#include "physics/object.h"

world* theWorld = nullptr;

bool worldMouse(world& w, navCamera& camera, int button, int state, int x, int y) {
    if (state == kButtonDown) {
        if (button == kLeftButton) {
            w.mouseLeftDown = true;
            w.mouseLeftClicked = true;
        } else if (button == kRightButton) {
            w.mouseRightDown = true;
            w.mouseRightClicked = true;
        } else if (button == kWheelUp) {
            // The wheel counts on the down event only, so a click that also sends an up event
            // counts once.
            ++w.mouseWheel;
        } else if (button == kWheelDown) {
            --w.mouseWheel;
        }
    } else if (state == kButtonUp) {
        if (button == kLeftButton) {
            w.mouseLeftDown = false;
        } else if (button == kRightButton) {
            w.mouseRightDown = false;
        }
    }
    w.mouseX = x;
    w.mouseY = y;
    return navMouse(camera, button, state, x, y);
}

bool worldMotion(world& w, navCamera& camera, int x, int y) {
    navMotion(camera, x, y);
    w.mouseX = x;
    w.mouseY = y;
    return true;
}

bool worldPassiveMotion(world& w, int x, int y) {
    w.mouseX = x;
    w.mouseY = y;
    return true;
}

bool worldKeyDown(world& w, navCamera& camera, unsigned char key, int x, int y) {
    // Only a fresh press counts as typed and flips the toggle.
    if (!w.keysDown[key]) {
        w.keysTyped[key] = true;
        w.keysToggled[key] = !w.keysToggled[key];
    }
    w.keysDown[key] = true;
    return navKeyDown(camera, key, x, y);
}

bool worldKeyUp(world& w, navCamera& camera, unsigned char key, int x, int y) {
    w.keysDown[key] = false;
    navKeyUp(camera, key, x, y);
    return true;
}

void setupWorld(world* w, navCamera& camera, physics::object* renderer, const cameraStart& start) {
    w->scene->add(renderer);
    w->clearColor.r = 0.6f;
    w->clearColor.g = 0.6f;
    w->clearColor.b = 1.0f;
    camera.position = start.position;
    if (start.setsOrientation) {
        camera.frame = start.frame;
        // Both frames are set, so the smoothed view starts at the given orientation instead of
        // swinging round to it.
        camera.smoothFrame = start.frame;
    }
}
