// The window program: a window titled "Physics Simulation" in which the camera flies over the exactly
// rendered scene, the built-in one or the scene file named on the command line ("--up z" before or after it
// reads a z-up file, "--light-rig" lights a file without lights).

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/exit_status.h"
#include "apps/framing.h"
#include "apps/window/ray_object.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "physics/navigation.h"
#include "physics/world.h"
#include "physics/world_gl.h"
#include "render/render_frame.h"

namespace {

// The toolkit's options that take a value; that value is not a scene file.
bool takesValue(const char* option) {
    return std::strcmp(option, "-display") == 0 || std::strcmp(option, "-geometry") == 0;
}

// Reads the value of an option "--name VALUE" or "--name=VALUE" at argv[k] into value, moving k past it;
// false when argv[k] is not that option. A missing value is the empty one.
bool optionValue(int argc, char** argv, int& k, const char* name, std::string& value) {
    const size_t length = std::strlen(name);
    if (std::strncmp(argv[k], name, length) != 0) {
        return false;
    }
    if (argv[k][length] == '=') {
        value = argv[k] + length + 1;
        return true;
    }
    if (argv[k][length] != '\0') {
        return false;
    }
    value = k + 1 < argc ? argv[++k] : "";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The program's own options and the first argument that is not an option, the scene; everything else
    // goes to the toolkit.
    std::vector<char*> toolkitArgs;
    std::string scenePath;
    sceneOptions loading;
    bool upGiven = false;
    for (int k = 0; k < argc; ++k) {
        std::string up;
        if (k > 0 && optionValue(argc, argv, k, "--up", up)) {
            if (up != "y" && up != "z") {
                std::fprintf(stderr, "penumbra: --up must be y or z, not '%s'\n", up.c_str());
                return kExitUsage;
            }
            loading.up = up == "z" ? sceneUp::z : sceneUp::y;
            upGiven = true;
            continue;
        }
        if (k > 0 && std::strcmp(argv[k], "--light-rig") == 0) {
            loading.lightRig = true;
            continue;
        }
        if (k > 0 && scenePath.empty() && argv[k][0] != '-') {
            scenePath = argv[k];
            continue;
        }
        toolkitArgs.push_back(argv[k]);
        if (k > 0 && takesValue(argv[k]) && k + 1 < argc) {
            toolkitArgs.push_back(argv[++k]);
        }
    }
    toolkitArgs.push_back(nullptr);
    if ((upGiven || loading.lightRig) && scenePath.empty()) {
        std::fprintf(stderr, "penumbra: %s applies to a scene file\n", upGiven ? "--up" : "--light-rig");
        return kExitUsage;
    }

    // The scene file's bodies, kept for the whole run as the built-in scene is: the toolkit's main loop
    // never returns.
    std::unique_ptr<bodyList> scene;
    worldContent content;
    if (scenePath.empty()) {
        content.makeRenderer = [] { return new rayObject(sceneBodyList()); };
    } else {
        std::string error;
        scene = loadSceneFile(scenePath, loading, error);
        if (!scene) {
            std::fprintf(stderr, "penumbra: %s\n", error.c_str());
            return kExitBadScene;
        }
        std::printf("Starting frame: %d Points, %d triangles\n", scene->totalPoints, scene->totalTriangles);
        // The start and every reset show the view that frames the scene, in the first window's shape.
        const frameSettings start = startFrameSettings();
        const sceneView framing = framingView(*scene, start.fov, start.windowWidth, start.windowHeight);
        fvec3 right;
        content.start.position = framing.eye;
        content.start.setsOrientation =
            levelFrame(framing.eye, framing.target, right, content.start.frame.up, content.start.frame.back);
        content.start.frame.right = right;
        content.makeRenderer = [list = scene.get()] { return new rayObject(*list); };
    }
    int toolkitArgc = static_cast<int>(toolkitArgs.size()) - 1;
    return runWorld(toolkitArgc, toolkitArgs.data(), content);
}
