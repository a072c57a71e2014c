#pragma once

struct world;

// The window program's GL side: start-up, the GLUT callbacks and the wrappers around GL and GLUT.

// Runs the start-up and enters the toolkit's main loop, which does not return.
int runWorld(int argc, char** argv);

// The display callback: one frame.
void display();

// The GLUT callbacks on the window; they record input and ask for a redisplay.
void worldMouse(int button, int state, int x, int y);
void worldMotion(int x, int y);
void worldPassiveMotion(int x, int y);
void worldKeyDown(unsigned char key, int x, int y);
void worldKeyUp(unsigned char key, int x, int y);

// Puts one new renderer into the root scene, sets the background and places the eye.
void setupWorld(world* w);

// Moves, levels and smooths the navigation camera on its own clock and applies its view with gluLookAt
// to the current matrix. Ends the program when Escape is held.
void updateNavigation(float speed);

// Saves the window rectangle with lower left corner (x, y) as a binary PPM named name.
void writePPM(int x, int y, int width, int height, const char* name);
