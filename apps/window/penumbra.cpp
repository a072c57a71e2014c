// The window program: a window titled "Physics Simulation" in which the camera flies over the exactly
// rendered scene, the built-in one or the OBJ file named on the command line.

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

} // namespace

int main(int argc, char** argv) {
    // The first argument that is not an option names the scene; everything else goes to the toolkit.
    std::vector<char*> toolkitArgs;
    std::string scenePath;
    for (int k = 0; k < argc; ++k) {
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

    // The scene file's bodies, kept for the whole run as the built-in scene is: the toolkit's main loop
    // never returns.
    std::unique_ptr<bodyList> scene;
    worldContent content;
    if (scenePath.empty()) {
        content.makeRenderer = [] { return new rayObject(sceneBodyList()); };
    } else {
        std::string error;
        scene = loadSceneFile(scenePath, error);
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
