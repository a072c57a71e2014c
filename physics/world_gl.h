#pragma once

#include <functional>
#include <string>
#include <vector>

#include "physics/world.h"

// The window program's GL side: start-up, the GLUT callbacks and the wrappers around GL and GLUT.

// What the application puts into the world at start-up and after every reset: a new renderer object,
// which the root scene then owns, and the camera's start; and for the whole run the camera's speed, the
// status line shown in the lower left corner and the lines that '?' shows over the image.
struct worldContent {
    std::function<physics::object*()> makeRenderer;
    cameraStart start;
    float cameraSpeed = 2; // world units per second at start-up
    // The status line for a frame whose draw took drawTime seconds; the frame time alone when empty.
    std::function<std::string(const world&, float drawTime)> statusLine;
    std::vector<std::string> keyTable;
};

// Runs the start-up with the application's content and enters the toolkit's main loop, which does not
// return.
int runWorld(int argc, char** argv, const worldContent& content);

// The display callback: one frame.
void display();

// The GLUT callbacks on the window; they record input and ask for a redisplay.
void worldMouse(int button, int state, int x, int y);
void worldMotion(int x, int y);
void worldPassiveMotion(int x, int y);
void worldKeyDown(unsigned char key, int x, int y);
void worldKeyUp(unsigned char key, int x, int y);

// Puts one new renderer into the root scene, sets the background and places the camera.
void setupWorld(world* w);

// Moves, levels and smooths the navigation camera on its own clock and applies its view with gluLookAt
// to the current matrix. Ends the program when Escape is held.
void updateNavigation(float speed);

// Saves the window rectangle with lower left corner (x, y) as a binary PPM named name.
void writePPM(int x, int y, int width, int height, const char* name);
