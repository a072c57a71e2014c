#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "physics/fvec3.h"
#include "render/render_frame.h"

// The headless renderer's command line, its camera set-up and its image files. Nothing here draws.

enum class imageFormat { ppm, pfm };

// The window program's first frame: a 1024 x 768 window at divisor 4 with a 70 degree field of view, the
// eye where the world set-up puts it, looking along +y with z up.
frameSettings startFrameSettings();

// What one run of the headless renderer does.
struct renderCommand {
    bool help = false; // print the usage and stop
    std::string outputPath;
    imageFormat format = imageFormat::ppm;
    frameSettings settings = startFrameSettings();
    int threads = kAllThreads; // worker threads; 1 renders in order on one thread
};

// Exit statuses of the headless renderer.
constexpr int kExitUsage = 2;
constexpr int kExitWriteFailed = 1;

// The usage text printed by --help.
const char* renderUsage();

// Reads the command line (argv[0] is the program's name). On a usage error returns false and puts a
// one-line description of the problem, without the program's name, into error.
bool parseRenderCommand(int argc, const char* const* argv, renderCommand& command, std::string& error);

// The level camera frame at eye looking at target, in navigation coordinates (z up), built in single
// precision as the navigation builds it: back along eye - target, right horizontal, then re-orthonormalised
// with up as the anchor. False when target equals eye or lies straight above or below it.
bool levelFrame(const fvec3& eye, const fvec3& target, fvec3& right, fvec3& up, fvec3& back);

// Binary P6 of the packed bytes (red, green, blue), top row first.
std::vector<std::uint8_t> ppmBytes(const renderedImage& image);

// Little-endian colour PFM of the weighted colours before clamping, bottom row first.
std::vector<std::uint8_t> pfmBytes(const renderedImage& image);

// The file's bytes for the given format.
std::vector<std::uint8_t> imageFileBytes(const renderedImage& image, imageFormat format);

// Checks, before a long render, that the folder of path exists and takes new files; if not returns false
// and describes the problem in error.
bool outputFolderWritable(const std::string& path, std::string& error);

// Writes bytes to a temporary file in the target's folder and renames it over path, so that path holds
// either its old content or all of the new one. On failure removes the temporary file, returns false
// and describes the problem in error.
bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);
