#pragma once

#include <memory>

#include "bodies/fcolor.h"
#include "bodies/fvec3.h"
#include "bodies/geometry.h"

class shader;
struct bodyList;

// The list that addTetrahedron appends to; set by buildScene.
extern bodyList* currentBodyList;

// Where the camera starts in the built-in scene, in the navigation's coordinates (z up): the eye of the
// window program's first frame and of the headless renderer's default view.
constexpr fvec3 kBuiltinStartEye = {0.5f, -5.5f, 2.0f};

// The built-in scene's lights, each one triangle facing down: a bright lamp high above and a large bluish
// sky lower down. The light rig of scene files copies them.
constexpr vec3 kBuiltinLampCorners[3] = {{8.1, 40, 4}, {-12.1, 40, 4}, {-2, 40, -6.1}};
constexpr fcolor kBuiltinLampColor = {27.4482899f, 24.7034607f, 21.9586315f, 27.4482899f};
constexpr vec3 kBuiltinSkyCorners[3] = {{50, 10, 25}, {-50, 10, 25}, {0, 10, -50}};
constexpr fcolor kBuiltinSkyColor = {static_cast<float>(0.2625), static_cast<float>(0.315),
                                     static_cast<float>(0.4725), static_cast<float>(0.525)};

// Builds the built-in scene: a lamp and a sky (the lights), two pyramids and a floor.
std::unique_ptr<bodyList> buildScene();

// The built-in scene, built on first use and kept for the rest of the run.
const bodyList& sceneBodyList();

// Appends the four faces of a triangular pyramid to currentBodyList: an equilateral base of
// circumradius |axis| centred on centre, and the apex at distance |axis| from it.
void addTetrahedron(const vec3& centre, const std::shared_ptr<shader>& surfaceShader, const vec3& axis);
