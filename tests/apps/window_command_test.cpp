/*
 * Checks how the window program's command line is parsed, what its usage text contains and how its
 * status line is worded. Argument lists pass through parse, which puts a program name in front,
 * calls parseWindowCommand and hands back the success flag, the command and the error as one
 * value. Accepted cases are compared with the fields of the command, refused ones with the exact
 * error text. The status tests fill a windowStatus and compare the finished line as a whole, so a
 * change of wording, order or rounding fails them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/window/window_command.h"
#include "apps/window/window_status.h"

namespace {

struct parseResult {
    bool ok = false;
    windowCommand command;
    std::string error;
};

// The argument array holds pointers into the strings of args, so they are good just for the
// duration of the call. It has no closing null pointer as main's array has: the count passed with
// it is the one bound the parser gets.
parseResult parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"build/penumbra"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    parseResult r;
    r.ok = parseWindowCommand(static_cast<int>(argv.size()), argv.data(), r.command, r.error);
    return r;
}

} // namespace

TEST(windowCommand, ReadsTheSceneItsOptionsAndTheToolkits) {
    struct goodCase {
        const char* name;
        std::vector<std::string> args;
        std::string scene;
        sceneUp up;
        bool rig, help, version;
        std::vector<std::string> toolkit;
    };
    // The toolkit's list starts with the program name even when nothing else is left for it. In
    // the -geometry case the scene stands between toolkit options: of six arguments s.obj is taken
    // out, and the other five follow the program name in their old order, with 200x100 and :3
    // still behind their options.
    const goodCase cases[] = {
        {"nothing", {}, "", sceneUp::y, false, false, false, {"build/penumbra"}},
        {"a scene", {"box.obj"}, "box.obj", sceneUp::y, false, false, false, {"build/penumbra"}},
        {"options after the scene",
         {"s.ply", "--up", "z", "--light-rig"},
         "s.ply",
         sceneUp::z,
         true,
         false,
         false,
         {"build/penumbra"}},
        {"--up=y before", {"--up=y", "s.obj"}, "s.obj", sceneUp::y, false, false, false, {"build/penumbra"}},
        {"the toolkit's options keep their order and values",
         {"-geometry", "200x100", "s.obj", "-sync", "-display", ":3"},
         "s.obj",
         sceneUp::y,
         false,
         false,
         false,
         {"build/penumbra", "-geometry", "200x100", "-sync", "-display", ":3"}},
        {"help", {"--help"}, "", sceneUp::y, false, true, false, {"build/penumbra"}},
        {"help wins over what follows",
         {"-h", "--nonsense"},
         "",
         sceneUp::y,
         false,
         true,
         false,
         {"build/penumbra"}},
        {"version", {"--version"}, "", sceneUp::y, false, false, true, {"build/penumbra"}},
    };
    for (const goodCase& c : cases) {
        SCOPED_TRACE(c.name);
        const parseResult r = parse(c.args);
        // A refused command has no fields worth comparing, so the test stops here and prints the
        // parser's reason.
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.command.scenePath, c.scene);
        EXPECT_EQ(r.command.loading.up, c.up);
        EXPECT_EQ(r.command.loading.lightRig, c.rig);
        EXPECT_EQ(r.command.help, c.help);
        EXPECT_EQ(r.command.version, c.version);
        EXPECT_EQ(r.command.toolkitArgs, c.toolkit);
    }
}

TEST(windowCommand, RefusesWhatItCannotUseOnOneLine) {
    struct badCase {
        std::vector<std::string> args;
        const char* error;
    };
    // An option without its value and one with an empty value give the same message, as the two
    // --up cases after a.obj show. A correct --up z is still refused when no scene is named. In
    // the last case the escape byte comes back as the four characters \x1b, so the message cannot
    // act on a terminal.
    const badCase cases[] = {
        {{"--size", "100x100"}, "unknown option '--size' (see --help)"},
        {{"a.obj", "-x"}, "unknown option '-x' (see --help)"},
        {{"a.obj", "b.obj"}, "unexpected argument 'b.obj': the scene is already 'a.obj'"},
        {{"--up", "x", "a.obj"}, "--up must be y or z, not 'x'"},
        {{"a.obj", "--up="}, "--up must be y or z, not ''"},
        {{"a.obj", "--up"}, "--up must be y or z, not ''"},
        {{"--up", "z"}, "--up applies to a scene file"},
        {{"--light-rig"}, "--light-rig applies to a scene file"},
        {{"a.obj", "-display"}, "option -display needs a value"},
        {{""}, "the scene needs a file name, not ''"},
        {{"--\x1b[31m"}, "unknown option '--\\x1b[31m' (see --help)"},
    };
    for (const badCase& c : cases) {
        SCOPED_TRACE(c.error);
        const parseResult r = parse(c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(windowCommand, TheUsageListsEveryKey) {
    const std::string usage = windowUsage();
    // Searching backwards from position 0 can match at the very start or not at all, which makes
    // this a prefix test.
    EXPECT_EQ(usage.rfind("Usage: penumbra [SCENE]", 0), 0u);
    for (const keyTableRow& row : windowKeyTable()) {
        // The two spaces before and the one after keep a short key from being found inside a
        // longer word of the text.
        EXPECT_NE(usage.find("  " + std::string(row.keys) + " "), std::string::npos) << row.keys;
        EXPECT_NE(usage.find(row.effect), std::string::npos) << row.effect;
    }
}

TEST(statusLine, NamesEveryToggleInForce) {
    struct statusCase {
        const char* name;
        windowStatus status;
        const char* line;
    };
    // 0.25 seconds must read as 250.0 ms and 1 / 0.25 = 4.0 fps. A divisor of 1 with 8 still shown
    // gives "full resolution (refining from 1/8)".
    windowStatus everything;
    everything.drawSeconds = 0.25f;
    everything.divisor = 1;
    everything.shownDivisor = 8;
    everything.wideFootprint = true;
    everything.convergedShading = true;
    everything.movie = true;
    everything.paused = true;
    everything.slowMotion = true;
    everything.flySpeed = 1112;
    everything.exposure = -1.5;
    everything.srgb = true;
    windowStatus coarse;
    coarse.drawSeconds = 0.004f;
    // Equal divisors mean that no refinement is under way, so the line names 1/16 alone.
    coarse.divisor = coarse.shownDivisor = 16;
    coarse.flySpeed = 0.0625f;
    // The default status has no draw time yet, and its line shows "--" where a rate would need a
    // division by zero.
    const statusCase cases[] = {
        {"the start", windowStatus{},
         "0.0 ms/frame (-- fps) | 1/4 resolution | footprint 1x1 | point shading | fly 2 units/s"},
        {"coarse and slow", coarse,
         "4.0 ms/frame (250.0 fps) | 1/16 resolution | footprint 1x1 | point shading | fly 0.0625 units/s"},
        {"everything on", everything,
         "250.0 ms/frame (4.0 fps) | full resolution (refining from 1/8) | footprint 5x5 | converged shading "
         "| "
         "fly 1112 units/s | exposure -1.5 EV, sRGB | MOVIE: saving every frame | paused | slow motion"},
    };
    for (const statusCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusLine(c.status), c.line);
    }
}
