// The headless renderer: renders one frame of the built-in scene or of a scene file, or one per view of
// a cameras file, into image files; started by mpirun, its processes share the work.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "apps/exit_status.h"
#include "apps/framing.h"
#include "apps/headless/camera_batch.h"
#include "apps/headless/image_output.h"
#include "apps/headless/progress_line.h"
#include "apps/headless/render_command.h"
#include "apps/headless/render_ranks.h"
#include "apps/headless/scene_warnings.h"
#include "apps/version.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "bodies/shown_text.h"
#include "io/replacing_file.h"
#include "render/pixel_survey.h"
#include "render/render_frame.h"
#include "render/tone.h"

namespace {

// Prints one line to standard error, the message's control characters and other bytes that are not
// printable ASCII escaped: a name or word taken from a file or the command line may hold any byte.
void say(const std::string& message) {
    std::fprintf(stderr, "penumbra-render: %s\n", shownText(message).c_str());
}

// A warning: the run goes on and succeeds.
void warn(const std::string& message) {
    say("warning: " + message);
}

bool finite(const fvec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The width of a terminal, 0 when it does not say.
int terminalColumns(int fd) {
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Whether rank 0's progress reaches a terminal, and its width: rank 0's standard error is one or, under an
// MPI launcher that passes it on through a pipe, the launcher's is (the parent, as mpirun starts its own
// machine's processes).
bool progressTerminal(const rankGroup& group, int& columns) {
    if (group.rank != 0) {
        return false;
    }
    if (isatty(STDERR_FILENO) == 1) {
        columns = terminalColumns(STDERR_FILENO);
        return true;
    }
    if (!group.mpi) {
        return false;
    }
    const std::string parent = "/proc/" + std::to_string(getppid()) + "/fd/2";
    const int fd = open(parent.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool terminal = isatty(fd) == 1;
    columns = terminal ? terminalColumns(fd) : 0;
    close(fd);
    return terminal;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The image size of a frame.
int imageCols(const frameSettings& s) {
    return static_cast<int>(s.windowWidth) / imageDivisor(s);
}
int imageRows(const frameSettings& s) {
    return static_cast<int>(s.windowHeight) / imageDivisor(s);
}

// Makes each folder, saying so; false with the message in error for the first that cannot be made.
bool makeFolders(const std::vector<std::string>& folders, std::string& error) {
    for (const std::string& folder : folders) {
        std::error_code failure;
        const bool made = std::filesystem::create_directory(folder, failure);
        if (failure) {
            error = "cannot make the folder '" + folder + "' for the images: " + failure.message();
            return false;
        }
        // A name such as "a/." is the folder just made.
        if (made) {
            say("made the folder '" + folder + "' for the images");
        }
    }
    return true;
}

// One frame of a batch: its view's settings and its file.
struct batchFrame {
    frameSettings settings;
    std::string path;
};

bool packedFormat(imageFormat format) {
    return format == imageFormat::ppm || format == imageFormat::png;
}

// Applies the exposure (EV) and the tone curve: the 8-bit formats' bytes are packed again unless the tone
// keeps renderImage's; the float formats' colours are scaled when an exposure was given or chosen.
void applyTone(renderedImage& image, const renderCommand& command, double exposure) {
    toneSettings tone = command.tone;
    tone.exposure = exposure;
    if (packedFormat(command.format)) {
        if (!toneIsDefault(tone)) {
            packImage(image, tone);
        }
    } else if ((command.haveExposure || command.autoExposure) && exposure != 0) {
        exposeColors(image, exposure);
    }
}

// The file of a rendered image, or why there is none.
frameResult encodedFrame(const renderedImage& image, const renderCommand& command, const std::string& path) {
    frameResult result;
    if (!imageIsFinite(image)) {
        result.error = "the image has samples that are not finite numbers; " + path + " was not written";
        return result;
    }
    result.ok = imageFileBytes(image, command.format, result.bytes, result.error, command.tone.srgb);
    return result;
}

// The exposure that --auto-exposure chooses for the image, rounded to single precision so that
// --exposure with the printed number gives the same bytes; printed on standard error.
double chosenExposure(const bodyList& scene, const frameSettings& settings, const renderedImage& image) {
    const std::vector<std::uint8_t> mask = diffusePixelMask(scene, settings, image.cols, image.rows);
    double exposure = 0;
    if (!autoExposure(image, mask, exposure)) {
        say("--auto-exposure found no lit diffuse pixel (one wholly on ordinary faces): exposure 0");
        return 0;
    }
    const float rounded = static_cast<float>(exposure);
    char text[200];
    std::snprintf(text, sizeof text,
                  "--auto-exposure chose --exposure %.9g: the %gth percentile of the diffuse pixels' "
                  "luminance maps to %g",
                  rounded, kAutoExposurePercentile, kAutoExposureWhite);
    say(text);
    return rounded;
}

// Rank 0 writes a frame's file; false with the message printed, after the progress line, when it cannot.
bool writeFrame(const frameResult& result, const std::string& path, progressLine* progress) {
    std::string error = result.error;
    if (result.ok && writeFileReplacing(path, result.bytes, error)) {
        return true;
    }
    if (progress != nullptr) {
        progress->breakLine();
    }
    say(error);
    return false;
}

// Whole images go round the ranks: frame n to rank n % size. Rank 0 takes the finished ones in frame
// order and writes them; the first failure stops the run.
int renderBatch(const rankGroup& group, const renderCommand& command, const bodyList& scene,
                const std::vector<batchFrame>& frames, progressLine* progress) {
    const int count = static_cast<int>(frames.size());
    for (int n = 0; n < count; ++n) {
        const batchFrame& frame = frames[static_cast<size_t>(n)];
        const int owner = n % group.size;
        if (owner != group.rank && group.rank != 0) {
            continue;
        }
        frameResult result;
        if (owner == group.rank) {
            const auto started = std::chrono::steady_clock::now();
            if (progress != nullptr) {
                progress->startView(n, imageCols(frame.settings), imageRows(frame.settings));
            }
            renderedImage image = renderImage(scene, frame.settings, progress, command.threads);
            applyTone(image, command, command.tone.exposure);
            result = encodedFrame(image, command, frame.path);
            result.seconds = secondsSince(started);
        }
        if (group.rank != 0) {
            sendFrame(group, result);
            continue;
        }
        if (owner != 0) {
            result = receiveFrame(group, owner);
        }
        if (!writeFrame(result, frame.path, progress)) {
            // The other ranks may still be rendering.
            abortRanks(group, kExitWriteFailed);
        }
        if (progress != nullptr) {
            progress->wrote(frame.path, result.seconds);
        }
    }
    if (progress != nullptr) {
        progress->finishBatch();
    }
    return 0;
}

// The files of an image's auxiliary outputs beside its colour's (an .exr holds them as layers); every
// file is encoded before the first is written. False with the message printed when one cannot be written.
bool writeAovFiles(const renderedImage& image, const renderCommand& command, progressLine* progress) {
    if (command.format == imageFormat::exr) {
        return true;
    }
    std::vector<std::pair<std::string, frameResult>> files;
    for (const aovLayer& layer : aovLayers(image)) {
        frameResult file;
        file.ok = true;
        file.bytes = layerPfmBytes(image, layer);
        files.emplace_back(layerFileName(command.outputPath, layer.name), std::move(file));
    }
    for (const auto& [path, file] : files) {
        if (!writeFrame(file, path, progress)) {
            return false;
        }
    }
    return true;
}

int run(const rankGroup& group, int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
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
    if (command.version) {
        if (root) {
            std::printf("penumbra-render %s\n", penumbraVersion());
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
    // Only rank 0 writes; --print-camera writes nothing. The folders of a batch's images that are missing
    // are made once the scene is ready; until then the folder they go into is checked.
    std::vector<std::string> missing;
    if (root && !command.printCamera) {
        std::vector<std::string> paths;
        for (const batchFrame& frame : frames) {
            paths.push_back(frame.path);
        }
        missing = missingFolders(paths);
    }
    const std::string firstPath = !missing.empty() ? missing.front()
                                  : batch          ? frames.front().path
                                                   : command.outputPath;
    const bool writable = !root || command.printCamera || outputFolderWritable(firstPath, error);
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
        if (command.printCamera) {
            if (root) {
                std::printf("%s\n", cameraOptions(eye, target, s.fov).c_str());
            }
            return 0;
        }
        std::printf("Starting frame: %d Points, %d triangles\n", loaded->totalPoints, loaded->totalTriangles);
    } else if (command.printCamera) {
        // The built-in scene looks along +y unless --target says otherwise.
        const fvec3& eye = command.eye;
        const fvec3 target = command.haveTarget ? command.target : fvec3{eye.x, eye.y + 10, eye.z};
        if (root) {
            std::printf("%s\n", cameraOptions(eye, target, command.settings.fov).c_str());
        }
        return 0;
    } else if (command.twoSided) {
        loaded = buildScene();
    }
    if (loaded && command.twoSided) {
        makeTwoSided(*loaded);
    }
    const bodyList& scene = loaded ? *loaded : sceneBodyList();
    // Only rank 0 has folders to make.
    if (firstFailingRank(group, makeFolders(missing, error)) != -1) {
        if (root) {
            say(error);
        }
        return kExitWriteFailed;
    }
    if (root) {
        for (const std::string& line : lightWarnings(scene)) {
            warn(line);
        }
    }

    // On rank 0's terminal, one progress line rewritten as the rows of its tiles finish, and a line for
    // each file written.
    std::unique_ptr<progressLine> progress;
    int columns = 0;
    if (progressTerminal(group, columns)) {
        const int views = batch ? static_cast<int>(frames.size()) : 1;
        progress = std::make_unique<progressLine>(stderr, views, batch ? group.size : 1, started, columns);
    }
    if (batch) {
        return renderBatch(group, command, scene, frames, progress.get());
    }
    if (progress != nullptr) {
        progress->startView(0, imageCols(command.settings), imageRows(command.settings));
    }
    // The auxiliary outputs are rendered by one process alone.
    if (command.aovs != 0 && group.size > 1) {
        if (root) {
            say("--aov renders on one process, not " + std::to_string(group.size));
        }
        return kExitUsage;
    }
    renderedImage image =
        command.aovs != 0
            ? renderImageWithAovs(scene, command.settings, command.aovs, progress.get(), command.threads)
            : renderSharedImage(group, scene, command.settings, progress.get(), command.threads);
    if (!root) {
        return 0;
    }
    // A line said after the render ends the progress line first.
    if (progress != nullptr && command.autoExposure) {
        progress->breakLine();
    }
    const double exposure =
        command.autoExposure ? chosenExposure(scene, command.settings, image) : command.tone.exposure;
    applyTone(image, command, exposure);
    // The warnings look at the bytes as they are written.
    const std::vector<std::string> warnings =
        viewWarnings(scene, command.settings, image, packedFormat(command.format));
    if (progress != nullptr && !warnings.empty()) {
        progress->breakLine();
    }
    for (const std::string& line : warnings) {
        warn(line);
    }
    frameResult colour = encodedFrame(image, command, command.outputPath);
    if (colour.ok && command.aovs != 0 && command.format == imageFormat::exr) {
        colour.ok = exrFileWithLayers(image, aovLayers(image), colour.bytes, colour.error);
    }
    if (!writeFrame(colour, command.outputPath, progress.get())) {
        return kExitWriteFailed;
    }
    if (command.aovs != 0 && !writeAovFiles(image, command, progress.get())) {
        return kExitWriteFailed;
    }
    if (progress != nullptr) {
        progress->wrote(command.outputPath, secondsSince(started));
    }
    return 0;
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
