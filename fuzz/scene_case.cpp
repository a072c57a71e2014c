// The scene-file case: the loader given the bytes as an OBJ text and a material file either builds a lit,
// bounded scene or fails with a one-line message.
#include <cmath>
#include <memory>
#include <string>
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

} // namespace

std::string checkSceneCase(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n%%\n");
    const std::string obj = input.substr(0, split);
    caseMaterials materials(split == std::string::npos ? std::string() : input.substr(split + 4));
    std::string error;
    const std::unique_ptr<bodyList> list = loadSceneText(obj, "scene.obj", materials, error);
    if (!list) {
        const bool named = error.rfind("scene.obj", 0) == 0 || error.rfind("m.mtl", 0) == 0;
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
