/*
 * Turns the program's arguments into a windowCommand and composes the text that --help prints. The
 * parser walks argv once from left to right, trying the program's own options first, then the
 * toolkit's, and takes what is left as the single scene path. Toolkit options are not interpreted
 * here but copied in order behind the program name. The first bad argument ends the walk with a
 * message, and rules that span several arguments are checked after it, since options may stand
 * before or after the scene.
 */
#include "apps/window/window_command.h"

#include <cstring>

#include "apps/window/window_status.h"
#include "bodies/shown_text.h"

namespace {

// The toolkit's options: those that take a value, and those that stand alone.
constexpr const char* kToolkitValueOptions[] = {"-display", "-geometry"};
constexpr const char* kToolkitFlags[] = {"-direct", "-indirect", "-iconic", "-gldebug", "-sync"};

// Compares whole strings over the half-open range from first to last, so -geometry matches but
// -geometry=80x60 does not and ends up as an unknown option.
bool isOneOf(const char* arg, const char* const* first, const char* const* last) {
    for (const char* const* k = first; k != last; ++k) {
        if (std::strcmp(arg, *k) == 0) {
            return true;
        }
    }
    return false;
}

std::string inQuotes(const std::string& text) {
    return "'" + shownText(text) + "'";
}

// Reads the value of an option "--name VALUE" or "--name=VALUE" at argv[k] into value, moving k past it;
// false when argv[k] is not that option. A missing value is the empty one.
bool optionValue(int argc, const char* const* argv, int& k, const char* name, std::string& value) {
    const size_t length = std::strlen(name);
    if (std::strncmp(argv[k], name, length) != 0) {
        return false;
    }
    // The character after the name decides: for --up, the argument --up=z gives z and --up= gives
    // an empty value, while --upper has a p there and is not this option.
    if (argv[k][length] == '=') {
        value = argv[k] + length + 1;
        return true;
    }
    if (argv[k][length] != '\0') {
        return false;
    }
    // Stepping k onto the value makes the caller's loop continue after it. With nothing following,
    // k stays and the empty value is left for the caller to reject.
    value = k + 1 < argc ? argv[++k] : "";
    return true;
}

} // namespace

std::string windowUsage() {
    std::string text =
        "Usage: penumbra [SCENE] [--up y|z] [--light-rig]\n"
        "Opens the window \"Physics Simulation\", in which a camera flies over the exactly rendered scene: "
        "the\n"
        "built-in one, or the scene file SCENE (.obj, .gltf, .glb, .ply, .stl, .off).\n"
        "\n"
        "Options:\n"
        "  --up y|z      the scene file's up axis (default y; z for files converted from STL or PLY)\n"
        "  --light-rig   light the scene file with the built-in scene's lamp and sky\n"
        "  --help        print this and exit\n"
        "  --version     print the version and exit\n"
        "The toolkit's options -display DISPLAY, -geometry WxH+X+Y, -direct, -indirect, -iconic, -gldebug\n"
        "and -sync pass to it. A config.ini in the current folder may set exposure = EV and tone = linear "
        "or\n"
        "srgb (before any [section]) for the image's bytes, as penumbra-render's --exposure and --tone.\n"
        "\n"
        "Keys (? in the window shows them):\n";
    for (const keyTableRow& row : windowKeyTable()) {
        const size_t length = std::strlen(row.keys);
        text += "  " + std::string(row.keys);
        // The lengths are unsigned, so the subtraction is made only when the keys are narrower
        // than the column; wider ones still get one space before the effect.
        text.append(length < kKeyColumn ? kKeyColumn - length : 1, ' ');
        text += std::string(row.effect) + "\n";
    }
    return text;
}

bool parseWindowCommand(int argc, const char* const* argv, windowCommand& command, std::string& error) {
    // Starts from defaults, so nothing from an earlier parse survives; after an error, command
    // holds what was read up to that point.
    command = windowCommand{};
    command.toolkitArgs.push_back(argc > 0 ? argv[0] : "penumbra");
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        std::string value;
        // Returns at once, so later arguments go unchecked: --help --bogus succeeds, whereas
        // --bogus --help fails at its first argument.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            command.help = true;
            return true;
        }
        if (std::strcmp(arg, "--version") == 0) {
            command.version = true;
            return true;
        }
        if (optionValue(argc, argv, k, "--up", value)) {
            if (value != "y" && value != "z") {
                error = "--up must be y or z, not " + inQuotes(value);
                return false;
            }
            // A repeated --up overwrites the earlier one, so the last counts.
            command.loading.up = value == "z" ? sceneUp::z : sceneUp::y;
            command.upGiven = true;
            continue;
        }
        if (std::strcmp(arg, "--light-rig") == 0) {
            command.loading.lightRig = true;
            continue;
        }
        if (isOneOf(arg, std::begin(kToolkitValueOptions), std::end(kToolkitValueOptions))) {
            if (k + 1 >= argc) {
                error = "option " + std::string(arg) + " needs a value";
                return false;
            }
            command.toolkitArgs.push_back(arg);
            // The next argument is taken whatever it looks like, even when it starts with a dash.
            command.toolkitArgs.push_back(argv[++k]);
            continue;
        }
        if (isOneOf(arg, std::begin(kToolkitFlags), std::end(kToolkitFlags))) {
            command.toolkitArgs.push_back(arg);
            continue;
        }
        // A lone dash passes this test and is taken as the scene path.
        if (arg[0] == '-' && arg[1] != '\0') {
            error = "unknown option " + inQuotes(arg) + " (see --help)";
            return false;
        }
        if (!command.scenePath.empty()) {
            error = "unexpected argument " + inQuotes(arg) + ": the scene is already " +
                    inQuotes(command.scenePath);
            return false;
        }
        // An empty scenePath means the built-in scene, so storing an empty argument would silently
        // open that one.
        if (arg[0] == '\0') {
            error = "the scene needs a file name, not ''";
            return false;
        }
        command.scenePath = arg;
    }
    // Both options act on a scene file only; when both are given without one, the message names
    // --up.
    if ((command.upGiven || command.loading.lightRig) && command.scenePath.empty()) {
        error = std::string(command.upGiven ? "--up" : "--light-rig") + " applies to a scene file";
        return false;
    }
    return true;
}
