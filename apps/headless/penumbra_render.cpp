// The headless renderer: renders one frame of the built-in scene or of a scene file, or one per view of
// a cameras file, into image files; started by mpirun, its processes share the work.

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "apps/exit_status.h"
#include "apps/framing.h"
#include "apps/headless/camera_batch.h"
#include "apps/headless/image_output.h"
#include "apps/headless/render_command.h"
#include "apps/headless/render_ranks.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "bodies/shown_text.h"
#include "io/replacing_file.h"
#include "render/render_frame.h"

namespace {

// Prints one line to standard error, the message's control characters and other bytes that are not
// printable ASCII escaped: a name or word taken from a file or the command line may hold any byte.
void say(const std::string& message) {
    std::fprintf(stderr, "penumbra-render: %s\n", shownText(message).c_str());
}

bool finite(const fvec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

class terminalProgress final : public renderProgress {
  public:
    void rowDone(int rowsDone, int rows) override {
        const int percent = rows > 0 ? rowsDone * 100 / rows : 100;
        if (percent != lastPercent_) {
            std::fprintf(stderr, "\rpenumbra-render: rendering, %d%% of %d rows", percent, rows);
            if (rowsDone == rows) {
                std::fputc('\n', stderr);
                lastPercent_ = -1; // the next image starts a line of its own
                return;
            }
            lastPercent_ = percent;
        }
    }

  private:
    int lastPercent_ = -1;
};

// One frame of a batch: its view's settings and its file.
struct batchFrame {
    frameSettings settings;
    std::string path;
};

// The file of a rendered image, or why there is none.
frameResult encodedFrame(const renderedImage& image, imageFormat format, const std::string& path) {
    frameResult result;
    if (!imageIsFinite(image)) {
        result.error = "the image has samples that are not finite numbers; " + path + " was not written";
        return result;
    }
    result.ok = imageFileBytes(image, format, result.bytes, result.error);
    return result;
}

// Rank 0 writes a frame's file; false with the message printed when it cannot.
bool writeFrame(const frameResult& result, const std::string& path) {
    std::string error = result.error;
    if (result.ok && writeFileReplacing(path, result.bytes, error)) {
        return true;
    }
    say(error);
    return false;
}

// Whole images go round the ranks: frame n to rank n % size. Rank 0 takes the finished ones in frame
// order and writes them; the first failure stops the run.
int renderBatch(const rankGroup& group, const renderCommand& command, const bodyList& scene,
                const std::vector<batchFrame>& frames, renderProgress* progress) {
    const int count = static_cast<int>(frames.size());
    for (int n = 0; n < count; ++n) {
        const batchFrame& frame = frames[static_cast<size_t>(n)];
        const int owner = n % group.size;
        if (owner != group.rank && group.rank != 0) {
            continue;
        }
        frameResult result;
        if (owner == group.rank) {
            const renderedImage image =
                renderImage(scene, frame.settings, group.rank == 0 ? progress : nullptr, command.threads);
            result = encodedFrame(image, command.format, frame.path);
        }
        if (group.rank != 0) {
            sendFrame(group, result);
            continue;
        }
        if (owner != 0) {
            result = receiveFrame(group, owner);
        }
        if (!writeFrame(result, frame.path)) {
            // The other ranks may still be rendering.
            abortRanks(group, kExitWriteFailed);
        }
    }
    return 0;
}

// One image with its auxiliary outputs, rendered by this process alone: as layers of an .exr, or as PFM
// files beside the colour's. Every file is encoded before the first is written.
int renderWithAovs(const rankGroup& group, const renderCommand& command, const bodyList& scene,
                   renderProgress* progress) {
    if (group.size > 1) {
        if (group.rank == 0) {
            say("--aov renders on one process, not " + std::to_string(group.size));
        }
        return kExitUsage;
    }
    const renderedImage image =
        renderImageWithAovs(scene, command.settings, command.aovs, progress, command.threads);
    frameResult colour = encodedFrame(image, command.format, command.outputPath);
    const std::vector<aovLayer> layers = aovLayers(image);
    if (colour.ok && command.format == imageFormat::exr) {
        colour.ok = exrFileWithLayers(image, layers, colour.bytes, colour.error);
    }
    if (!writeFrame(colour, command.outputPath)) {
        return kExitWriteFailed;
    }
    if (command.format == imageFormat::exr) {
        return 0;
    }
    for (const aovLayer& layer : layers) {
        frameResult file;
        file.ok = true;
        file.bytes = layerPfmBytes(image, layer);
        const std::string path = layerFileName(command.outputPath, layer.name);
        if (!writeFrame(file, path)) {
            return kExitWriteFailed;
        }
    }
    return 0;
}

int run(const rankGroup& group, int argc, char** argv) {
    const bool root = group.rank == 0;
    // What the run says on standard output (the scene's size) comes once, from rank 0.
    if (!root && std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fprintf(stderr, "penumbra-render: process %d cannot silence its standard output\n", group.rank);
    }
    renderCommand command;
    std::string error;
    // Every rank reads the same command line; the first alone reports what is wrong with it.
    if (!parseRenderCommand(argc, argv, command, error)) {
        if (root) {
            say(error + " (see --help)");
        }
        return kExitUsage;
    }
    if (command.help) {
        if (root) {
            std::fputs(renderUsage().c_str(), stdout);
        }
        return 0;
    }
    const bool batch = !command.camerasPath.empty();
    if (batch && !checkFramePattern(command.outputPath, error)) {
        if (root) {
            say(error + " (see --help)");
        }
        return kExitUsage;
    }

    // Every view of a batch is read and checked before anything renders.
    std::vector<batchFrame> frames;
    if (batch) {
        std::vector<batchView> views;
        // A rank that cannot read the file stops them all.
        const int failing = firstFailingRank(group, readCameraFile(command.camerasPath, views, error));
        if (failing == group.rank) {
            say(error);
        }
        if (failing != -1) {
            return kExitUsage;
        }
        for (const batchView& view : views) {
            batchFrame frame;
            if (!viewSettings(command.settings, view, frame.settings, error)) {
                if (root) {
                    say("cameras file '" + command.camerasPath + "', line " + std::to_string(view.line) +
                        ": " + error);
                }
                return kExitUsage;
            }
            frame.path = frameFileName(command.outputPath, static_cast<int>(frames.size()));
            frames.push_back(frame);
        }
    }
    // Only rank 0 writes.
    const bool writable =
        !root || outputFolderWritable(batch ? frames.front().path : command.outputPath, error);
    if (firstFailingRank(group, writable) != -1) {
        if (root) {
            say(error);
        }
        return kExitWriteFailed;
    }

    // Every rank loads the scene before anything is rendered, so a bad one leaves no file behind; the
    // first rank that cannot load it tells why.
    std::unique_ptr<bodyList> loaded;
    if (!command.scenePath.empty()) {
        loaded = loadSceneFile(command.scenePath, command.loading, error);
        const int failing = firstFailingRank(group, loaded != nullptr);
        if (failing == group.rank) {
            say(error);
        }
        if (failing != -1) {
            return kExitBadScene;
        }
        // What the command line leaves open comes from the view that frames the scene; a batch's views
        // give their own cameras.
        const frameSettings& s = command.settings;
        const sceneView framing = framingView(*loaded, s.fov, s.windowWidth, s.windowHeight);
        if (!batch && !command.haveEye && !finite(framing.eye)) {
            if (root) {
                say("cannot frame the scene at --fov " + command.fovText +
                    ": the eye would be too far away (see --help)");
            }
            return kExitUsage;
        }
        const fvec3 eye = command.haveEye ? command.eye : framing.eye;
        const fvec3 target = command.haveTarget ? command.target : framing.target;
        if (!batch && (!aimCamera(eye, target, command.settings, error) ||
                       !cameraBuildable(command.settings, command.fovText, error))) {
            if (root) {
                say(error + " (see --help)");
            }
            return kExitUsage;
        }
        std::printf("Starting frame: %d Points, %d triangles\n", loaded->totalPoints, loaded->totalTriangles);
    }
    const bodyList& scene = loaded ? *loaded : sceneBodyList();

    // On rank 0's terminal, one progress line rewritten as the rows of its tiles finish.
    terminalProgress progress;
    renderProgress* sink = root && isatty(STDERR_FILENO) == 1 ? &progress : nullptr;
    if (batch) {
        return renderBatch(group, command, scene, frames, sink);
    }
    if (command.aovs != 0) {
        return renderWithAovs(group, command, scene, sink);
    }
    const renderedImage image = renderSharedImage(group, scene, command.settings, sink, command.threads);
    if (!root) {
        return 0;
    }
    return writeFrame(encodedFrame(image, command.format, command.outputPath), command.outputPath)
               ? 0
               : kExitWriteFailed;
}

} // namespace

int main(int argc, char** argv) {
    const rankGroup group = startRanks(argc, argv);
    int status = 0;
    try {
        status = run(group, argc, argv);
    } catch (const std::exception& e) {
        // A rank that cannot go on (out of memory, say) stops the whole run.
        say("process " + std::to_string(group.rank) + " of " + std::to_string(group.size) + ": " + e.what());
        abortRanks(group, kExitWriteFailed);
    }
    finishRanks(group);
    return status;
}
