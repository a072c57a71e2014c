#pragma once

#include <string>

#include "bodies/fvec3.h"
#include "bodies/scene_options.h"
#include "render/frame_settings.h"
#include "render/tone.h"

// The window's camera as a penumbra-render command line that renders the window's image.

// What the command repeats of the window's own command line.
struct cameraCommandContext {
    std::string renderProgram = "penumbra-render"; // the headless renderer, as the shell finds it
    std::string scenePath;                         // empty for the built-in scene
    sceneOptions loading;
    toneSettings tone; // the window's exposure and tone
};

// The headless renderer beside the window program: argv0's folder and "penumbra-render", or the bare
// name for a program found on the PATH.
std::string renderProgramBeside(const std::string& argv0);

// A target that aims a level camera at eye exactly along back and up, as penumbra-render's --target
// builds it (levelFrame); true when one was found. When none reproduces the frame exactly (a frame that is
// not level, as the smoothed frame is while it glides), target is the nearest found, and false returns.
bool exactTarget(const fvec3& eye, const fvec3& back, const fvec3& up, fvec3& target);

// The command line: the program, the scene options, --eye, --target and --fov, --size and --divisor of the
// resolution, --footprint and --shading when they differ from the defaults, the exposure and tone when
// given, and "-o view.png". exact tells whether the target reproduces the camera.
std::string cameraCommandLine(const cameraCommandContext& context, const frameSettings& settings,
                              bool& exact);

// text quoted for a POSIX shell where it needs quotes.
std::string shellWord(const std::string& text);

// The shortest decimal that reads back (with strtof) as v.
std::string shortestFloat(float v);
// The shortest decimal that reads back (with strtod) as v.
std::string shortestDouble(double v);
