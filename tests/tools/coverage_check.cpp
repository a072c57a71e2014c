// coverage_check: renders the built-in scene made flat white with the engine and compares every pixel's
// covered area with the exact coverage oracle. Takes the headless renderer's options.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/exit_status.h"
#include "apps/headless/image_output.h"
#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "io/replacing_file.h"
#include "tests/oracles/coverage_scan.h"

namespace {

// A pixel may lose or gain at most this fraction of its window's area: the engine sums its pieces' areas
// in single precision, which costs a few units in 1e-7.
constexpr double kCoverageTolerance = 1e-6;

// Exit status when some pixel differs.
constexpr int kExitDifferent = 1;

const char kUsage[] =
    "Usage: coverage_check [options]\n"
    "Renders the built-in scene with every body flat white (the two lights as ordinary bodies, so that\n"
    "every pixel's visible area is the area of the union of what it sees) and compares each pixel's\n"
    "area with an exact oracle that does not use the engine: the triangles are cut by the near plane,\n"
    "projected, and their union is intersected with the pixel's window in exact rational arithmetic.\n"
    "Prints one line per pixel whose areas differ by more than 1e-6 of its window's area:\n"
    "  column row engine oracle\n"
    "(row 0 at the bottom; areas as fractions of the window), then a summary line. Exit status 0 when\n"
    "no pixel differs, 1 when some do, 2 for bad options.\n"
    "\n"
    "Options are those of penumbra-render; -o is optional here and saves the engine's white image:\n";

} // namespace

int main(int argc, char** argv) {
    // The renderer's reader wants an output file; a placeholder stands in when none is given.
    std::vector<const char*> args(argv, argv + argc);
    bool haveOutput = false;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        haveOutput = haveOutput || a == "-o";
    }
    if (!haveOutput) {
        args.push_back("-o");
        args.push_back("unused.pfm");
    }
    renderCommand command;
    std::string error;
    if (!parseRenderCommand(static_cast<int>(args.size()), args.data(), command, error)) {
        std::fprintf(stderr, "coverage_check: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (command.help) {
        std::fputs(kUsage, stdout);
        std::fputs(renderUsage().c_str(), stdout);
        return 0;
    }
    if (haveOutput && !outputFolderWritable(command.outputPath, error)) {
        std::fprintf(stderr, "coverage_check: %s\n", error.c_str());
        return kExitWriteFailed;
    }

    const std::unique_ptr<bodyList> white = coverage::whiteSceneOf(sceneBodyList());
    const coverage::frameReport report = coverage::checkFrame(*white, command.settings, kCoverageTolerance);
    for (const coverage::pixelMismatch& m : report.mismatches) {
        std::printf("%d %d %.9g %.9g\n", m.column, m.row, m.engine, m.oracle);
    }
    std::printf("coverage_check: %d of %d pixels (%dx%d) differ by more than %g; largest difference %.3g\n",
                static_cast<int>(report.mismatches.size()), report.pixels, report.image.cols,
                report.image.rows, kCoverageTolerance, report.largestDifference);
    std::vector<std::uint8_t> bytes;
    if (haveOutput && (!imageFileBytes(report.image, command.format, bytes, error) ||
                       !writeFileReplacing(command.outputPath, bytes, error))) {
        std::fprintf(stderr, "coverage_check: %s\n", error.c_str());
        return kExitWriteFailed;
    }
    return report.mismatches.empty() ? 0 : kExitDifferent;
}
