// The headless renderer: renders one frame of the built-in scene or of a scene file into an image file.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "apps/render_command.h"
#include "apps/scene_view.h"
#include "bodies/body.h"
#include "bodies/scene_file.h"
#include "io/replacing_file.h"
#include "render/render_frame.h"

namespace {

// One infinite or NaN coordinate is enough to make the point not finite.
bool finite(const fvec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Returns to the start of the line with \r and writes only when the whole percent changes, so an
// image of 1080 rows prints about once in ten rows.
class terminalProgress final : public renderProgress {
  public:
    void rowDone(int rowsDone, int rows) override {
        // No rows count as finished, which also avoids dividing by zero. The division rounds down:
        // 199 of 200 rows is 99, so 100 first appears with the last row, where the newline is due.
        const int percent = rows > 0 ? rowsDone * 100 / rows : 100;
        if (percent != lastPercent_) {
            std::fprintf(stderr, "\rpenumbra-render: rendering, %d%% of %d rows", percent, rows);
            if (rowsDone == rows) {
                std::fputc('\n', stderr);
            }
            lastPercent_ = percent;
        }
    }

  private:
    // -1 is no percentage, so the first call prints even at 0%.
    int lastPercent_ = -1;
};

} // namespace

// Checks that cost little come before the rendering, and each failure prints one message and
// returns the status of its kind. Only a complete, finite image reaches the file.
int main(int argc, char** argv) {
    renderCommand command;
    std::string error;
    if (!parseRenderCommand(argc, argv, command, error)) {
        std::fprintf(stderr, "penumbra-render: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (command.help) {
        std::fputs(renderUsage().c_str(), stdout);
        return 0;
    }
    // Asked now so that an unusable folder is reported before any time is spent on rendering.
    if (!outputFolderWritable(command.outputPath, error)) {
        std::fprintf(stderr, "penumbra-render: %s\n", error.c_str());
        return kExitWriteFailed;
    }

    // The scene is loaded before anything is rendered, so a bad one leaves no file behind.
    std::unique_ptr<bodyList> loaded;
    if (!command.scenePath.empty()) {
        loaded = loadSceneFile(command.scenePath, error);
        if (!loaded) {
            std::fprintf(stderr, "penumbra-render: %s\n", error.c_str());
            return kExitBadScene;
        }
        // What the command line leaves open comes from the view that frames the scene.
        const frameSettings& s = command.settings;
        const sceneView framing = framingView(*loaded, s.fov, s.windowWidth, s.windowHeight);
        // A framing eye that is not finite matters only when it would be used; with --eye given,
        // the run goes on.
        if (!command.haveEye && !finite(framing.eye)) {
            std::fprintf(stderr,
                         "penumbra-render: cannot frame the scene at --fov %s: the eye would be too far away "
                         "(see --help)\n",
                         command.fovText.c_str());
            return kExitUsage;
        }
        // Eye and target are filled in separately, so --eye alone still looks at the framing
        // target.
        const fvec3 eye = command.haveEye ? command.eye : framing.eye;
        const fvec3 target = command.haveTarget ? command.target : framing.target;
        // The order matters: aimCamera stores the camera in command.settings, and cameraBuildable
        // is then asked about that command.
        if (!aimCamera(eye, target, command.settings, error) || !cameraBuildable(command, error)) {
            std::fprintf(stderr, "penumbra-render: %s (see --help)\n", error.c_str());
            return kExitUsage;
        }
        std::printf("Starting frame: %d Points, %d triangles\n", loaded->totalPoints, loaded->totalTriangles);
    }
    // loaded keeps ownership until main ends, so the reference stays valid through the rendering.
    const bodyList& scene = loaded ? *loaded : sceneBodyList();

    // On a terminal, one progress line rewritten as the rows finish.
    terminalProgress progress;
    // With stderr redirected, no progress is passed and a log gets no rewritten lines.
    const bool onTerminal = isatty(STDERR_FILENO) == 1;
    const renderedImage image =
        renderImage(scene, command.settings, onTerminal ? &progress : nullptr, command.threads);
    if (!imageIsFinite(image)) {
        std::fprintf(stderr,
                     "penumbra-render: the image has samples that are not finite numbers; %s was not "
                     "written\n",
                     command.outputPath.c_str());
        return kExitWriteFailed;
    }
    std::vector<std::uint8_t> bytes;
    // The write runs only if the encoding succeeded; either failure leaves its reason in error.
    if (!imageFileBytes(image, command.format, bytes, error) ||
        !writeFileReplacing(command.outputPath, bytes, error)) {
        std::fprintf(stderr, "penumbra-render: %s\n", error.c_str());
        return kExitWriteFailed;
    }
    return 0;
}
