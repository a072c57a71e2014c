#pragma once

#include <string>

#include "apps/framing.h"
#include "bodies/fvec3.h"
#include "bodies/scene_options.h"
#include "io/image_files.h"
#include "render/render_frame.h"
#include "render/tone.h"

// The headless renderer's command line. Nothing here draws; the camera is placed by apps/framing.

// What one run of the headless renderer does.
struct renderCommand {
    bool help = false;    // print the usage and stop
    bool version = false; // print the version and stop
    std::string outputPath;
    imageFormat format = imageFormat::ppm;
    std::string scenePath; // a scene file; empty for the built-in scene
    sceneOptions loading;  // how the scene file is read (--up, --light-rig)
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
    // How the 8-bit outputs are packed (--exposure, --tone); the float outputs take the exposure only when
    // it was given (haveExposure) or chosen (autoExposure).
    toneSettings tone;
    bool haveExposure = false;
    bool autoExposure = false; // --auto-exposure: the exposure is chosen from the rendered image
    bool printCamera = false;  // --print-camera: print the camera as options, render nothing
    bool twoSided = false;     // --two-sided: every ordinary face is seen and lit from both sides
    unsigned aovs = 0;         // the auxiliary outputs (render/aov.h) written beside the colour
};

// The usage text printed by --help.
std::string renderUsage();

// Reads the command line (argv[0] is the program's name). On a usage error returns false and puts a
// one-line description of the problem, without the program's name, into error.
bool parseRenderCommand(int argc, const char* const* argv, renderCommand& command, std::string& error);

// A whole finite number, rounded once to single precision (no blanks), as the command line reads one.
bool parseReal(const std::string& text, float& value);
// Three such numbers "X,Y,Z".
bool parsePoint(const std::string& text, fvec3& p);
