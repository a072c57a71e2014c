#include "physics/world_gl.h"

#include <GL/glew.h>

#include <GL/glu.h>
#include <GL/glut.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "io/image_files.h"
#include "io/replacing_file.h"
#include "physics/config.h"
#include "physics/frame_loop.h"
#include "physics/navigation.h"
#include "physics/object.h"
#include "physics/world.h"

namespace {

frameLoop theFrameLoop;
worldContent theContent;

// Wall-clock seconds since glutInit, in single precision.
float wallClock() {
    return static_cast<float>(glutGet(GLUT_ELAPSED_TIME) * 0.001);
}

void postIf(bool redisplay) {
    if (redisplay) {
        glutPostRedisplay();
    }
}

// The bitmap font's line height and the overlay's margin, window pixels.
constexpr int kLineHeight = 15;
constexpr int kMargin = 10;

// Draws text with its baseline's left end at window pixel (x, y) from the lower left corner, in the
// current colour; the matrices must be identities.
void drawText(const std::string& text, int x, int y, int width, int height) {
    glRasterPos3f(-1 + 2.0f * static_cast<float>(x) / static_cast<float>(width),
                  -1 + 2.0f * static_cast<float>(y) / static_cast<float>(height), 0);
    for (const char c : text) {
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, c);
    }
}

// The key table over the image: white lines on a darkened panel at the top left.
void drawKeyTable(const std::vector<std::string>& lines, int width, int height) {
    int panelWidth = 0;
    for (const std::string& line : lines) {
        int lineWidth = 0;
        for (const char c : line) {
            lineWidth += glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, c);
        }
        panelWidth = std::max(panelWidth, lineWidth);
    }
    const int panelHeight = static_cast<int>(lines.size()) * kLineHeight;
    const float x0 = -1 + 2.0f * kMargin / static_cast<float>(width);
    const float x1 = -1 + 2.0f * static_cast<float>(3 * kMargin + panelWidth) / static_cast<float>(width);
    const float y1 = 1 - 2.0f * kMargin / static_cast<float>(height);
    const float y0 = 1 - 2.0f * static_cast<float>(3 * kMargin + panelHeight) / static_cast<float>(height);
    glColor4f(0, 0, 0, 0.7f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
    glColor3f(1, 1, 1);
    int y = height - 2 * kMargin - kLineHeight + 3;
    for (const std::string& line : lines) {
        drawText(line, 2 * kMargin, y, width, height);
        y -= kLineHeight;
    }
}

} // namespace

int runWorld(int argc, char** argv, const worldContent& content) {
    theContent = content;
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
    loadConfig("config.ini");
    glutSetKeyRepeat(GLUT_KEY_REPEAT_OFF);
    theNavCamera.position = {0, -3, 1.7f};
    if (theWorld == nullptr) {
        theWorld = new world();
    }
    theWorld->cameraSpeed = content.cameraSpeed;
    theWorld->scene = new physics::scene();
    glutInitWindowSize(static_cast<int>(theWorld->width), static_cast<int>(theWorld->height));
    glutCreateWindow("Physics Simulation");
    glewInit();
    theWorld->hasShaderObjects = glUseProgramObjectARB != nullptr;
    theWorld->hasBufferObjects = glBindBufferARB != nullptr;
    glutDisplayFunc(display);
    glutMouseFunc(worldMouse);
    glutMotionFunc(worldMotion);
    glutPassiveMotionFunc(worldPassiveMotion);
    glutKeyboardFunc(worldKeyDown);
    glutKeyboardUpFunc(worldKeyUp);
    glutMainLoop();
    return 0;
}

void worldMouse(int button, int state, int x, int y) {
    postIf(worldMouse(*theWorld, theNavCamera, button, state, x, y));
}

void worldMotion(int x, int y) {
    postIf(worldMotion(*theWorld, theNavCamera, x, y));
}

void worldPassiveMotion(int x, int y) {
    postIf(worldPassiveMotion(*theWorld, x, y));
}

void worldKeyDown(unsigned char key, int x, int y) {
    postIf(worldKeyDown(*theWorld, theNavCamera, key, x, y));
}

void worldKeyUp(unsigned char key, int x, int y) {
    postIf(worldKeyUp(*theWorld, theNavCamera, key, x, y));
}

void setupWorld(world* w) {
    setupWorld(w, theNavCamera, theContent.makeRenderer(), theContent.start);
}

void updateNavigation(float speed) {
    // The clock is read after all earlier drawing has completed.
    glFinish();
    const navigationUpdate update = stepNavigation(theNavCamera, speed, wallClock());
    postIf(update.redisplay);
    if (update.exit) {
        std::exit(0);
    }
    const navCamera& c = theNavCamera;
    const fvec3& eye = c.position;
    const fvec3& back = c.smoothFrame.back;
    const fvec3& up = c.smoothFrame.up;
    gluLookAt(eye.x, eye.y, eye.z, eye.x - back.x, eye.y - back.y, eye.z - back.z, up.x, up.y, up.z);
}

void writePPM(int x, int y, int width, int height, const char* name) {
    replacingFile file(name);
    if (!file.isOpen()) {
        return;
    }
    const size_t size = width > 0 && height > 0 ? static_cast<size_t>(width) * height * 3 : 0;
    std::vector<std::uint8_t> pixels(size);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (size > 0) {
        glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    // Only a file that was written completely is reported.
    if (file.commit(ppmBytes(width, height, pixels.data()))) {
        std::printf("Saved PPM image to '%s'...\n", name);
        std::fflush(stdout);
    }
}

void display() {
    world& w = *theWorld;
    const auto frameStart = std::chrono::steady_clock::now();

    // Time: the world's step, a reset, the first set-up; the camera's speed.
    const float now = wallClock();
    applySpeedKeys(w);
    const float navigationFactor =
        advanceFrameTime(theFrameLoop, w, now, [](world* target) { setupWorld(target); });

    // Render state.
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glClearColor(w.clearColor.r, w.clearColor.g, w.clearColor.b, w.clearColor.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Projection, then the camera's look-at on top of it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    w.width = static_cast<float>(glutGet(GLUT_WINDOW_WIDTH));
    w.height = static_cast<float>(glutGet(GLUT_WINDOW_HEIGHT));
    gluPerspective(w.fov, perspectiveAspect(w), 0.1, 1000);
    updateNavigation(navigationFactor * w.cameraSpeed);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor3f(1, 1, 1);

    w.scene->simulate(&w);
    slowMachineCheck(theFrameLoop, now, wallClock(), std::cout);

    // The draw, timed with the graphics work included: the whole frame, rendered on all cores, and its
    // upload. The steady clock resolves the few milliseconds such a frame now takes (GLUT's clock counts
    // whole milliseconds).
    glFinish();
    const auto drawStart = std::chrono::steady_clock::now();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    w.scene->draw(&w);
    glFinish();
    const float drawTime = std::chrono::duration<float>(std::chrono::steady_clock::now() - drawStart).count();

    if (lockupFires(drawTime, std::getenv("NO_LOCKUP_PREVENTION") != nullptr)) {
        std::fputs(kLockupMessage, stdout);
        std::exit(1);
    }

    // The screenshot holds the scene without the status line and the key table.
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    if (screenshotWanted(theFrameLoop, w)) {
        const std::string name = nextScreenshotName(theFrameLoop);
        writePPM(0, 0, width, height, name.c_str());
    }

    // The status line, and the key table while '?' is toggled on.
    const std::string text =
        theContent.statusLine ? theContent.statusLine(w, drawTime) : frameTimeText(drawTime);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (w.keysToggled['?'] && !theContent.keyTable.empty()) {
        drawKeyTable(theContent.keyTable, width, height);
    }
    glColor3f(1, 1, 1);
    glRasterPos3f(-0.95f, -0.95f, 0);
    for (const char c : text) {
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, c);
    }
    glPopAttrib();

    clearFrameInput(w);
    glutPostRedisplay();
    glutSwapBuffers();

    // A frame with little to draw waits out the shortest frame.
    const auto shortest = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<float>(kShortestFrame));
    std::this_thread::sleep_until(frameStart + shortest);
}
