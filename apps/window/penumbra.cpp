// The window program: a window titled "Physics Simulation" in which the camera flies over the exactly
// rendered scene, the built-in one or the scene file named on the command line ("--up z" before or after it
// reads a z-up file, "--light-rig" lights a file without lights).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/exit_status.h"
#include "apps/framing.h"
#include "apps/version.h"
#include "apps/window/fly_speed.h"
#include "apps/window/ray_object.h"
#include "apps/window/window_command.h"
#include "apps/window/window_status.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "physics/navigation.h"
#include "physics/world.h"
#include "physics/world_gl.h"
#include "render/render_frame.h"

namespace {

// The key table as the window shows it: the keys in a column of their own.
std::vector<std::string> keyTableLines() {
    std::vector<std::string> lines;
    for (const keyTableRow& row : windowKeyTable()) {
        lines.push_back(std::string(row.keys) + "    " + row.effect);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    windowCommand command;
    std::string error;
    if (!parseWindowCommand(argc, argv, command, error)) {
        std::fprintf(stderr, "penumbra: %s\n", error.c_str());
        return kExitUsage;
    }
    if (command.help) {
        std::fputs(windowUsage().c_str(), stdout);
        return 0;
    }
    if (command.version) {
        std::printf("penumbra %s\n", penumbraVersion());
        return 0;
    }

    // What the renderer shares for the whole run; the toolkit's main loop never returns.
    static windowSession session;
    session.command.renderProgram = renderProgramBeside(argc > 0 ? argv[0] : "");
    session.command.scenePath = command.scenePath;
    session.command.loading = command.loading;

    // The scene file's bodies, kept for the whole run as the built-in scene is.
    std::unique_ptr<bodyList> scene;
    worldContent content;
    if (command.scenePath.empty()) {
        content.makeRenderer = [] { return new rayObject(sceneBodyList(), session); };
    } else {
        scene = loadSceneFile(command.scenePath, command.loading, error);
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
        content.cameraSpeed = sceneFlySpeed(*scene);
        content.makeRenderer = [list = scene.get()] { return new rayObject(*list, session); };
    }
    content.statusLine = [](const world& w, float) { return statusLine(rayWindowStatus(w, session)); };
    content.keyTable = keyTableLines();

    std::vector<char*> toolkitArgs;
    for (std::string& arg : command.toolkitArgs) {
        toolkitArgs.push_back(arg.data());
    }
    toolkitArgs.push_back(nullptr);
    int toolkitArgc = static_cast<int>(toolkitArgs.size()) - 1;
    return runWorld(toolkitArgc, toolkitArgs.data(), content);
}
