/*
 * Checks how command lines for the headless renderer turn into a renderCommand, or into a one-line
 * error when they are refused. Tests feed argument lists to parseRenderCommand through the parse
 * helper, mostly from tables whose rows hold a name, the arguments and the expected outcome.
 * Accepted rows are compared with startFrameSettings() after a small edit, so a row also proves
 * that an option leaves the other compared settings alone. Refused rows look for a fragment of the
 * error text, which makes the wording of the messages part of what is tested. Nothing is rendered
 * and no file is opened here; paths such as x.ppm or a.obj are only text.
 */
#include "apps/framing.h"
#include "apps/headless/render_command.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a C-style argument array around args and returns the parser's verdict. The pointers
// borrow the strings in args, which outlive the call because the caller holds them. No null
// pointer closes the array, so argc alone marks its end.
bool parse(const std::vector<std::string>& args, renderCommand& command, std::string& error) {
    // The first slot stands for the program name, as in main. The parser has to skip it, since a
    // bare word among the arguments is refused as unexpected.
    std::vector<const char*> argv = {"penumbra-render"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    return parseRenderCommand(static_cast<int>(argv.size()), argv.data(), command, error);
}

// Compares with exact equality, not a tolerance, so expected values must be the very floats the
// parser produces. The trace carries the vector's name, because position, back and up would
// otherwise fail on the same three lines.
void expectSameVector(const fvec3& actual, const fvec3& expected, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// Compares field by field so that a failure names the setting that differs. A setting added to
// frameSettings goes unchecked in the tables below until it gets a line here.
void expectSameSettings(const frameSettings& actual, const frameSettings& expected) {
    EXPECT_EQ(actual.windowWidth, expected.windowWidth);
    EXPECT_EQ(actual.windowHeight, expected.windowHeight);
    EXPECT_EQ(actual.fov, expected.fov);
    EXPECT_EQ(actual.fullResolution, expected.fullResolution);
    EXPECT_EQ(actual.lowResolution, expected.lowResolution);
    EXPECT_EQ(actual.wideFootprint, expected.wideFootprint);
    EXPECT_EQ(actual.convergedShading, expected.convergedShading);
    EXPECT_EQ(actual.shadingTolerance, expected.shadingTolerance);
    EXPECT_EQ(actual.bounceTolerance, expected.bounceTolerance);
    EXPECT_EQ(actual.bounces, expected.bounces);
    expectSameVector(actual.position, expected.position, "position");
    expectSameVector(actual.back, expected.back, "back");
    expectSameVector(actual.up, expected.up, "up");
}

// Spells out the starting camera and window as numbers instead of calling startFrameSettings().
// Other tests take that function as their baseline, so this is the place where a change of the
// defaults themselves shows up.
TEST(renderCommand, DefaultsReproduceTheFirstFrame) {
    renderCommand command;
    std::string error;
    ASSERT_TRUE(parse({"-o", "x.ppm"}, command, error)) << error;
    EXPECT_FALSE(command.help);
    EXPECT_EQ(command.outputPath, "x.ppm");
    EXPECT_EQ(command.format, imageFormat::ppm);
    // Settings not assigned below, such as the tolerances and the bounce count, are expected to
    // keep the values a default-constructed frameSettings has.
    frameSettings expected;
    expected.windowWidth = 1024;
    expected.windowHeight = 768;
    expected.fov = 70;
    expected.position = {0.5f, -5.5f, 2.0f};
    expected.back = {0, -1, 0};
    expected.up = {0, 0, 1};
    expectSameSettings(command.settings, expected);
    // Divisor 4 applies when neither resolution flag is set, so the 1024x768 window stands for a
    // 256x192 image.
    EXPECT_EQ(imageDivisor(command.settings), 4);
    EXPECT_EQ(command.threads, kAllThreads);
}

// Covers both ends of the accepted range, 1 and 4096; RejectsBadInput holds their neighbours 0 and
// 4097. The value may follow as its own argument or after an equals sign, and the option may stand
// before or after -o.
TEST(renderCommand, ThreadsOption) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        int threads;
    };
    const testCase cases[] = {
        {"one thread", {"-o", "x.ppm", "--threads", "1"}, 1},
        {"inline value", {"-o", "x.ppm", "--threads=7"}, 7},
        {"largest", {"--threads", "4096", "-o", "x.ppm"}, 4096},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderCommand command;
        std::string error;
        // ASSERT leaves the whole test at the first refused row, since the fields of a command
        // that failed to parse say nothing. The streamed error shows why it was refused.
        ASSERT_TRUE(parse(c.args, command, error)) << error;
        EXPECT_EQ(command.threads, c.threads);
        // The thread count lives in the command itself, so the frame settings must come out
        // untouched.
        expectSameSettings(command.settings, startFrameSettings());
    }
}

TEST(renderCommand, OptionsSetTheFrame) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        imageFormat format;
        // Edits a copy of the start settings into the expected result. The lambdas in the table
        // capture nothing, which is what lets them convert to this plain function pointer.
        void (*change)(frameSettings&);
    };
    // An empty lambda claims that the arguments spell out a default, as with divisor 4 or
    // footprint 1. In the row where the last value wins, 16 comes first and 1 later: the expected
    // settings have only fullResolution changed, so the second --divisor must also undo the
    // lowResolution flag of the first.
    const testCase cases[] = {
        {"size",
         {"-o", "x.ppm", "--size", "64x48"},
         imageFormat::ppm,
         [](frameSettings& s) {
             s.windowWidth = 64;
             s.windowHeight = 48;
         }},
        {"size bounds at divisor 1",
         {"-o", "x.ppm", "--size", "1x16384", "--divisor", "1"},
         imageFormat::ppm,
         [](frameSettings& s) {
             // A width of 1 is accepted only because the divisor is 1. At the default divisor of 4
             // the image width would be 1 / 4 = 0, which is refused as an empty image.
             s.windowWidth = 1;
             s.windowHeight = 16384;
             s.fullResolution = true;
         }},
        {"leading zeros",
         {"-o", "x.ppm", "--size", "0064x048"},
         imageFormat::ppm,
         [](frameSettings& s) {
             // Sizes are read as decimal in spite of leading zeros. Read as octal, 0064 would be
             // 52, and 048 would not be a number at all.
             s.windowWidth = 64;
             s.windowHeight = 48;
         }},
        {"inline values",
         {"-o", "x.pfm", "--size=640x480", "--fov=45.5"},
         imageFormat::pfm,
         [](frameSettings& s) {
             s.windowWidth = 640;
             s.windowHeight = 480;
             s.fov = 45.5f;
         }},
        {"divisor 4", {"-o", "x.ppm", "--divisor", "4"}, imageFormat::ppm, [](frameSettings&) {}},
        {"divisor 16",
         {"-o", "x.ppm", "--divisor", "16"},
         imageFormat::ppm,
         [](frameSettings& s) { s.lowResolution = true; }},
        {"last value wins",
         {"--divisor", "16", "-o", "y.ppm", "--divisor", "1", "-o", "x.ppm"},
         imageFormat::ppm,
         [](frameSettings& s) { s.fullResolution = true; }},
        {"footprint 5",
         {"-o", "x.ppm", "--footprint", "5"},
         imageFormat::ppm,
         [](frameSettings& s) { s.wideFootprint = true; }},
        {"footprint 1", {"--footprint", "1", "-o", "x.ppm"}, imageFormat::ppm, [](frameSettings&) {}},
        {"narrow fov",
         {"-o", "x.ppm", "--fov", "1e-3"},
         imageFormat::ppm,
         [](frameSettings& s) { s.fov = 1e-3f; }},
        {"wide fov",
         {"-o", "x.ppm", "--fov", "179.99"},
         imageFormat::ppm,
         [](frameSettings& s) { s.fov = 179.99f; }},
        {"eye alone keeps the start orientation",
         {"-o", "x.ppm", "--eye", "1,-2.5,3e-1"},
         imageFormat::ppm,
         [](frameSettings& s) {
             // Only the position moves; back and up stay as they start, because no target was
             // given to look at. The text 3e-1 has to arrive as exactly the float 0.3f.
             s.position = {1, -2.5f, 0.3f};
         }},
        {"target straight ahead gives the start frame",
         {"-o", "x.ppm", "--eye", "0,0,0", "--target", "0,5,0"},
         imageFormat::ppm,
         [](frameSettings& s) {
             // Eye minus target is (0, -5, 0), which normalizes to (0, -1, 0), the back vector of
             // the start frame, so only the position changes. The row after this one does the same
             // from the start eye: (0.5, -5.5, 2) minus (0.5, 100, 2) is (0, -105.5, 0), again the
             // same direction, and nothing changes.
             s.position = {0, 0, 0};
         }},
        {"target alone looks from the start eye",
         {"-o", "x.ppm", "--target", "0.5,100,2"},
         imageFormat::ppm,
         [](frameSettings&) {}},
        {"pfm", {"-o", "dir/x.y.pfm"}, imageFormat::pfm, [](frameSettings&) {}},
        {"converged shading",
         {"-o", "x.ppm", "--shading", "converged"},
         imageFormat::ppm,
         [](frameSettings& s) { s.convergedShading = true; }},
        {"point shading", {"-o", "x.ppm", "--shading=point"}, imageFormat::ppm, [](frameSettings&) {}},
        {"shading tolerance",
         {"-o", "x.ppm", "--shading-tolerance", "0.25"},
         imageFormat::ppm,
         [](frameSettings& s) { s.shadingTolerance = 0.25; }},
        {"bounce tolerance",
         {"-o", "x.ppm", "--bounce-tolerance", "0.5", "--bounces", "1"},
         imageFormat::ppm,
         [](frameSettings& s) {
             s.bounceTolerance = 0.5;
             s.bounces = 1;
         }},
        {"no bounces", {"-o", "x.ppm", "--bounces", "0"}, imageFormat::ppm, [](frameSettings&) {}},
        {"most bounces",
         {"-o", "x.ppm", "--bounces=4", "--shading", "converged"},
         imageFormat::ppm,
         [](frameSettings& s) {
             s.bounces = 4;
             s.convergedShading = true;
         }},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh command for each row keeps options of one row from leaking into the next.
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parse(c.args, command, error)) << error;
        EXPECT_FALSE(command.help);
        EXPECT_EQ(command.format, c.format);
        frameSettings expected = startFrameSettings();
        // Starting from the full defaults and changing only what the row names makes the
        // comparison below catch side effects on the other settings too.
        c.change(expected);
        expectSameSettings(command.settings, expected);
    }
}

// With a scene file the eye and target are stored beside the settings, with a flag for each, and
// are not turned into an orientation while parsing. That is why equal eye and target pass here,
// while RejectsBadInput expects the same pair to be refused without --scene.
TEST(renderCommand, SceneFileLeavesTheCameraToItsFraming) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        // Tells an eye that was given from one that was left out; the vector alone could not, as
        // its value might be given on purpose.
        bool haveEye;
        bool haveTarget;
    };
    const testCase cases[] = {
        {"no camera", {"--scene", "dir/a b.obj", "-o", "x.png"}, false, false},
        {"eye", {"--scene=dir/a b.obj", "-o", "x.png", "--eye", "1,2,3"}, true, false},
        {"target", {"-o", "x.png", "--target", "4,5,6", "--scene", "dir/a b.obj"}, false, true},
        // Checked once the framing is known, as a target equal to the framing eye would be.
        {"target at the eye",
         {"-o", "x.png", "--scene", "dir/a b.obj", "--eye", "1,2,3", "--target", "1,2,3"},
         true,
         true},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parse(c.args, command, error)) << error;
        EXPECT_EQ(command.scenePath, "dir/a b.obj");
        EXPECT_EQ(command.format, imageFormat::png);
        EXPECT_EQ(command.haveEye, c.haveEye);
        EXPECT_EQ(command.haveTarget, c.haveTarget);
        if (c.haveEye) {
            expectSameVector(command.eye, {1, 2, 3}, "eye");
        }
        if (c.haveTarget) {
            // The two rows with a target use different numbers: the one that also gives an eye
            // repeats 1,2,3, and the one without an eye gives 4,5,6. Whether an eye is present
            // therefore selects the expected target.
            expectSameVector(command.target, c.haveEye ? fvec3{1, 2, 3} : fvec3{4, 5, 6}, "target");
        }
        // The orientation waits for the framing.
        expectSameVector(command.settings.back, startFrameSettings().back, "back");
    }
}

// The up axis defaults to y, accepts lower-case y and z only, and makes sense only together with
// --scene. The three parts below test these rules in that order.
TEST(renderCommand, UpAxisOfTheSceneFile) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        sceneUp up;
    };
    const testCase cases[] = {
        {"default", {"-o", "x.ppm", "--scene", "a.obj"}, sceneUp::y},
        {"y", {"-o", "x.ppm", "--scene", "a.obj", "--up", "y"}, sceneUp::y},
        {"z", {"--up", "z", "-o", "x.ppm", "--scene", "a.obj"}, sceneUp::z},
        {"inline, the last one wins", {"-o", "x.ppm", "--up=y", "--scene", "a.obj", "--up=z"}, sceneUp::z},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parse(c.args, command, error)) << error;
        EXPECT_EQ(command.loading.up, c.up);
    }
    const testCase refused[] = {
        {"x", {"-o", "x.ppm", "--scene", "a.obj", "--up", "x"}, sceneUp::y},
        {"capital", {"-o", "x.ppm", "--scene", "a.obj", "--up", "Z"}, sceneUp::y},
        {"empty", {"-o", "x.ppm", "--scene", "a.obj", "--up="}, sceneUp::y},
    };
    for (const testCase& c : refused) {
        SCOPED_TRACE(c.name);
        renderCommand command;
        std::string error;
        EXPECT_FALSE(parse(c.args, command, error));
        // Searching with rfind from position 0 can match only at the very start, so this is a
        // prefix test. The refused value follows the opening quote and is left out of the
        // comparison.
        EXPECT_EQ(error.rfind("--up must be y or z, not '", 0), 0u) << error;
    }
    renderCommand command;
    std::string error;
    // The value z is valid here, so the refusal comes from the absent --scene and must say so
    // rather than complain about the axis.
    EXPECT_FALSE(parse({"-o", "x.ppm", "--up", "z"}, command, error));
    EXPECT_EQ(error, "--up applies to a --scene file");
}

TEST(renderCommand, LightRigForTheSceneFile) {
    renderCommand command;
    std::string error;
    ASSERT_TRUE(parse({"-o", "x.ppm", "--scene", "a.ply"}, command, error)) << error;
    // The default has to be checked on the first parse, because the next call fills the same
    // command object and switches the rig on.
    EXPECT_FALSE(command.loading.lightRig);
    ASSERT_TRUE(parse({"--light-rig", "-o", "x.ppm", "--scene", "a.ply", "--up", "z"}, command, error))
        << error;
    // The flag takes no value, and putting it first must not swallow the -o that follows. It must
    // also combine with --up.
    EXPECT_TRUE(command.loading.lightRig);
    EXPECT_EQ(command.loading.up, sceneUp::z);
    EXPECT_FALSE(parse({"-o", "x.ppm", "--light-rig"}, command, error));
    EXPECT_EQ(error, "--light-rig applies to a --scene file");
}

TEST(renderCommand, OutputPathIsTakenAsGiven) {
    renderCommand command;
    std::string error;
    // The word after -o is the path whatever it contains. The space and the embedded --size must
    // survive, and the text must not be split or taken for an option; only its ending matters, for
    // the format.
    ASSERT_TRUE(parse({"-o", "some dir/--size.pfm"}, command, error)) << error;
    EXPECT_EQ(command.outputPath, "some dir/--size.pfm");
}

// Help counts as a successful parse even without an output path. Arguments after it are not
// judged: --bogus and the bare x.png would each be refused if parsing went on.
TEST(renderCommand, HelpStopsParsing) {
    const std::vector<std::vector<std::string>> cases = {{"--help"},
                                                         {"-h"},
                                                         {"-o", "x.ppm", "--help"},
                                                         {"--help", "--bogus"},
                                                         {"--size", "64x48", "--help", "x.png"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parse(args, command, error)) << error;
        EXPECT_TRUE(command.help);
    }
    const std::string usage = renderUsage();
    // The search is for substrings, so some entries include their value name. A plain --shading
    // would also be found inside --shading-tolerance, while --shading MODE is found only if the
    // option has its own entry.
    for (const char* option :
         {"-o FILE", "--size WxH", "--divisor", "--footprint", "--eye", "--target", "--fov", "--threads",
          "--shading MODE", "--shading-tolerance LEVELS", "--bounces N", "--help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

// Works like help: success without -o, and no complaint about the unknown option behind it. The
// help flag must stay clear so that a caller can tell the two requests apart.
TEST(renderCommand, VersionStopsParsing) {
    const std::vector<std::vector<std::string>> cases = {{"--version"},
                                                         {"-o", "x.ppm", "--version"},
                                                         {"--version", "--bogus"},
                                                         {"--size", "1x1", "--version"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parse(args, command, error)) << error;
        EXPECT_TRUE(command.version);
        EXPECT_FALSE(command.help);
    }
    EXPECT_NE(renderUsage().find("--version"), std::string::npos);
}

// --image-size names the image; the window is the image times the divisor, and --size beside it must
// name the same image.
TEST(renderCommand, ImageSizeGivesTheWindow) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        // The expected window, not the image. An image of 16x12 at divisor 4 needs a window of 16
        // * 4 = 64 by 12 * 4 = 48.
        float width;
        float height;
        // Given by --divisor if present. Otherwise it is 1 when --image-size stands alone, not the
        // usual 4, and with --size it is the divisor that makes both sizes agree.
        int divisor;
    };
    // When --size is given too, its numbers stay the window and the divisor is found by division
    // without remainder: 256 / 16 = 16 and 192 / 16 = 12 select 16. For 67x51, 67 / 4 = 16 and 51
    // / 4 = 12 after cutting, so divisor 4 fits and the window stays 67x51 rather than becoming
    // 64x48. The largest case at divisor 16 reaches the window limit exactly: 1024 * 16 = 16384.
    const testCase cases[] = {
        {"alone: one window pixel per image pixel", {"--image-size", "1920x1080"}, 1920, 1080, 1},
        {"largest alone", {"--image-size", "16384x1"}, 16384, 1, 1},
        {"with divisor 4", {"--image-size", "16x12", "--divisor", "4"}, 64, 48, 4},
        {"with divisor 16", {"--divisor=16", "--image-size=16x12"}, 256, 192, 16},
        {"largest at divisor 16", {"--image-size", "1024x1", "--divisor", "16"}, 16384, 16, 16},
        {"agreeing with --size at the default divisor",
         {"--size", "64x48", "--image-size", "16x12"},
         64,
         48,
         4},
        {"agreeing with --size at divisor 1", {"--image-size", "64x48", "--size", "64x48"}, 64, 48, 1},
        {"agreeing with --size at divisor 16", {"--size", "256x192", "--image-size", "16x12"}, 256, 192, 16},
        {"agreeing with --size and --divisor",
         {"--size", "64x48", "--divisor", "4", "--image-size", "16x12"},
         64,
         48,
         4},
        {"agreeing as the image's size is cut", {"--size", "67x51", "--image-size", "16x12"}, 67, 51, 4},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-o", "x.ppm"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parse(args, command, error)) << error;
        frameSettings expected = startFrameSettings();
        expected.windowWidth = c.width;
        expected.windowHeight = c.height;
        // The settings hold the divisor as two flags: full resolution means 1, low resolution
        // means 16, and neither means 4.
        expected.fullResolution = c.divisor == 1;
        expected.lowResolution = c.divisor == 16;
        expectSameSettings(command.settings, expected);
        EXPECT_EQ(imageDivisor(command.settings), c.divisor);
    }
}

// Each row must fail for the reason it names, so a refusal with a different message counts as a
// failure. Several rows sit one step outside a limit that an accepting test reaches, such as a
// width of 16385 against 16384 or 5 bounces against 4.
TEST(renderCommand, RejectsBadInput) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        // A fragment looked for anywhere in the error, so the parser may add text around it, such
        // as the refused value.
        const char* message;
    };
    const char* size = "--size must be WxH";
    const char* divisor = "--divisor must be 1, 4 or 16";
    const char* footprint = "--footprint must be 1 or 5";
    const char* fov = "--fov must be a number of degrees in (0, 180)";
    // Separate from the range message for the field of view. 1e-45 is still above zero as a float
    // and passes the range check, but the camera built from it fails; 1e-50 rounds to zero as a
    // float and so gets the range message instead.
    const char* camera = "the camera cannot be built in floating point";
    const char* threads = "--threads must be a whole number in 1..4096";
    // Numbers must be finite in single precision: 1e39 fits a double but exceeds the largest
    // float, about 3.4e38, so it is refused like inf.
    const char* eye = "--eye must be three finite numbers";
    const char* target = "--target must be three finite numbers";
    // The ending is matched in lower case and at the very end of the path, so x.PPM, x.ppm.gz and
    // a bare ppm without a dot are all refused.
    const char* extension = "must end in .ppm, .pfm, .png or .exr";
    const char* shading = "--shading must be point or converged";
    const char* tolerance = "--shading-tolerance must be a positive number of levels";
    const char* bounces = "--bounces must be a whole number in 0..4";
    // A word after an option that needs a value is taken as that value even if it begins with a
    // dash, so --threads -2 gets the range message, not an unknown option. For the camera, a
    // target along the z axis is refused, as is one only 1e-30 off it, and eye and target at 3e38
    // and -3e38 are 6e38 apart, beyond a float. An explicit divisor is binding: 64x48 and 16x12
    // agree at 4, yet with --divisor 1 they are refused.
    const testCase cases[] = {
        {"unknown shading", {"-o", "x.ppm", "--shading", "exact"}, shading},
        {"shading in capitals", {"-o", "x.ppm", "--shading", "Converged"}, shading},
        {"zero tolerance", {"-o", "x.ppm", "--shading-tolerance", "0"}, tolerance},
        {"negative tolerance", {"-o", "x.ppm", "--shading-tolerance", "-0.1"}, tolerance},
        {"tolerance not a number", {"-o", "x.ppm", "--shading-tolerance", "nan"}, tolerance},
        {"zero bounce tolerance",
         {"-o", "x.ppm", "--bounce-tolerance", "0"},
         "--bounce-tolerance must be a positive number of levels"},
        {"too many bounces", {"-o", "x.ppm", "--bounces", "5"}, bounces},
        {"negative bounces", {"-o", "x.ppm", "--bounces", "-1"}, bounces},
        {"fractional bounces", {"-o", "x.ppm", "--bounces", "1.5"}, bounces},
        {"unknown long option", {"-o", "x.ppm", "--sizes", "1x1"}, "unknown option '--sizes'"},
        {"unknown inline option", {"-o", "x.ppm", "--colour=red"}, "unknown option '--colour=red'"},
        {"unknown short option", {"-x", "-o", "x.ppm"}, "unknown option '-x'"},
        {"unknown option in place of -o", {"--output", "x.png"}, "unknown option '--output'"},
        {"single dash form of a long option", {"-o", "x.ppm", "-size", "64x48"}, "unknown option '-size'"},
        {"short option with equals", {"-o=x.ppm"}, "unknown option '-o=x.ppm'"},
        {"positional argument", {"-o", "x.ppm", "y.ppm"}, "unexpected argument 'y.ppm'"},
        {"lone dash", {"-o", "x.ppm", "-"}, "unexpected argument '-'"},
        {"missing output value", {"-o"}, "option -o needs a value"},
        {"missing size value", {"-o", "x.ppm", "--size"}, "option --size needs a value"},
        {"no arguments", {}, "missing -o FILE"},
        {"no output", {"--size", "64x48"}, "missing -o FILE"},
        {"unknown extension", {"-o", "x.tif"}, extension},
        {"upper case extension", {"-o", "x.PPM"}, extension},
        {"no dot", {"-o", "ppm"}, extension},
        {"compressed", {"-o", "x.ppm.gz"}, extension},
        {"empty path", {"-o", ""}, extension},
        {"width 0", {"-o", "x.ppm", "--size", "0x48"}, size},
        {"height 0", {"-o", "x.ppm", "--size", "64x0"}, size},
        {"width too large", {"-o", "x.ppm", "--size", "16385x48"}, size},
        {"height too large", {"-o", "x.ppm", "--size", "64x16385"}, size},
        {"overflowing width", {"-o", "x.ppm", "--size", "99999999999999999999x48"}, size},
        {"one number", {"-o", "x.ppm", "--size", "64"}, size},
        {"no height", {"-o", "x.ppm", "--size", "64x"}, size},
        {"no width", {"-o", "x.ppm", "--size", "x48"}, size},
        {"three numbers", {"-o", "x.ppm", "--size", "64x48x2"}, size},
        {"negative", {"-o", "x.ppm", "--size", "-64x48"}, size},
        {"plus sign", {"-o", "x.ppm", "--size", "+64x48"}, size},
        {"space", {"-o", "x.ppm", "--size", "64 x48"}, size},
        {"fraction", {"-o", "x.ppm", "--size", "6.4x48"}, size},
        {"upper case separator", {"-o", "x.ppm", "--size", "64X48"}, size},
        {"hexadecimal", {"-o", "x.ppm", "--size", "0x40x30"}, size},
        {"empty size", {"-o", "x.ppm", "--size="}, size},
        {"divisor 2", {"-o", "x.ppm", "--divisor", "2"}, divisor},
        {"divisor with zero", {"-o", "x.ppm", "--divisor", "04"}, divisor},
        {"divisor fraction", {"-o", "x.ppm", "--divisor", "4.0"}, divisor},
        {"empty divisor", {"-o", "x.ppm", "--divisor", ""}, divisor},
        {"footprint 0", {"-o", "x.ppm", "--footprint", "0"}, footprint},
        {"footprint 25", {"-o", "x.ppm", "--footprint", "25"}, footprint},
        {"fov 0", {"-o", "x.ppm", "--fov", "0"}, fov},
        {"fov 180", {"-o", "x.ppm", "--fov", "180"}, fov},
        {"negative fov", {"-o", "x.ppm", "--fov", "-10"}, fov},
        {"fov underflowing to 0", {"-o", "x.ppm", "--fov", "1e-50"}, fov},
        {"fov nan", {"-o", "x.ppm", "--fov", "nan"}, fov},
        {"fov inf", {"-o", "x.ppm", "--fov", "inf"}, fov},
        {"fov overflowing", {"-o", "x.ppm", "--fov", "1e400"}, fov},
        {"fov with unit", {"-o", "x.ppm", "--fov", "70deg"}, fov},
        {"fov too small for the camera", {"-o", "x.pfm", "--fov", "1e-45"}, camera},
        {"fov too small at full resolution", {"-o", "x.pfm", "--fov", "1e-38", "--divisor", "1"}, camera},
        {"fov with leading space", {"-o", "x.ppm", "--fov", " 70"}, fov},
        {"empty fov", {"-o", "x.ppm", "--fov", ""}, fov},
        {"no threads", {"-o", "x.ppm", "--threads", "0"}, threads},
        {"too many threads", {"-o", "x.ppm", "--threads", "4097"}, threads},
        {"negative threads", {"-o", "x.ppm", "--threads", "-2"}, threads},
        {"threads as a word", {"-o", "x.ppm", "--threads", "all"}, threads},
        {"threads missing", {"-o", "x.ppm", "--threads"}, "option --threads needs a value"},
        {"eye of two numbers", {"-o", "x.ppm", "--eye", "1,2"}, eye},
        {"eye of four numbers", {"-o", "x.ppm", "--eye", "1,2,3,4"}, eye},
        {"eye with an empty number", {"-o", "x.ppm", "--eye", "1,,3"}, eye},
        {"eye of words", {"-o", "x.ppm", "--eye", "a,b,c"}, eye},
        {"eye nan", {"-o", "x.ppm", "--eye", "1,2,nan"}, eye},
        {"eye inf", {"-o", "x.ppm", "--eye", "inf,0,0"}, eye},
        {"eye beyond single precision", {"-o", "x.ppm", "--eye", "1e39,0,0"}, eye},
        {"eye with semicolons", {"-o", "x.ppm", "--eye", "1;2;3"}, eye},
        {"empty target", {"-o", "x.ppm", "--target", ""}, target},
        {"target equal to the eye",
         {"-o", "x.ppm", "--eye", "1,2,3", "--target", "1,2,3"},
         "must differ from the eye"},
        {"target equal to the start eye",
         {"-o", "x.ppm", "--target", "0.5,-5.5,2"},
         "must differ from the eye"},
        {"target straight above",
         {"-o", "x.ppm", "--eye", "0,0,0", "--target", "0,0,5"},
         "straight above or below"},
        {"target straight below", {"-o", "x.ppm", "--target", "0.5,-5.5,-1"}, "straight above or below"},
        {"target all but straight above",
         {"-o", "x.ppm", "--eye", "0,0,0", "--target", "1e-30,0,1"},
         "straight above or below"},
        {"target too far",
         {"-o", "x.ppm", "--eye", "3e38,0,0", "--target", "-3e38,0,0"},
         "too far from the eye"},
        {"empty image width",
         {"-o", "x.ppm", "--size", "3x100"},
         "--size 3x100 at divisor 4 gives an empty image"},
        {"empty image at divisor 16",
         {"-o", "x.ppm", "--size", "15x15", "--divisor", "16"},
         "--size 15x15 at divisor 16 gives an empty image"},
        {"image size 0", {"-o", "x.ppm", "--image-size", "0x12"}, "--image-size must be WxH"},
        {"image size too large", {"-o", "x.ppm", "--image-size", "16x16385"}, "--image-size must be WxH"},
        {"image size of one number", {"-o", "x.ppm", "--image-size", "16"}, "--image-size must be WxH"},
        {"image size missing", {"-o", "x.ppm", "--image-size"}, "option --image-size needs a value"},
        {"image size and size disagree",
         {"-o", "x.ppm", "--size", "1920x1080", "--image-size", "1920x1088"},
         "--image-size 1920x1088 disagrees with --size 1920x1080 at every divisor (1, 4, 16)"},
        {"image size and size disagree at the divisor",
         {"-o", "x.ppm", "--size", "64x48", "--divisor", "1", "--image-size", "16x12"},
         "--image-size 16x12 disagrees with --size 64x48 at divisor 1, a 64x48 image"},
        {"image size beyond the window at divisor 16",
         {"-o", "x.ppm", "--image-size", "1025x1", "--divisor", "16"},
         "--image-size 1025x1 at divisor 16 needs a window side over 16384 pixels"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderCommand command;
        std::string error;
        // EXPECT lets the loop go on after a row that was wrongly accepted, so one run reports
        // every such row.
        EXPECT_FALSE(parse(c.args, command, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Errors must fit on one line, whichever argument caused them.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

} // namespace

namespace {

// Covers options that live outside the frame settings: tone, exposure, camera printing and
// two-sided surfaces. Each row states all six fields, so switching one on must leave the others at
// their defaults.
TEST(renderCommand, ToneCameraAndSidesOptions) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        double exposure;
        // Separates --exposure 0 from no --exposure at all; both leave the number at 0.
        bool haveExposure;
        bool srgb;
        bool autoExposure;
        // Asking for the camera is accepted without -o, whereas --two-sided alone is refused for
        // the missing output in the next test.
        bool printCamera;
        bool twoSided;
    };
    // The expected 0.1f is a float widened to double, about 0.10000000149, and differs from the
    // double 0.1. The row therefore fails if the parser keeps the text in double precision. The
    // bound -64 itself is accepted, while -65 is refused below.
    const testCase cases[] = {
        {"defaults", {"-o", "x.ppm"}, 0, false, false, false, false, false},
        {"exposure", {"-o", "x.ppm", "--exposure", "1.5"}, 1.5, true, false, false, false, false},
        {"negative exposure inline",
         {"-o", "x.pfm", "--exposure=-2.25"},
         -2.25,
         true,
         false,
         false,
         false,
         false},
        {"exposure 0 is given", {"-o", "x.pfm", "--exposure", "0"}, 0, true, false, false, false, false},
        {"exposure bounds", {"-o", "x.ppm", "--exposure", "-64"}, -64, true, false, false, false, false},
        {"exposure read as a float",
         {"-o", "x.ppm", "--exposure", "0.1"},
         0.1f,
         true,
         false,
         false,
         false,
         false},
        {"srgb", {"-o", "x.png", "--tone", "srgb"}, 0, false, true, false, false, false},
        {"linear, the last one wins",
         {"--tone=srgb", "-o", "x.png", "--tone", "linear"},
         0,
         false,
         false,
         false,
         false,
         false},
        {"auto exposure",
         {"-o", "x.png", "--auto-exposure", "--tone", "srgb"},
         0,
         false,
         true,
         true,
         false,
         false},
        {"print camera without -o", {"--print-camera"}, 0, false, false, false, true, false},
        {"print camera with -o", {"--print-camera", "-o", "x.ppm"}, 0, false, false, false, true, false},
        {"two-sided", {"-o", "x.ppm", "--two-sided"}, 0, false, false, false, false, true},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parse(c.args, command, error)) << error;
        // Exact comparison works because 1.5, -2.25 and -64 have exact binary forms and 0.1 is
        // expected in its float rounding.
        EXPECT_EQ(command.tone.exposure, c.exposure);
        EXPECT_EQ(command.haveExposure, c.haveExposure);
        EXPECT_EQ(command.tone.srgb, c.srgb);
        EXPECT_EQ(command.autoExposure, c.autoExposure);
        EXPECT_EQ(command.printCamera, c.printCamera);
        EXPECT_EQ(command.twoSided, c.twoSided);
    }
}

// Besides malformed values, this covers options that are valid alone but refused together: a fixed
// with an automatic exposure, and --cameras with either --auto-exposure or --print-camera.
TEST(renderCommand, RejectsBadToneAndCameraOptions) {
    struct testCase {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const char* exposure = "--exposure must be a number of stops in [-64, 64], not ";
    const char* tone = "--tone must be linear or srgb, not ";
    // The last row has two faults, an unknown option and no -o. The unknown option must be the one
    // reported, since a user who typed --output would learn little from hearing that -o is
    // missing.
    const testCase cases[] = {
        {"exposure too large", {"-o", "x.ppm", "--exposure", "64.5"}, exposure},
        {"exposure too small", {"-o", "x.ppm", "--exposure", "-65"}, exposure},
        {"exposure nan", {"-o", "x.ppm", "--exposure", "nan"}, exposure},
        {"exposure with unit", {"-o", "x.ppm", "--exposure", "1EV"}, exposure},
        {"empty exposure", {"-o", "x.ppm", "--exposure="}, exposure},
        {"exposure missing", {"-o", "x.ppm", "--exposure"}, "option --exposure needs a value"},
        {"unknown tone", {"-o", "x.ppm", "--tone", "filmic"}, tone},
        {"tone in capitals", {"-o", "x.ppm", "--tone", "sRGB"}, tone},
        {"both exposures", {"-o", "x.ppm", "--exposure", "1", "--auto-exposure"}, "do not go together"},
        {"auto exposure of a batch",
         {"-o", "x.ppm", "--cameras", "views.txt", "--auto-exposure"},
         "with --cameras give --exposure"},
        {"camera of a batch", {"--cameras", "views.txt", "--print-camera"}, "not those of --cameras"},
        {"no output without --print-camera", {"--two-sided"}, "missing -o FILE"},
        {"unknown option named before the missing output",
         {"--output", "x.png", "--tone", "srgb"},
         "unknown option '--output'"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderCommand command;
        std::string error;
        EXPECT_FALSE(parse(c.args, command, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
