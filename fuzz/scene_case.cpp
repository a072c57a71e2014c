// The scene-file case: the loader given the bytes as an OBJ text and a material file, or as a file of a
// mesh format, either builds a lit, bounded scene or fails with a one-line message.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/scene_file.h"
#include "fuzz/fuzz_cases.h"

namespace fuzzCases {

namespace {

// The one material file a scene case can name.
class caseMaterials final : public materialSource {
  public:
    explicit caseMaterials(std::string text) : text_(std::move(text)) {}
    bool read(const std::string& name, std::string& text, std::string& shownName) override {
        if (name != "m.mtl") {
            return false;
        }
        text = text_;
        shownName = name;
        return true;
    }

  private:
    std::string text_;
};

// The extensions a leading byte 1 to 5 picks (6 to 10: the same with the light rig).
const char* const kMeshExtensions[] = {".gltf", ".glb", ".ply", ".stl", ".off"};
constexpr std::size_t kMeshFormats = sizeof kMeshExtensions / sizeof kMeshExtensions[0];

// A folder of the system's temporary folder for the scratch files, removed when the process ends.
class scratchFolder {
  public:
    scratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "penumbra-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    scratchFolder(const scratchFolder&) = delete;
    scratchFolder& operator=(const scratchFolder&) = delete;
    ~scratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Loads the bytes from a scratch file of the picked mesh format; empty error and null on a failure of
// the case itself.
std::unique_ptr<bodyList> loadMeshCase(const std::string& bytes, std::size_t pick, std::string& shownName,
                                       std::string& error, std::string& failure) {
    static const scratchFolder folder;
    shownName = (folder.path() / (std::string("scene") + kMeshExtensions[pick % kMeshFormats])).string();
    std::FILE* file = std::fopen(shownName.c_str(), "wb");
    if (folder.path().empty() || file == nullptr) {
        failure = "cannot write the scratch file " + shownName;
        return nullptr;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        failure = "cannot write the scratch file " + shownName;
        return nullptr;
    }
    sceneOptions options;
    options.lightRig = pick >= kMeshFormats;
    return loadSceneFile(shownName, options, error);
}

} // namespace

std::string checkSceneCase(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::unique_ptr<bodyList> list;
    std::string shownName = "scene.obj";
    if (size > 0 && data[0] >= 1 && data[0] <= 2 * kMeshFormats) {
        std::string failure;
        list = loadMeshCase(input.substr(1), data[0] - 1u, shownName, error, failure);
        if (!failure.empty()) {
            return failure;
        }
    } else {
        const size_t split = input.find("\n%%\n");
        const std::string obj = input.substr(0, split);
        caseMaterials materials(split == std::string::npos ? std::string() : input.substr(split + 4));
        list = loadSceneText(obj, shownName, materials, error);
    }
    if (!list) {
        const bool named = error.rfind(shownName + ":", 0) == 0 || error.rfind("m.mtl", 0) == 0;
        if (!named || error.find('\n') != std::string::npos) {
            return "the message '" + error + "' is not one line naming a file";
        }
        return "";
    }
    if (list->lightCount < 1) {
        return "a scene without a light was loaded";
    }
    for (int k = 0; k < list->drawCount; ++k) {
        const polyBody* b = list->bodies[k]->asPolyBody();
        if (b == nullptr) {
            return "a body without points";
        }
        for (const vec3& p : b->points) {
            if (!(std::fabs(p.x) <= kMaxSceneCoordinate && std::fabs(p.y) <= kMaxSceneCoordinate &&
                  std::fabs(p.z) <= kMaxSceneCoordinate)) {
                return "a corner is not finite or out of range";
            }
        }
    }
    return "";
}

} // namespace fuzzCases
