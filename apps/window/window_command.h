#pragma once

#include <string>
#include <vector>

#include "bodies/scene_options.h"

// The window program's command line: its own options, the scene file and the toolkit's options.

struct windowCommand {
    bool help = false;     // print the usage and stop
    bool version = false;  // print the version and stop
    std::string scenePath; // empty for the built-in scene
    sceneOptions loading;  // how the scene file is read (--up, --light-rig)
    bool upGiven = false;  // --up was given, so a printed command repeats it
    // argv[0] and the toolkit's options with their values, in their order, for the toolkit to read.
    std::vector<std::string> toolkitArgs;
};

// The usage text printed by --help, the key table included.
std::string windowUsage();

// Reads the command line (argv[0] is the program's name). On a usage error returns false and puts a
// one-line description of the problem, without the program's name, into error.
bool parseWindowCommand(int argc, const char* const* argv, windowCommand& command, std::string& error);
