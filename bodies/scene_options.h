#pragma once

// How a scene file is read: which of its axes is up, and whether a light rig lights it.

#include "bodies/geometry.h"

// The up axis of a scene file. The renderer's scene is y up; files converted from formats that are z up
// (STL, PLY and others) keep z up.
enum class sceneUp { y, z };

// What the loaders take besides the file.
struct sceneOptions {
    sceneUp up = sceneUp::y;
    // Adds the built-in scene's lamp and sky, placed and scaled over the file's bodies: for files
    // without lights, such as the formats that have no materials.
    bool lightRig = false;
};

// A file's point in the renderer's y-up frame: a z-up file's (x, y, z) becomes (x, z, -y), a rotation
// about x, so windings and sizes stay and every coordinate keeps its bits.
inline vec3 sceneFramePoint(const vec3& p, sceneUp up) {
    return up == sceneUp::z ? vec3{p.x, p.z, -p.y} : p;
}
