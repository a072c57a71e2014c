#pragma once

#include <string>

#include "bodies/fvec3.h"
#include "io/image_files.h"
#include "render/render_frame.h"

// The headless renderer's command line and its camera set-up. Nothing here draws.

// The window program's first frame: a 1024 x 768 window at divisor 4 with a 70 degree field of view, the
// eye where the world set-up puts it, looking along +y with z up.
frameSettings startFrameSettings();

// What one run of the headless renderer does.
struct renderCommand {
    bool help = false; // print the usage and stop
    std::string outputPath;
    imageFormat format = imageFormat::ppm;
    std::string scenePath; // an OBJ scene file; empty for the built-in scene
    bool haveEye = false;  // --eye was given
    bool haveTarget = false;
    fvec3 eye;    // as given, navigation coordinates (z up)
    fvec3 target; // as given
    // For the built-in scene the complete frame. For a scene file the camera is still to be placed with
    // aimCamera once the scene's framing is known.
    frameSettings settings = startFrameSettings();
    int threads = kAllThreads;  // worker threads; 1 renders in order on one thread
    std::string fovText = "70"; // --fov as given, for messages
    std::string camerasPath;    // a file of views, one image each; empty for the one view of the options
};

// Exit statuses of the headless renderer.
constexpr int kExitUsage = 2;
constexpr int kExitWriteFailed = 1;
constexpr int kExitBadScene = 1;

// The usage text printed by --help.
std::string renderUsage();

// Reads the command line (argv[0] is the program's name). On a usage error returns false and puts a
// one-line description of the problem, without the program's name, into error.
bool parseRenderCommand(int argc, const char* const* argv, renderCommand& command, std::string& error);

// A whole finite number, rounded once to single precision (no blanks), as the command line reads one.
bool parseReal(const std::string& text, float& value);
// Three such numbers "X,Y,Z".
bool parsePoint(const std::string& text, fvec3& p);

// Whether the command's camera can be built in floating point; if not, a one-line usage message in error.
// The built-in scene's camera is checked by parseRenderCommand, a scene file's once it is placed.
bool cameraBuildable(const renderCommand& command, std::string& error);

// Places a level camera at eye looking at target into settings (position, back and up). On a camera that
// cannot be built returns false with a one-line usage message in error.
// targetName names the target in messages ("--target", or "the target" for a batch's line).
bool aimCamera(const fvec3& eye, const fvec3& target, frameSettings& settings, std::string& error,
               const char* targetName = "--target");
