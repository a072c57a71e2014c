#pragma once

// Scene files of the mesh formats (glTF 2.0, PLY, STL, OFF), read through assimp.

#include <memory>
#include <string>

#include "bodies/scene_options.h"

struct bodyList;

// Whether the path's extension (in any case) names a mesh format: .gltf, .glb, .ply, .stl or .off.
bool isMeshFile(const std::string& path);

// Loads a mesh file into a new body list, built as an OBJ file's: one one-sided polygon per triangle,
// with the file's winding (turned where a glTF node mirrors), placed by the file's node transforms. glTF
// materials give each face its albedo (base colour factor) or make it a light (emissive factor times
// KHR_materials_emissive_strength's strength, when non-zero); PLY, STL and OFF faces are white and
// give no light, so such a file needs options.lightRig. Refused are files that are not of the format
// their extension names, that the library cannot read, that hold coordinates that are not finite or
// larger than kMaxSceneCoordinate, bad indices or no triangle. On failure returns null and puts a
// one-line message "FILE: problem" into error, naming the element where it applies.
std::unique_ptr<bodyList> loadMeshFile(const std::string& path, const sceneOptions& options,
                                       std::string& error);
