#pragma once

// The body list of a loaded scene file, and the light rig that lights a file without lights.

#include <memory>
#include <vector>

#include "bodies/geometry.h"

class body;
class shader;
struct bodyList;

// The middle of the top of the built-in scene's ordinary bodies' bounds (the floor's middle, the higher
// pyramid's apex): where its lamp and sky stand over them.
constexpr vec3 kBuiltinTopCentre = {0, 0.935346800049926, -2.8};

// The light rig for bodies within the box low..high: the built-in scene's lamp and sky, with their
// colours, placed over the box as they stand over the built-in bodies (relative to the middle of the
// top of the box) and scaled by the box's longest side over the built-in scene's.
std::vector<std::unique_ptr<body>> lightRig(const vec3& low, const vec3& high);

// Cuts a face (its corners in order) into triangles as every loader cuts them (triangulatePolygon) and
// appends one body of the shader per triangle with area, to lights or to others.
void appendFaceTriangles(const std::vector<vec3>& corners, const std::shared_ptr<shader>& s, bool light,
                         std::vector<std::unique_ptr<body>>& lights,
                         std::vector<std::unique_ptr<body>>& others);

// The body list of a scene file's faces: its lights first, in order, then, with lightRig, the rig placed
// over the ordinary bodies (over the lights when there are none), then the ordinary bodies; totals and
// near distance computed. Null when there is no light. At least one body must be given.
std::unique_ptr<bodyList> assembleScene(std::vector<std::unique_ptr<body>> lights,
                                        std::vector<std::unique_ptr<body>> others, bool lightRig);
