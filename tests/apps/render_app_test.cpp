// Runs the built headless renderer as a separate process, in a temporary folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apps/framing.h"
#include "apps/headless/image_output.h"
#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "render/render_frame.h"
#include "tests/support/cube_scene.h"
#include "tests/support/image_readers.h"
#include "tests/support/process_run.h"

namespace {

namespace fs = std::filesystem;

using byteList = std::vector<std::uint8_t>;

// A window small enough that a render takes well under a second: a 16 x 12 image.
const std::vector<std::string> kSmall = {"--size", "64x48"};

// Takes a by value, so the caller's list stays as it was. The order matters: b's options come last
// on the command line, and a later -o wins over an earlier one, which the warnings test uses.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs the renderer in folder.work() with standard output to a file and standard error to a file or,
// when errTerminal is a terminal's path, to that terminal.
runResult runRender(const runFolders& folder, const std::vector<std::string>& args,
                    const char* errTerminal = nullptr) {
    // The strings are built before the fork and live until the end of the function, so their
    // c_str() pointers are valid in the child, which then has little more to do than system calls.
    const std::string outPath = (folder.logs() / "out").string();
    const std::string errPath = (folder.logs() / "err").string();
    const std::string workPath = folder.work().string();
    std::vector<char*> argv;
    // execv takes pointers to non-const char but does not change the strings, so the const is cast
    // away here and in the loop.
    argv.push_back(const_cast<char*>(PENUMBRA_RENDER_BIN));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = errTerminal != nullptr ? open(errTerminal, O_RDWR)
                                               : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The log files are opened and put in place of descriptors 1 and 2 before chdir, so their
        // paths are resolved in the folder the test itself runs in. If one step fails the child
        // ends with 127, the status a shell gives for a command it cannot run.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(workPath.c_str()) != 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips the exit handlers and does not flush the output
        // buffers copied from the parent, which would otherwise be printed twice.
        _exit(127);
    }
    // With a terminal there is no error file, so an empty path is passed and the caller reads the
    // terminal itself.
    return finishRun(pid, PENUMBRA_RENDER_BIN, outPath, errTerminal != nullptr ? "" : errPath);
}

// A PFM file's content. Channel c of column j in row i, counted from the bottom, is samples[(i *
// cols + j) * 3 + c].
struct pfmImage {
    int cols = 0;
    int rows = 0;
    std::vector<float> samples; // red, green, blue per pixel, bottom row first
};

// Where the samples begin: after the third line break.
bool headerEnd(const byteList& bytes, size_t& end) {
    // end moves just past each line break found: "PF\n16 12\n-1.0\n" gives 3, 9 and 14. The search
    // stops after the third, so a sample byte equal to '\n' does no harm. False means that fewer
    // than three line breaks are there.
    end = 0;
    for (int lines = 0; lines < 3; ++lines) {
        const auto at = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end(), '\n');
        if (at == bytes.end()) {
            return false;
        }
        end = static_cast<size_t>(at - bytes.begin()) + 1;
    }
    return true;
}

// Reads the header "PF\n<w> <h>\n-1.0\n" and the little-endian samples that follow.
bool readPfm(const byteList& bytes, pfmImage& image) {
    size_t end = 0;
    if (!headerEnd(bytes, end)) {
        return false;
    }
    const std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // sscanf alone would accept extra blanks or another scale, so the header is written again from
    // the two numbers and must match byte for byte. The rest must be exactly 12 bytes per pixel:
    // three floats of four bytes.
    if (std::sscanf(header.c_str(), "PF\n%d %d", &image.cols, &image.rows) != 2 ||
        header != "PF\n" + std::to_string(image.cols) + " " + std::to_string(image.rows) + "\n-1.0\n" ||
        bytes.size() - end != static_cast<size_t>(image.cols) * image.rows * 12) {
        return false;
    }
    for (size_t k = end; k < bytes.size(); k += 4) {
        // Puts the bytes together lowest first, whatever the byte order of the machine. The casts
        // come before the shifts because a byte of 128 or more shifted by 24 would not fit in an
        // int. memcpy then takes over the bit pattern as it is.
        const std::uint32_t bits = std::uint32_t(bytes[k]) | std::uint32_t(bytes[k + 1]) << 8 |
                                   std::uint32_t(bytes[k + 2]) << 16 | std::uint32_t(bytes[k + 3]) << 24;
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        image.samples.push_back(v);
    }
    return true;
}

// Reads the header "P6\n<w> <h>\n255\n"; start is where the samples begin.
bool readPpmHeader(const byteList& bytes, int& cols, int& rows, size_t& start) {
    if (!headerEnd(bytes, start)) {
        return false;
    }
    const std::string header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    // As in readPpm's PFM counterpart, the header must match its rewritten form, here with one
    // byte per channel: 16 x 12 pixels need 576 bytes after it. cols, rows and start may be
    // changed even when the result is false.
    return std::sscanf(header.c_str(), "P6\n%d %d", &cols, &rows) == 2 &&
           header == "P6\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n" &&
           bytes.size() - start == static_cast<size_t>(cols) * rows * 3;
}

// Renders the same command twice under one name. The first file's bytes are read before the second
// run replaces it.
TEST(renderApp, RepeatedRunsGiveIdenticalFiles) {
    runFolders folder;
    const runResult first = runRender(folder, joined({"-o", "x.ppm"}, kSmall));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, ""); // no progress line when standard error is not a terminal
    const byteList a = readFile(folder.work() / "x.ppm");
    const runResult second = runRender(folder, joined({"-o", "x.ppm"}, kSmall));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readFile(folder.work() / "x.ppm"), a);
    // The image must be the folder's single entry, so a temporary file left beside it would fail
    // the test.
    EXPECT_EQ(entries(folder.work()), std::vector<std::string>{"x.ppm"});
    int cols = 0, rows = 0;
    size_t start = 0;
    ASSERT_TRUE(readPpmHeader(a, cols, rows, start));
    EXPECT_EQ(cols, 16);
    EXPECT_EQ(rows, 12);
}

// The program's files do not depend on --threads: the same .ppm and .pfm bytes for 1, 2, 7 and all
// threads, for each divisor and both footprints.
TEST(renderApp, SameFilesForEveryThreadCount) {
    runFolders folder;
    // Each list needs at least four entries, because the trace below prints s[1] and s[3]: the
    // window size and the divisor or footprint.
    const std::vector<std::vector<std::string>> settings = {
        {"--size", "120x90", "--divisor", "1", "--eye", "-0.5,-1.5,0.8", "--target", "0,0,0.5"},
        {"--size", "256x192", "--footprint", "5"},
        {"--size", "1024x768", "--divisor", "16", "--eye", "3,-2,1.5", "--target", "0,0,0.3"},
    };
    for (const auto& s : settings) {
        for (const char* file : {"x.ppm", "x.pfm"}) {
            SCOPED_TRACE(std::string(file) + " " + s[1] + " " + s[3]);
            byteList first;
            // The empty string stands for a run without --threads, which uses all of them.
            for (const char* threads : {"1", "2", "7", ""}) {
                std::vector<std::string> args = joined({"-o", file}, s);
                if (threads[0] != 0) {
                    args.insert(args.end(), {"--threads", threads});
                }
                const runResult r = runRender(folder, args);
                ASSERT_EQ(r.status, 0) << r.err;
                const byteList bytes = readFile(folder.work() / file);
                // The first run, with one thread, becomes the reference for the other three. It
                // must not be empty, or the next run would replace it unnoticed.
                if (first.empty()) {
                    first = bytes;
                    EXPECT_FALSE(first.empty());
                } else {
                    EXPECT_EQ(bytes, first) << "threads " << (threads[0] != 0 ? threads : "all");
                }
            }
        }
    }
}

// Compares the program's file with one made in this process from the same arguments, for the
// default view, a view with its own camera, and a view at divisor 1.
TEST(renderApp, WritesWhatTheRendererComputes) {
    const std::vector<std::string> views[] = {
        kSmall,
        joined(kSmall, {"--eye", "0,-4,1.5", "--target", "0.5,0,-0.5", "--fov", "50", "--footprint", "5"}),
        {"--size", "40x30", "--divisor", "1", "--eye", "1.5,-3,0.5"},
    };
    for (const auto& view : views) {
        for (const char* file : {"x.ppm", "x.pfm"}) {
            SCOPED_TRACE(file);
            runFolders folder;
            const std::vector<std::string> args = joined({"-o", file}, view);
            const runResult run = runRender(folder, args);
            ASSERT_EQ(run.status, 0) << run.err;

            // The arguments go through the program's own parser, so both sides start from the same
            // settings and the same format, which parsing takes from the file name. The first
            // entry stands for the program's name; the others point into args.
            std::vector<const char*> argv = {"penumbra-render"};
            for (const std::string& a : args) {
                argv.push_back(a.c_str());
            }
            renderCommand command;
            std::string error;
            ASSERT_TRUE(parseRenderCommand(static_cast<int>(argv.size()), argv.data(), command, error))
                << error;
            const renderedImage image = renderImage(sceneBodyList(), command.settings);
            byteList expected;
            ASSERT_TRUE(imageFileBytes(image, command.format, expected, error)) << error;
            EXPECT_EQ(readFile(folder.work() / file), expected);
        }
    }
}

// Renders the same view as floats and as bytes, and checks that packChannel turns each float into
// the byte at the same place.
TEST(renderApp, PfmAndPpmAgreeThroughPacking) {
    runFolders folder;
    ASSERT_EQ(runRender(folder, joined({"-o", "x.pfm"}, kSmall)).status, 0);
    ASSERT_EQ(runRender(folder, joined({"-o", "x.ppm"}, kSmall)).status, 0);
    pfmImage pfm;
    ASSERT_TRUE(readPfm(readFile(folder.work() / "x.pfm"), pfm));
    const byteList ppm = readFile(folder.work() / "x.ppm");
    int cols = 0, rows = 0;
    size_t start = 0;
    ASSERT_TRUE(readPpmHeader(ppm, cols, rows, start));
    ASSERT_EQ(cols, pfm.cols);
    ASSERT_EQ(rows, pfm.rows);
    int distinct = 0;
    for (int top = 0; top < rows; ++top) {
        // The PPM starts at the top and the PFM at the bottom: of 12 rows, PPM row 0 is PFM row
        // 11.
        const int bottom = rows - 1 - top;
        for (int j = 0; j < cols; ++j) {
            for (int c = 0; c < 3; ++c) {
                const float linear = pfm.samples[(static_cast<size_t>(bottom) * cols + j) * 3 + c];
                const std::uint8_t packed = ppm[start + (static_cast<size_t>(top) * cols + j) * 3 + c];
                ASSERT_EQ(packed, packChannel(linear))
                    << "row " << bottom << " column " << j << " channel " << c;
                // Counts samples that differ from the first pixel in the same channel. Without it
                // an image of one colour would pass, though it could not show rows or columns in
                // the wrong order.
                distinct += packed != ppm[start + c];
            }
        }
    }
    EXPECT_GT(distinct, 0) << "the image is one flat colour";
}

TEST(renderApp, StartFrameEqualsTargetStraightAhead) {
    runFolders folder;
    ASSERT_EQ(runRender(folder, joined({"-o", "a.ppm"}, kSmall)).status, 0);
    // The built-in eye is at 0.5,-5.5,2 and looks along +y, so this target lies 10 units straight
    // ahead. Its distance must not change the image.
    ASSERT_EQ(runRender(folder, joined({"-o", "b.ppm", "--target", "0.5,4.5,2"}, kSmall)).status, 0);
    EXPECT_EQ(readFile(folder.work() / "a.ppm"), readFile(folder.work() / "b.ppm"));
}

TEST(renderApp, ImageSizeFollowsTheDivisor) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        int cols;
        int rows;
    };
    // A window size is divided by the divisor and truncated: 67 / 4 gives 16 and 51 / 4 gives 12.
    // --image-size names the result itself, so 5x3 stays 5 x 3 at divisor 16.
    const testCase cases[] = {
        {"divisor 4", {"--size", "64x48"}, 16, 12},
        {"truncated", {"--size", "67x51"}, 16, 12},
        {"divisor 16", {"--size", "64x48", "--divisor", "16"}, 4, 3},
        {"divisor 1", {"--size", "20x10", "--divisor", "1"}, 20, 10},
        {"one pixel", {"--size", "1x1", "--divisor", "1", "--footprint", "5"}, 1, 1},
        {"image size", {"--image-size", "20x10"}, 20, 10},
        {"image size at divisor 16", {"--image-size", "5x3", "--divisor", "16"}, 5, 3},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        runFolders folder;
        const runResult run = runRender(folder, joined({"-o", "x.ppm"}, c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        int cols = 0, rows = 0;
        size_t start = 0;
        ASSERT_TRUE(readPpmHeader(readFile(folder.work() / "x.ppm"), cols, rows, start));
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rows, c.rows);
    }
}

// The image --image-size names is the one of the window it stands for, framed scene files included.
TEST(renderApp, ImageSizeRendersAsItsWindow) {
    const std::string box = std::string(PENUMBRA_SCENES) + "/cornell_box.obj";
    const std::vector<std::vector<std::string>> scenes = {{}, {"--scene", box}};
    for (const std::vector<std::string>& scene : scenes) {
        SCOPED_TRACE(scene.empty() ? "built-in scene" : "cornell box");
        runFolders folder;
        ASSERT_EQ(runRender(folder, joined({"-o", "window.ppm", "--size", "64x48"}, scene)).status, 0);
        const byteList window = readFile(folder.work() / "window.ppm");
        // Three ways to ask for the 64x48 window's image at divisor 4: 16 * 4 = 64 and 12 * 4 =
        // 48. The divisor may be left out or named, and --size may be given too when it agrees.
        for (const std::vector<std::string>& size :
             {std::vector<std::string>{"--image-size", "16x12"},
              std::vector<std::string>{"--image-size", "16x12", "--divisor", "4"},
              std::vector<std::string>{"--image-size", "16x12", "--size", "64x48"}}) {
            SCOPED_TRACE(size.size());
            const runResult run = runRender(folder, joined(joined({"-o", "image.ppm"}, size), scene));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(readFile(folder.work() / "image.ppm"), window);
        }
    }
}

TEST(renderApp, VersionIsTheProjects) {
    runFolders folder;
    const runResult run = runRender(folder, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("penumbra-render ") + PENUMBRA_PROJECT_VERSION + "\n");
    EXPECT_EQ(run.err, "");
    // Standard output is captured under logs(), not here, so the working folder shows just what
    // the renderer itself writes.
    EXPECT_TRUE(fs::is_empty(folder.work()));
}

TEST(renderApp, HelpPrintsTheUsage) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        runFolders folder;
        const runResult run = runRender(folder, {option});
        EXPECT_EQ(run.status, 0);
        // renderUsage is linked into this test as well, so a change to the usage text needs no
        // change here.
        EXPECT_EQ(run.out, renderUsage());
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::is_empty(folder.work()));
    }
}

// Runs the renderer on input it must refuse and checks the exit status, the one line on standard
// error and the untouched folder.
TEST(renderApp, BadInputFailsWithoutOutput) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        // 2 for a command line that cannot be used, 1 for an output that cannot be written.
        int status;
        const char* message;
    };
    // Some cases pass the plain range checks and fail later. 1e-45 is read as the smallest
    // positive float, above 0 but too small to build a camera with. A window of 2x2 is a valid
    // size, but at the default divisor 2 / 4 leaves 0 columns. Unprintable bytes in a value must
    // appear in the message as \x0a or \x1b.
    const testCase cases[] = {
        {"unknown option", {"-o", "x.ppm", "--colour", "red"}, 2, "unknown option '--colour'"},
        {"unexpected argument", {"-o", "x.ppm", "y.ppm"}, 2, "unexpected argument 'y.ppm'"},
        {"missing value", {"-o", "x.ppm", "--fov"}, 2, "option --fov needs a value"},
        {"malformed size", {"-o", "x.ppm", "--size", "64"}, 2, "--size must be WxH"},
        {"size out of range", {"-o", "x.ppm", "--size", "16385x48"}, 2, "--size must be WxH"},
        {"divisor", {"-o", "x.ppm", "--divisor", "8"}, 2, "--divisor must be 1, 4 or 16"},
        {"footprint", {"-o", "x.ppm", "--footprint", "3"}, 2, "--footprint must be 1 or 5"},
        {"fov out of range", {"-o", "x.ppm", "--fov", "180"}, 2, "--fov must be a number of degrees"},
        {"fov not finite", {"-o", "x.ppm", "--fov", "nan"}, 2, "--fov must be a number of degrees"},
        {"fov too small for the camera",
         {"-o", "x.pfm", "--fov", "1e-45"},
         2,
         "cannot be built in floating point"},
        {"fov too small to frame a scene file",
         {"-o", "x.pfm", "--scene", std::string(PENUMBRA_SCENES) + "/cornell_box.obj", "--fov", "1e-45"},
         2,
         "cannot frame the scene at --fov 1e-45"},
        {"fov too small for a scene file's camera",
         {"-o", "x.pfm", "--scene", std::string(PENUMBRA_SCENES) + "/cornell_box.obj", "--fov", "1e-45",
          "--eye", "278,800,273"},
         2,
         "cannot be built in floating point"},
        {"eye not finite", {"-o", "x.ppm", "--eye", "0,inf,0"}, 2, "--eye must be three finite numbers"},
        {"target malformed", {"-o", "x.ppm", "--target", "0,1"}, 2, "--target must be three finite numbers"},
        {"target at the eye",
         {"-o", "x.ppm", "--eye", "1,1,1", "--target", "1,1,1"},
         2,
         "must differ from the eye"},
        {"target straight below", {"-o", "x.ppm", "--target", "0.5,-5.5,0"}, 2, "straight above or below"},
        {"unsupported extension", {"-o", "x.tif"}, 2, "'x.tif' must end in .ppm, .pfm, .png or .exr"},
        {"missing output", {"--size", "64x48"}, 2, "missing -o FILE"},
        {"empty scene name", {"-o", "x.ppm", "--scene", ""}, 2, "--scene needs a file name, not ''"},
        {"empty scene name after =", {"-o", "x.ppm", "--scene="}, 2, "--scene needs a file name, not ''"},
        {"empty cameras name", {"-o", "x.ppm", "--cameras", ""}, 2, "--cameras needs a file name, not ''"},
        {"empty cameras name after =", {"-o", "x.ppm", "--cameras="}, 2, "--cameras needs a file name"},
        {"newline in a value", {"-o", "x.ppm", "--size", "64x48\n"}, 2, "not '64x48\\x0a'"},
        {"escape sequence in the output name", {"-o", "x\033[31m.tif"}, 2, "'x\\x1b[31m.tif' must end in"},
        {"empty image", {"-o", "x.ppm", "--size", "2x2"}, 2, "gives an empty image"},
        {"unknown output",
         {"-o", "x.pfm", "--aov", "depth,motion"},
         2,
         "--aov must be a comma-separated list of coverage, body, depth, normal, albedo, not 'depth,motion'"},
        {"output named twice",
         {"-o", "x.pfm", "--aov", "depth,depth"},
         2,
         "--aov must be a comma-separated list"},
        {"outputs left empty",
         {"-o", "x.pfm", "--aov="},
         2,
         "--aov must be a comma-separated list of coverage, body, depth, normal, albedo, not ''"},
        {"outputs of a batch",
         {"-o", "x.pfm", "--aov", "depth", "--cameras", "views.txt"},
         2,
         "--aov renders one image: it does not apply with --cameras"},
        {"missing folder", joined({"-o", "missing/x.ppm"}, kSmall), 1, "cannot write 'missing/x.ppm'"},
        {"folder is a file", joined({"-o", "file/x.ppm"}, kSmall), 1, "cannot write 'file/x.ppm'"},
        {"target is a folder", joined({"-o", "taken.ppm"}, kSmall), 1, "cannot write 'taken.ppm'"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        runFolders folder;
        // Two obstacles for the last cases, present in all of them: a folder that has the output's
        // name, and a plain file where a folder would be needed.
        fs::create_directory(folder.work() / "taken.ppm");
        std::ofstream(folder.work() / "file") << "keep";
        const runResult run = runRender(folder, c.args);
        EXPECT_EQ(run.status, c.status);
        // rfind with position 0 looks at the start alone, so this is a test for a prefix.
        EXPECT_EQ(run.err.rfind("penumbra-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Exactly one line, also when the value quoted in it contains a line break.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // A usage error comes before the renderer prints anything, such as its "Starting frame"
        // line. For status 1 standard output is not checked.
        if (c.status == 2) {
            EXPECT_EQ(run.out, "") << "a usage error renders nothing";
        }
        // The two obstacles must be all that is left, both unchanged: no partial image and no
        // temporary file.
        EXPECT_EQ(entries(folder.work()), (std::vector<std::string>{"file", "taken.ppm"}));
        EXPECT_TRUE(fs::is_empty(folder.work() / "taken.ppm"));
        EXPECT_EQ(readText(folder.work() / "file"), "keep");
    }
}

// Gives the renderer cameras and scene files that it must refuse for their kind, size or content,
// and checks that the message stays one line of printable text.
TEST(renderApp, UnusableCamerasAndSceneFilesFailWithOneLine) {
    // One byte over the limit, as a sparse file, so that nothing of it need be written.
    const std::uintmax_t tooLarge = (std::uintmax_t(64) << 20) + 1;
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // A cameras file that cannot be used ends with 2, like a bad option; a scene file ends with 1,
    // like a failed run.
    const testCase cases[] = {
        {"cameras file is a pipe",
         {"--cameras", "pipe.txt"},
         2,
         "cameras file 'pipe.txt': not a regular file"},
        {"cameras file is a folder", {"--cameras", "folder"}, 2, "cameras file 'folder': not a regular file"},
        {"cameras file too large",
         {"--cameras", "large.txt"},
         2,
         "cameras file 'large.txt': larger than 64 MiB"},
        {"scene file too large", {"--scene", "large.obj"}, 1, "large.obj: larger than 64 MiB"},
        {"escape sequence in a cameras file",
         {"--cameras", "escape.txt"},
         2,
         "line 1: the eye must be three finite numbers X,Y,Z, not '0.5,-5.5,2\\x1b[31m'"},
        {"invalid UTF-8 and control characters in a cameras file",
         {"--cameras", "bytes.txt"},
         2,
         "line 2: the target must be three finite numbers X,Y,Z, not '\\xff\\xfe\\x07\\x01'"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        runFolders folder;
        const fs::path work = folder.work();
        // Nothing writes to this pipe, so a plain open for reading would wait without end: the
        // test finishes only if the renderer does not do that.
        ASSERT_EQ(mkfifo((work / "pipe.txt").c_str(), 0644), 0) << std::strerror(errno);
        fs::create_directory(work / "folder");
        for (const char* name : {"large.txt", "large.obj"}) {
            std::ofstream(work / name).put(' ');
            fs::resize_file(work / name, tooLarge);
        }
        std::ofstream(work / "escape.txt") << "0.5,-5.5,2\033[31m 0.5,0,2\n";
        std::ofstream(work / "bytes.txt") << "0.5,-5.5,2 0.5,0,2\n0.5,-5.5,2 \xff\xfe\a\x01\n";
        const runResult run = runRender(folder, joined(joined({"-o", "x.ppm"}, kSmall), c.args));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.rfind("penumbra-render: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Leaves out the final line break and wants the rest within 0x20 to 0x7e. Where char is
        // signed, bytes from 0x80 up are negative and fail the first comparison; where it is not,
        // they fail the second.
        EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end() - 1, [](char ch) {
            return ch >= 0x20 && ch < 0x7f;
        })) << run.err;
        EXPECT_FALSE(fs::exists(work / "x.ppm"));
        // With --cameras the output names are numbered, so the first view's name is checked as
        // well as the plain one.
        EXPECT_FALSE(fs::exists(work / "x0000.ppm"));
    }
}

// Asks for far more threads than there is work: the image has 16 * 12 = 192 pixels. The run must
// succeed without a word on standard error and give the bytes of one thread.
TEST(renderApp, MoreThreadsThanProcessorsRenderQuietly) {
    runFolders folder;
    ASSERT_EQ(runRender(folder, joined({"-o", "one.ppm", "--threads", "1"}, kSmall)).status, 0);
    // More threads than any machine this runs on has processors.
    const runResult run = runRender(folder, joined({"-o", "many.ppm", "--threads", "4096"}, kSmall));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(folder.work() / "many.ppm"), readFile(folder.work() / "one.ppm"));
}

// The built-in scene's file seen from the built-in start, so that its image is the built-in one.
std::vector<std::string> builtinFromFile() {
    // The camera has to be given: a scene file without one is framed to fit its bodies, which need
    // not be the built-in view.
    return joined({"--scene", std::string(PENUMBRA_SCENES) + "/builtin.obj", "--eye", "0.5,-5.5,2",
                   "--target", "0.5,4.5,2"},
                  kSmall);
}

// Writes one view in all four formats and compares them in pairs: PNG with PPM for the packed
// bytes, OpenEXR with PFM for the floats.
TEST(renderApp, EveryFormatHoldsTheSameImage) {
    runFolders folder;
    for (const char* file : {"x.ppm", "x.pfm", "x.png", "x.exr"}) {
        const runResult run = runRender(folder, joined({"-o", file}, builtinFromFile()));
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The PNG holds the PPM's bytes, as libpng reads them.
    const byteList ppm = readFile(folder.work() / "x.ppm");
    int cols = 0, rows = 0;
    size_t start = 0;
    ASSERT_TRUE(readPpmHeader(ppm, cols, rows, start));
    int width = 0, height = 0;
    byteList png;
    ASSERT_TRUE(readPng(readFile(folder.work() / "x.png"), width, height, png));
    EXPECT_EQ(width, cols);
    EXPECT_EQ(height, rows);
    // The PNG reader returns the top row first, as the PPM stores it, so the bytes after the PPM's
    // header are compared without a flip.
    EXPECT_EQ(png, byteList(ppm.begin() + static_cast<std::ptrdiff_t>(start), ppm.end()));

    // The OpenEXR file holds the PFM's floats bit for bit, as the library reads them, top row first.
    pfmImage pfm;
    ASSERT_TRUE(readPfm(readFile(folder.work() / "x.pfm"), pfm));
    std::vector<float> exr;
    ASSERT_TRUE(readExr(readFile(folder.work() / "x.exr"), width, height, exr));
    ASSERT_EQ(width, pfm.cols);
    ASSERT_EQ(height, pfm.rows);
    const size_t row = static_cast<size_t>(width) * 3;
    for (int top = 0; top < height; ++top) {
        for (size_t k = 0; k < row; ++k) {
            const float a = exr[static_cast<size_t>(top) * row + k];
            // The PFM starts at the bottom, so its row is counted from the other end.
            const float b = pfm.samples[static_cast<size_t>(height - 1 - top) * row + k];
            // Compares bits instead of values: == would take -0 for 0 and would fail on two equal
            // NaNs.
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "row " << top << " sample " << k;
        }
    }

    // And the built-in scene's file gives the built-in image.
    ASSERT_EQ(runRender(folder, joined({"-o", "builtin.ppm"}, kSmall)).status, 0);
    EXPECT_EQ(readFile(folder.work() / "builtin.ppm"), ppm);
}

TEST(renderApp, SceneFileWithoutCameraIsFramed) {
    runFolders folder;
    const std::string scene = std::string(PENUMBRA_SCENES) + "/cornell_box.obj";
    const runResult run = runRender(folder, joined({"-o", "x.ppm", "--scene", scene}, kSmall));
    ASSERT_EQ(run.status, 0) << run.err;
    // 38 triangles with three points each make 114.
    EXPECT_EQ(run.out, "Starting frame: 114 Points, 38 triangles\n");

    // The same as the framing view given on the command line.
    std::string error;
    const std::unique_ptr<bodyList> list = loadSceneFile(scene, error);
    ASSERT_TRUE(list) << error;
    // The numbers must be those of the run above: its 64x48 window and, since it names no --fov,
    // the default of 70 degrees. Another angle or shape of window would be framed from another
    // eye.
    const sceneView view = framingView(*list, 70, 64, 48);
    const auto point = [](const fvec3& p) {
        char text[128];
        // Nine significant digits bring a float back exactly, so the second run gets the same eye
        // and target and can give the same bytes.
        std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", p.x, p.y, p.z);
        return std::string(text);
    };
    const runResult given = runRender(folder, joined({"-o", "y.ppm", "--scene", scene, "--eye",
                                                      point(view.eye), "--target", point(view.target)},
                                                     kSmall));
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(readFile(folder.work() / "x.ppm"), readFile(folder.work() / "y.ppm"));
}

// The built-in scene's file turned to z up by hand, (x, y, z) written as (x, -z, y): read with --up z it
// renders the built-in scene's file byte for byte, framed or from a camera given in the navigation's
// coordinates, which are now the file's own.
TEST(renderApp, ZUpFileRendersAsTheFileItWasTurnedFrom) {
    runFolders folder;
    const std::string scenes = PENUMBRA_SCENES;
    std::ifstream given(scenes + "/builtin.obj");
    // Written to the root folder, not to work(), where the renderer puts its images.
    std::ofstream turned(folder.root.path() / "builtin_z.obj");
    std::string line;
    while (std::getline(given, line)) {
        double x, y, z;
        // Only vertex lines yield three numbers here; the other lines fail the match and are
        // copied as they are.
        if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
            char text[128];
            // The point (1, 2, 3) becomes (1, -3, 2): its height, 2, moves from y to z. 17 digits
            // bring a double back exactly, so reading with --up z can restore the very same
            // coordinates.
            std::snprintf(text, sizeof text, "v %.17g %.17g %.17g", x, -z, y);
            line = text;
        }
        turned << line << "\n";
    }
    // Brings the buffered lines into the file before the renderer opens it.
    turned.close();
    // The material file is looked for beside the OBJ file, so the turned copy needs its own.
    fs::copy_file(scenes + "/builtin.mtl", folder.root.path() / "builtin.mtl");
    const std::string zFile = (folder.root.path() / "builtin_z.obj").string();
    // The empty view leaves the camera to the framing; the others give it in coordinates that mean
    // the same for both files.
    const std::vector<std::string> views[] = {
        {},
        {"--eye", "0.5,-5.5,2", "--target", "0.5,4.5,2"},
        {"--eye", "3,-3,1.5", "--target", "0,0,0", "--footprint", "5"},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.empty() ? "framed" : view[1]);
        for (const char* file : {"x.ppm", "x.pfm"}) {
            const runResult a =
                runRender(folder, joined(joined({"-o", file, "--scene", zFile, "--up", "z"}, kSmall), view));
            ASSERT_EQ(a.status, 0) << a.err;
            // Read now, because the next run writes to the same name.
            const byteList zImage = readFile(folder.work() / file);
            const runResult b = runRender(
                folder, joined(joined({"-o", file, "--scene", scenes + "/builtin.obj"}, kSmall), view));
            ASSERT_EQ(b.status, 0) << b.err;
            EXPECT_EQ(zImage, readFile(folder.work() / file));
        }
    }
}

// Writes a small broken scene for each case and checks that the message begins with the file at
// fault and, where there is one, the line. It is tried with two output formats.
TEST(renderApp, BadSceneFilesFailWithoutOutput) {
    struct testCase {
        const char* name;
        const char* obj;     // written as scene.obj, or none when null
        const char* mtl;     // written as m.mtl, or none when null
        const char* message; // follows "penumbra-render: <folder>/"
    };
    const testCase cases[] = {
        {"missing file", nullptr, nullptr, "scene.obj: no such file"},
        {"not an OBJ file", "\x89PNG\r\n", nullptr, "scene.obj:1: not an OBJ statement"},
        {"index out of range", "mtllib m.mtl\nusemtl l\nv 0 0 0\nv 1 0 0\nf 1 2 3\n", "newmtl l\nKe 1 1 1\n",
         "scene.obj:5: vertex index 3 is out of range"},
        {"material file missing", "mtllib m.mtl\n", nullptr,
         "scene.obj:1: cannot find the material file 'm.mtl'"},
        {"not a number", "v 0 0 0\nv 0 0 0\nv 0 inf 0\n", nullptr,
         "scene.obj:3: 'inf' is not a finite number"},
        {"bad material", "mtllib m.mtl\n", "newmtl l\n\nKe 1 1 x\n",
         "m.mtl:3: Ke: 'x' is not a finite number"},
        {"no light", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", nullptr, "scene.obj: no light"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a scene.obj or m.mtl of an earlier case cannot make
        // a missing file appear.
        runFolders folder;
        const fs::path scenes = folder.root.path() / "scenes";
        fs::create_directory(scenes);
        if (c.obj != nullptr) {
            std::ofstream(scenes / "scene.obj") << c.obj;
        }
        if (c.mtl != nullptr) {
            std::ofstream(scenes / "m.mtl") << c.mtl;
        }
        for (const char* file : {"x.ppm", "x.png"}) {
            const runResult run =
                runRender(folder, joined({"-o", file, "--scene", (scenes / "scene.obj").string()}, kSmall));
            EXPECT_EQ(run.status, 1);
            const std::string expected = "penumbra-render: " + scenes.string() + "/" + c.message;
            // Tests the beginning alone: the renderer may add details after the expected text.
            EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_TRUE(fs::is_empty(folder.work()));
        }
    }
}

// A broken file of each mesh format, and a file without lights, fail with one line and leave no file.
TEST(renderApp, BadMeshFilesFailWithoutOutput) {
    struct testCase {
        const char* name;
        const char* file;
        std::string bytes;
        const char* message; // follows "penumbra-render: <folder>/"
    };
    // A valid header for three vertices and one face. Two cases share it: one adds a face that
    // points past the vertices, the other a sound triangle that has no light.
    const std::string plyHeader =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
        "end_header\n";
    // PLY indices start at 0, so 3 is past the last of three vertices. The STL case is 90 bytes of
    // x: it does not begin with "solid", and read as binary the triangle count after the 80-byte
    // header would be 0x78787878, far more than the file holds.
    const testCase cases[] = {
        {"gltf", "s.gltf", "{\"asset\":", "s.gltf: cannot read it as glTF: "},
        {"glb", "s.glb", "glTF\x02", "s.glb: the GLB header's lengths do not fit the file"},
        {"ply", "s.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", "s.ply: cannot read it as PLY: "},
        {"stl", "s.stl", std::string(90, 'x'), "s.stl: not an STL file"},
        {"off", "s.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 inf 0\n3 0 1 2\n",
         "s.off: mesh 0, vertex 2: (0, inf, 0)"},
        {"ply without lights", "s.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "s.ply: no light: PLY files have no materials; use --light-rig to add a lamp and a sky"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        runFolders folder;
        const fs::path scene = folder.root.path() / c.file;
        // Opened as binary so that the bytes reach the file unchanged on every platform.
        std::ofstream(scene, std::ios::binary) << c.bytes;
        for (const char* file : {"x.ppm", "x.exr"}) {
            const runResult run = runRender(folder, joined({"-o", file, "--scene", scene.string()}, kSmall));
            EXPECT_EQ(run.status, 1);
            const std::string expected = "penumbra-render: " + folder.root.path().string() + "/" + c.message;
            EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_TRUE(fs::is_empty(folder.work()));
        }
    }
}

// The PLY sample read with --up z --light-rig renders as the same torus written as OBJ by the same script.
TEST(renderApp, MeshSampleRendersAsItsObjFile) {
    runFolders folder;
    // The script writes torus.obj into the root folder; without it there is nothing to compare
    // with, so a failure ends the test.
    ASSERT_EQ(runProgram({"python3", std::string(PENUMBRA_SCRIPTS) + "/make-format-scenes",
                          folder.root.path().string(), "torus.obj"}),
              0);
    const std::string obj = (folder.root.path() / "torus.obj").string();
    const std::string ply = std::string(PENUMBRA_SCENES) + "/torus.ply";
    for (const char* file : {"x.ppm", "x.pfm"}) {
        SCOPED_TRACE(file);
        const runResult a =
            runRender(folder, joined({"-o", file, "--scene", ply, "--up", "z", "--light-rig"}, kSmall));
        ASSERT_EQ(a.status, 0) << a.err;
        // 1028 triangles with three points each make 3084.
        EXPECT_EQ(a.out, "Starting frame: 3084 Points, 1028 triangles\n");
        // The second run replaces the file, so the first image is kept in memory. That run also
        // gives the options in another order and writes --up=z in one word, which must mean the
        // same.
        const byteList plyImage = readFile(folder.work() / file);
        const runResult b =
            runRender(folder, joined({"-o", file, "--scene", obj, "--light-rig", "--up=z"}, kSmall));
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(plyImage, readFile(folder.work() / file));
    }
}

TEST(renderApp, FailedRunKeepsTheOldFile) {
    runFolders folder;
    std::ofstream(folder.work() / "x.ppm") << "old";
    // An angle of 0 is refused with the other usage errors, and the file already there must keep
    // its content.
    const runResult run = runRender(folder, joined({"-o", "x.ppm", "--fov", "0"}, kSmall));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(readText(folder.work() / "x.ppm"), "old");
    EXPECT_EQ(entries(folder.work()), std::vector<std::string>{"x.ppm"});
}

// On a terminal: the progress line rewritten as rows finish, with the time so far and what is left, and
// a line for each file written (and one for the whole of a batch).
TEST(renderApp, ReportsProgressOnATerminal) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> shown; // in this order
        int lines;
        std::vector<std::string> files;
        unsigned short columns = 0; // the terminal's width, 0 for one that does not say
    };
    // 64x48 at divisor 16 is 4 x 3 pixels, so one finished row of three is shown as 33%. On 40
    // columns a rewritten line is cut to 39 characters, which is why "16 x 12 pixels" ends after
    // its p; the lines that end with a line break stay whole.
    const testCase cases[] = {
        {"one image",
         {"-o", "x.ppm", "--divisor", "16"},
         {"\rpenumbra-render: 4 x 3 pixels, 0% done, ", "33% done, about ", " left, ", " so far",
          "100% done, ", "\rpenumbra-render: wrote x.ppm in "},
         1,
         {"x.ppm"}},
        {"a batch",
         {"-o", "v%d.ppm", "--cameras", "views.txt"},
         {"\rpenumbra-render: view 1 of 2, 16 x 12 pixels, 0% done",
          "\rpenumbra-render: wrote v0.ppm (view 1 of 2) in ",
          "\rpenumbra-render: view 2 of 2, 16 x 12 pixels, 0% done",
          "\rpenumbra-render: wrote v1.ppm (view 2 of 2) in ", "\rpenumbra-render: wrote 2 images in "},
         3,
         {"v0.ppm", "v1.ppm"}},
        {"a narrow terminal",
         {"-o", "v%d.ppm", "--cameras", "views.txt"},
         {"\rpenumbra-render: view 1 of 2, 16 x 12 p\r", "\rpenumbra-render: wrote v0.ppm (view 1 of 2) in ",
          "\rpenumbra-render: wrote 2 images in "},
         3,
         {"v0.ppm", "v1.ppm"},
         40},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a pseudo-terminal. The renderer gets the other end as its standard error and so
        // takes it for a real terminal, while the test reads from this one. O_NOCTTY keeps it from
        // becoming the test's own controlling terminal.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
            GTEST_SKIP() << "no pseudo-terminal available";
        }
        // ptsname returns a buffer that a later call may overwrite, so the name is copied.
        const std::string terminal = ptsname(master);
        if (c.columns > 0) {
            // Set before the run starts, so that the renderer finds this width when it asks. Cases
            // with columns 0 leave the size alone.
            winsize size{};
            size.ws_row = 24;
            size.ws_col = c.columns;
            ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
        }
        runFolders folder;
        std::ofstream(folder.work() / "views.txt") << "0.5,-5.5,2 0,0,0.5\n3,-2,1.5 0,0,0.3\n";
        const runResult run = runRender(folder, joined(c.args, kSmall), terminal.c_str());
        EXPECT_EQ(run.status, 0);

        // The terminal keeps what the renderer wrote; once its last writer is gone a read ends in an error.
        fcntl(master, F_SETFL, O_NONBLOCK);
        // The run is over before the first read, so what the renderer writes has to fit in the
        // terminal's own buffer.
        std::string shown;
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(master, buffer, sizeof buffer)) > 0) {
            shown.append(buffer, static_cast<size_t>(n));
        }
        close(master);
        size_t at = 0;
        for (const std::string& part : c.shown) {
            // The search goes on from where the last part began, not from its end. The parts must
            // therefore begin in this order but may overlap, so that the \r which ends one part
            // can open the next.
            at = shown.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << " in " << shown;
        }
        // The terminal turns each line end into "\r\n".
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), c.lines) << shown;
        EXPECT_EQ(shown.back(), '\n') << shown;
        // Each rewritten line (not ended by a line end) within one row of the terminal.
        for (size_t r = shown.find('\r'); c.columns > 0 && r != std::string::npos;
             r = shown.find('\r', r + 1)) {
            // A piece is the text between two carriage returns. The last one is the "\n" of the
            // final "\r\n", so wherever the comparison with "\r\n" is reached, next is a real
            // position.
            const size_t next = shown.find('\r', r + 1);
            const std::string piece = shown.substr(r + 1, next == std::string::npos ? next : next - r - 1);
            // Leaves out what may be longer than a row: the closing lines, which a "\r\n" follows,
            // and the pieces that begin with a line break.
            if (!piece.empty() && piece.find('\n') == std::string::npos &&
                shown.compare(next, 2, "\r\n") != 0) {
                EXPECT_LT(piece.size(), c.columns) << piece;
            }
        }
        for (const std::string& file : c.files) {
            EXPECT_TRUE(fs::exists(folder.work() / file)) << file;
        }
    }
}

// The byte of a linear sample under an exposure and a tone, from the closed forms: 2^EV times the sample,
// then 0 below 0 (or NaN), 255 above 1, else floor(255.9 v), or round(255 (12.92 v)) up to 0.0031308 and
// round(255 (1.055 v^(1/2.4) - 0.055)) above.
int tonedByte(float sample, double ev, bool srgb) {
    // Each stop doubles the light: at 1.5 EV a sample of 0.25 becomes about 0.707. Done in double,
    // apart from the renderer's own code.
    const double v = sample * std::exp2(ev);
    // Written as a negation so that NaN, for which each comparison is false, gives 0 as well.
    if (!(v >= 0)) {
        return 0;
    }
    if (v > 1) {
        return 255;
    }
    if (!srgb) {
        // The cast truncates: 1 gives 255 and 0.5 gives 127.95, so 127.
        return static_cast<int>(v * 255.9);
    }
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    // Adding 0.5 before floor rounds to the nearest byte: a linear 0.5 is encoded as about 0.7354,
    // which is 187.52 of 255 and so becomes 188.
    return static_cast<int>(std::floor(encoded * 255 + 0.5));
}

// Whether a PNG file holds a chunk of the given type (after the signature, chunk by chunk).
bool hasPngChunk(const byteList& png, const char* type) {
    // The PNG signature takes the first 8 bytes. Each chunk then has a length, a type, its data
    // and a checksum; the loop condition makes sure that length and type can be read.
    size_t at = 8;
    while (at + 8 <= png.size()) {
        // PNG stores the length with the highest byte first, and it counts the data alone.
        const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 |
                              size_t(png[at + 3]);
        if (std::memcmp(&png[at + 4], type, 4) == 0) {
            return true;
        }
        // 12 bytes are four each for length, type and checksum. The first chunk, IHDR, holds 13
        // bytes of data, so the second begins at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return false;
}

const std::vector<std::string> kToneFrame = {"--size", "128x96"}; // 32 x 24 pixels

// Renders the linear colours once as floats, then checks each byte of the PPM and PNG files
// against tonedByte of the matching float.
TEST(renderApp, ToneAndExposurePackTheLinearColours) {
    runFolders folder;
    ASSERT_EQ(runRender(folder, joined({"-o", "x.pfm"}, kToneFrame)).status, 0);
    pfmImage linear;
    ASSERT_TRUE(readPfm(readFile(folder.work() / "x.pfm"), linear));
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        const char* file;
        double ev;
        bool srgb;
    };
    const testCase cases[] = {
        {"linear named", {"--tone", "linear"}, "a.ppm", 0, false},
        {"exposure", {"--exposure", "1.5"}, "b.ppm", 1.5, false},
        {"srgb", {"--tone", "srgb"}, "c.ppm", 0, true},
        {"srgb png below 0 EV", {"--tone", "srgb", "--exposure", "-0.75"}, "d.png", -0.75, true},
        {"linear png above 0 EV", {"--exposure=2"}, "e.png", 2, false},
        {"linear png", {}, "f.png", 0, false},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const runResult run = runRender(folder, joined(joined({"-o", c.file}, kToneFrame), c.args));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const byteList file = readFile(folder.work() / c.file);
        std::vector<std::uint8_t> rgb; // top row first
        int cols = 0, rows = 0;
        if (std::string(c.file).find(".png") != std::string::npos) {
            ASSERT_TRUE(readPng(file, cols, rows, rgb));
            // The sRGB chunk tells a reader how the bytes are encoded, so it must be there for
            // --tone srgb and absent for linear bytes.
            EXPECT_EQ(hasPngChunk(file, "sRGB"), c.srgb);
        } else {
            size_t start = 0;
            ASSERT_TRUE(readPpmHeader(file, cols, rows, start));
            rgb.assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
        }
        ASSERT_EQ(cols, linear.cols);
        ASSERT_EQ(rows, linear.rows);
        int wrong = 0;
        for (int i = 0; i < rows; ++i) {
            for (int k = 0; k < cols * 3; ++k) {
                const float sample = linear.samples[static_cast<size_t>(i * cols * 3 + k)];
                // rgb has the top row first and the PFM samples the bottom row, so the row is
                // counted from the other end.
                const int byte = rgb[static_cast<size_t>((rows - 1 - i) * cols * 3 + k)];
                // Mismatches are added up so that a wrong tone gives one failure with a count
                // instead of thousands of messages.
                wrong += byte != tonedByte(sample, c.ev, c.srgb);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The default bytes stay: linear at 0 EV named or not.
    EXPECT_EQ(readFile(folder.work() / "a.ppm"),
              (runRender(folder, joined({"-o", "g.ppm"}, kToneFrame)), readFile(folder.work() / "g.ppm")));
}

// Checks that PFM and OpenEXR files keep the linear colours: --tone leaves them alone, and
// --exposure scales them, by 2^2 = 4 for 2 and by 2^-1 = 0.5 for -1.
TEST(renderApp, FloatOutputsTakeTheExposureOnlyWhenGiven) {
    runFolders folder;
    ASSERT_EQ(runRender(folder, joined({"-o", "x.pfm"}, kToneFrame)).status, 0);
    ASSERT_EQ(runRender(folder, joined({"-o", "srgb.pfm", "--tone", "srgb"}, kToneFrame)).status, 0);
    ASSERT_EQ(runRender(folder, joined({"-o", "zero.pfm", "--exposure", "0"}, kToneFrame)).status, 0);
    ASSERT_EQ(runRender(folder, joined({"-o", "four.pfm", "--exposure", "2"}, kToneFrame)).status, 0);
    ASSERT_EQ(runRender(folder, joined({"-o", "half.exr", "--exposure", "-1"}, kToneFrame)).status, 0);
    EXPECT_EQ(readFile(folder.work() / "srgb.pfm"), readFile(folder.work() / "x.pfm"));
    EXPECT_EQ(readFile(folder.work() / "zero.pfm"), readFile(folder.work() / "x.pfm"));
    pfmImage plain, four;
    ASSERT_TRUE(readPfm(readFile(folder.work() / "x.pfm"), plain));
    ASSERT_TRUE(readPfm(readFile(folder.work() / "four.pfm"), four));
    int cols = 0, rows = 0;
    std::vector<float> half; // top row first
    ASSERT_TRUE(readExr(readFile(folder.work() / "half.exr"), cols, rows, half));
    // The sizes must agree before the loop uses the same indices for all three lists.
    ASSERT_EQ(four.samples.size(), plain.samples.size());
    ASSERT_EQ(half.size(), plain.samples.size());
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < cols * 3; ++k) {
            // The two PFM files share the order with the bottom row first; the OpenEXR samples
            // come with the top row first and need the flipped index.
            const size_t bottomFirst = static_cast<size_t>(i * cols * 3 + k);
            const size_t topFirst = static_cast<size_t>((rows - 1 - i) * cols * 3 + k);
            // Powers of two scale floats exactly.
            EXPECT_EQ(four.samples[bottomFirst], 4 * plain.samples[bottomFirst]);
            EXPECT_EQ(half[topFirst], 0.5f * plain.samples[bottomFirst]);
        }
    }
}

// The automatic exposure is printed as a value for --exposure. Giving that value in a second run
// must produce the same file, so the printed digits have to be enough to restore it.
TEST(renderApp, AutoExposurePrintsTheExposureThatGivesItsImage) {
    runFolders folder;
    const runResult run =
        runRender(folder, joined({"-o", "auto.png", "--auto-exposure", "--tone", "srgb"}, kSmall));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string lead = "penumbra-render: --auto-exposure chose --exposure ";
    ASSERT_EQ(run.err.find(lead), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The value stands between the lead and the next colon, and is handed on as text, just as a
    // user would copy it.
    const std::string ev = run.err.substr(lead.size(), run.err.find(':', lead.size()) - lead.size());
    ASSERT_EQ(
        runRender(folder, joined({"-o", "given.png", "--exposure", ev, "--tone", "srgb"}, kSmall)).status, 0);
    EXPECT_EQ(readFile(folder.work() / "auto.png"), readFile(folder.work() / "given.png"));
    // The built-in start frame is lit well already: its exposure stays within a stop.
    EXPECT_LT(std::fabs(std::atof(ev.c_str())), 1) << ev;
}

// Takes the one line that --print-camera writes and uses it in place of the camera options. The
// image must not change by a byte, for the built-in scene, framed files and given eyes.
TEST(renderApp, PrintCameraGivesOptionsThatReproduceTheImage) {
    const std::string scenes = PENUMBRA_SCENES;
    struct testCase {
        const char* name;
        std::vector<std::string> scene;  // options that stay
        std::vector<std::string> camera; // options the printed ones stand for
    };
    const testCase cases[] = {
        {"built-in start", {}, {}},
        {"built-in, camera given", {}, {"--eye", "1,-4,2.5", "--target", "0,0,0.25", "--fov", "50"}},
        {"built-in, eye alone", {}, {"--eye", "0.1,-3,1"}},
        {"framed sphere", {"--scene", scenes + "/sphere.obj"}, {}},
        {"framed box, narrow", {"--scene", scenes + "/cornell_box.obj"}, {"--fov", "40"}},
        {"blocks, eye given", {"--scene", scenes + "/blocks.gltf"}, {"--eye", "3,-8,4"}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        runFolders folder;
        const runResult printed = runRender(folder, joined(joined({"--print-camera"}, c.scene), c.camera));
        ASSERT_EQ(printed.status, 0) << printed.err;
        EXPECT_EQ(printed.err, "");
        // Printing the camera needs no output name and must not write an image.
        EXPECT_TRUE(entries(folder.work()).empty());
        ASSERT_EQ(printed.out.find("--eye "), 0u) << printed.out;
        ASSERT_EQ(std::count(printed.out.begin(), printed.out.end(), '\n'), 1) << printed.out;
        std::vector<std::string> words;
        std::istringstream in(printed.out);
        for (std::string w; in >> w;) {
            words.push_back(w);
        }
        // Three options with one value each. The values of --eye and --target must therefore hold
        // no blanks, or the count would differ.
        ASSERT_EQ(words.size(), 6u);
        EXPECT_EQ(words[2], "--target");
        EXPECT_EQ(words[4], "--fov");
        ASSERT_EQ(
            runRender(folder, joined(joined(joined({"-o", "a.ppm"}, kSmall), c.scene), c.camera)).status, 0);
        // The scene's options are given again, since the printed line does not name the scene;
        // c.camera is left out.
        ASSERT_EQ(runRender(folder, joined(joined(joined({"-o", "b.ppm"}, kSmall), c.scene), words)).status,
                  0);
        EXPECT_EQ(readFile(folder.work() / "a.ppm"), readFile(folder.work() / "b.ppm"));
    }
}

// Renders variants of one small scene. Each must succeed and write its file, and standard error
// must hold the expected warnings and nothing else.
TEST(renderApp, WarningsLeaveTheRunSuccessful) {
    runFolders folder;
    cubeScene insideOut;
    insideOut.cubeOutwards = false;
    cubeScene lampUp;
    lampUp.lampDown = false;
    cubeScene dim;
    // So weak that the bytes come out dark at 0 EV; --exposure 16 multiplies the light by 65536,
    // which makes 6.55 of 1e-4.
    dim.lampEmission = 1e-4;
    struct testCase {
        const char* name;
        cubeScene scene;
        std::vector<std::string> args;
        std::vector<const char*> warnings;
    };
    // The exposures follow from the linear packing, 255.9 times the colour, truncated. A colour of
    // 1 gives 0.016 at -14 EV, so byte 0; 3.998 at -6 EV, so byte 3; and 31.99 at -3 EV, so byte
    // 31, which draws no warning. Floats are not packed to bytes, so the dim scene gives no
    // warning as a PFM file.
    const testCase cases[] = {
        {"sound", {}, {}, {}},
        {"inside out", insideOut, {}, {"wound inside out"}},
        {"inside out, two-sided", insideOut, {"--two-sided"}, {}},
        {"lamp up", lampUp, {}, {"faces away from every ordinary body", "black wherever"}},
        // The bytes are looked at as they are written, after the exposure.
        {"dim", dim, {}, {"--auto-exposure or --exposure brightens it"}},
        {"dim, exposed", dim, {"--exposure", "16"}, {}},
        {"sound, underexposed", {}, {"--exposure", "-14"}, {"no byte above 0 of 255"}},
        {"sound, nearly black", {}, {"--exposure", "-6"}, {"nearly black wherever it shows bodies"}},
        {"sound, dark", {}, {"--exposure", "-3"}, {}},
        {"dim, as floats", dim, {"-o", "x.pfm"}, {}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case under the same name, so one command line serves them all.
        writeCubeScene(folder.work(), "cube", c.scene);
        // A later -o in the case's options wins.
        const std::string output = c.args.size() >= 2 && c.args[0] == "-o" ? c.args[1] : "x.ppm";
        // The folder is shared by all cases: without this, an image left by an earlier one would
        // satisfy the check that the file exists.
        fs::remove(folder.work() / output);
        const runResult run =
            runRender(folder, joined(joined({"-o", "x.ppm", "--scene", "cube.obj"}, kSmall), c.args));
        EXPECT_EQ(run.status, 0);
        // 16 triangles with three points each make 48. The count stays the same for --two-sided
        // and for a cube wound the other way.
        EXPECT_EQ(run.out, "Starting frame: 48 Points, 16 triangles\n");
        EXPECT_TRUE(fs::exists(folder.work() / output));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
                  static_cast<std::ptrdiff_t>(c.warnings.size()))
            << run.err;
        // at is the start of the next line. Each warning must begin exactly there, so other text
        // between them fails, and the order must be that of the case.
        size_t at = 0;
        for (const char* w : c.warnings) {
            const size_t line = run.err.find("penumbra-render: warning: ", at);
            ASSERT_EQ(line, at) << run.err;
            at = run.err.find('\n', line) + 1;
            EXPECT_NE(run.err.substr(line, at - line).find(w), std::string::npos) << run.err;
        }
    }
}

// --two-sided draws a cube wound inside out as the sound cube: converged shading integrates each piece's
// light, so that its quads, cut along the other diagonal, change the bytes by at most a level.
TEST(renderApp, TwoSidedDrawsTheInsideOutCubeAsTheSoundOne) {
    runFolders folder;
    writeCubeScene(folder.work(), "sound", {});
    cubeScene insideOut;
    insideOut.cubeOutwards = false;
    writeCubeScene(folder.work(), "inside_out", insideOut);
    // Divisor 1 gives one pixel per window pixel, 96 x 72, and the three runs share these options
    // so that they differ in the scene and in --two-sided alone.
    const std::vector<std::string> frame = {"--divisor", "1",        "--size", "96x72",     "--eye",
                                            "4,-4,3",    "--target", "0,0,1",  "--shading", "converged"};
    ASSERT_EQ(runRender(folder, joined({"-o", "a.ppm", "--scene", "sound.obj"}, frame)).status, 0);
    ASSERT_EQ(
        runRender(folder, joined({"-o", "b.ppm", "--scene", "inside_out.obj", "--two-sided"}, frame)).status,
        0);
    ASSERT_EQ(runRender(folder, joined({"-o", "c.ppm", "--scene", "inside_out.obj"}, frame)).status, 0);
    const byteList a = readFile(folder.work() / "a.ppm");
    const byteList b = readFile(folder.work() / "b.ppm");
    const byteList c = readFile(folder.work() / "c.ppm");
    // Equal sizes let one index walk through all three files.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    int worst = 0;
    // These count bytes at 255, not whole pixels: of the 96 * 72 * 3 = 20736 samples in an image
    // more than 100 must be white in the sound one.
    int whiteSound = 0;
    int whiteOneSided = 0;
    for (size_t k = 15; k < a.size(); ++k) { // after the header "P6\n96 72\n255\n"
        worst = std::max(worst, std::abs(int(a[k]) - int(b[k])));
        whiteSound += a[k] == 255;
        whiteOneSided += c[k] == 255;
    }
    EXPECT_LE(worst, 1);
    // One-sided, the top that the lamp lights white is not drawn, and the inner faces get no such light.
    EXPECT_GT(whiteSound, 100);
    EXPECT_EQ(whiteOneSided, 0);
}

} // namespace
