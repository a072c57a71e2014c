// The window program: a window titled "Physics Simulation" in which the camera flies over the exactly
// rendered scene.

#include "physics/world_gl.h"

int main(int argc, char** argv) {
    return runWorld(argc, argv);
}
