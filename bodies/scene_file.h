#pragma once

#include <memory>
#include <string>

// The size of a loaded scene (sceneBounds, sceneNearDistance) comes with the loader.
#include "bodies/scene_bounds.h"
#include "bodies/scene_options.h"

struct bodyList;

// Coordinates beyond this size are refused: the engine's tolerances are absolute, and the products in
// its plane equations would lose every digit they rely on.
constexpr double kMaxSceneCoordinate = 1e9;

// More triangles than this are refused before anything is built: the body list counts them in an int,
// and every pixel visits every body.
constexpr long kMaxSceneTriangles = 10000000;

// Where the material files named by an OBJ's mtllib lines come from.
class materialSource {
  public:
    // Puts the text of the material file named as the OBJ names it into text and the name to report
    // into shownName; false when there is no such file.
    virtual bool read(const std::string& name, std::string& text, std::string& shownName) = 0;

  protected:
    ~materialSource() = default;
};

// Loads a Wavefront OBJ file and its MTL materials into a new body list, built as the built-in scene
// is: one one-sided polygon per triangle, with the OBJ's winding (the front is the side from which the
// corners run counter-clockwise). Faces whose material has a non-zero Ke become light bodies with a
// flat colour of that radiance and come first, in file order; every other face is an ordinary body with
// a Lambertian shader whose albedo is the material's Kd (white without a material or a Kd). Polygons of
// more corners are triangulated; faces of no area are dropped. The near distance follows the scene's size
// (sceneNearDistance). Material files are looked up beside the OBJ. On failure returns null and puts a
// one-line message "FILE:LINE: problem" (or "FILE: problem" where no line applies) into error.
// options.up names the file's up axis; a z-up file's points are turned into the renderer's y-up frame.
std::unique_ptr<bodyList> loadSceneFile(const std::string& path, const sceneOptions& options,
                                        std::string& error);
std::unique_ptr<bodyList> loadSceneFile(const std::string& path, std::string& error);

// The same for OBJ text held in memory, reported under the name shownName, with its material files
// from materials.
std::unique_ptr<bodyList> loadSceneText(const std::string& objText, const std::string& shownName,
                                        materialSource& materials, const sceneOptions& options,
                                        std::string& error);
std::unique_ptr<bodyList> loadSceneText(const std::string& objText, const std::string& shownName,
                                        materialSource& materials, std::string& error);
