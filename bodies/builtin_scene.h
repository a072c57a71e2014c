#pragma once

#include <memory>

#include "bodies/fvec3.h"
#include "bodies/geometry.h"

class shader;
struct bodyList;

// The list that addTetrahedron appends to; set by buildScene.
extern bodyList* currentBodyList;

// Where the camera starts in the built-in scene, in the navigation's coordinates (z up): the eye of the
// window program's first frame and of the headless renderer's default view.
constexpr fvec3 kBuiltinStartEye = {0.5f, -5.5f, 2.0f};

// Builds the built-in scene: a lamp and a sky (the lights), two pyramids and a floor.
std::unique_ptr<bodyList> buildScene();

// The built-in scene, built on first use and kept for the rest of the run.
const bodyList& sceneBodyList();

// Appends the four faces of a triangular pyramid to currentBodyList: an equilateral base of
// circumradius |axis| centred on centre, and the apex at distance |axis| from it.
void addTetrahedron(const vec3& centre, const std::shared_ptr<shader>& surfaceShader, const vec3& axis);
