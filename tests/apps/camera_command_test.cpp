/*
 * Checks that a camera moved by the mouse can be written as a command line and read back by the
 * renderer's own parser into the same frame. Random cameras are driven through the navigation
 * functions until they rest; exactTarget then looks for a point from which levelFrame rebuilds the
 * smoothed axes float for float. The round trip runs from frameSettings through cameraCommandLine,
 * words, parseRenderCommand and aimCamera, and the result is compared field by field. A last test
 * pins the text helpers: shell quoting, shortest numbers and the renderer's path.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apps/framing.h"
#include "apps/headless/render_command.h"
#include "apps/window/camera_command.h"
#include "physics/navigation.h"
#include "tests/support/random_cases.h"

namespace {

// The words of a command line that needs no shell quotes.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    // Splits at blanks and knows nothing of quotes: 'my scene.obj' would come back as two words.
    // An empty line gives an empty list.
    for (std::string w; in >> w;) {
        result.push_back(w);
    }
    return result;
}

// The command line as penumbra-render reads it, the camera placed as it places a given eye and target.
renderCommand parsed(const std::string& line) {
    const std::vector<std::string> w = words(line);
    std::vector<const char*> argv;
    for (const std::string& word : w) {
        // The pointers refer into w, which must stay unchanged and alive until the parse below is
        // done.
        argv.push_back(word.c_str());
    }
    renderCommand command;
    std::string error;
    // The ASSERT macros need a function that returns void, so a failure here is recorded and the
    // command still goes back to the caller.
    EXPECT_TRUE(parseRenderCommand(static_cast<int>(argv.size()), argv.data(), command, error)) << error;
    EXPECT_TRUE(command.haveEye && command.haveTarget);
    EXPECT_TRUE(aimCamera(command.eye, command.target, command.settings, error)) << error;
    return command;
}

// A camera as the navigation leaves it at rest: turned by drags, levelled, and the smoothed frame caught
// up in frames at 60 Hz.
navCamera flownCamera(std::mt19937& random) {
    std::uniform_int_distribution<int> pixels(-120, 120);
    std::uniform_int_distribution<int> exponent(-3, 12);
    std::uniform_real_distribution<float> unit(-1, 1);
    navCamera camera;
    // Scales run from 2^-3 = 0.125 to 2^12 = 4096, so the target search meets positions whose
    // floats lie very differently far apart.
    const float scale = std::ldexp(1.0f, exponent(random));
    camera.position = {unit(random) * scale, unit(random) * scale, unit(random) * scale};
    navMouse(camera, 0, kButtonDown, 0, 0);
    float now = 0;
    for (int k = 1 + static_cast<int>(random() % 4); k > 0; --k) {
        // Offsets are added to the last mouse position, so each of the one to four drags turns the
        // camera by at most 120 pixels per axis.
        navMotion(camera, camera.lastX + pixels(random), camera.lastY + pixels(random));
        now += 0.05f;
        stepNavigation(camera, 0, now);
    }
    navMouse(camera, 0, kButtonUp, camera.lastX, camera.lastY);
    // 600 frames at 1/60 s are ten seconds without input, long enough for smoothFrame to equal
    // frame exactly; the test below asserts that equality before it relies on it.
    for (int k = 0; k < 600; ++k) {
        now += 1.0f / 60;
        stepNavigation(camera, 0, now);
    }
    return camera;
}

// Compares with ==, without a tolerance: one differing last bit fails, while 0 and -0 count as
// equal.
void expectSame(const fvec3& a, const fvec3& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

} // namespace

TEST(cameraCommand, ATargetReproducesEveryCameraAtRest) {
    std::mt19937 random(22);
    const int cases = randomCases(3000);
    // Misses are counted, not failed at once. The limit below is an integer division: 3000 cases
    // may miss 3, fewer than 1000 cases none.
    int inexact = 0;
    for (int k = 0; k < cases; ++k) {
        const navCamera camera = flownCamera(random);
        ASSERT_EQ(camera.smoothFrame.back.x, camera.frame.back.x) << "the smoothed frame has not caught up";
        ASSERT_EQ(camera.smoothFrame.up.z, camera.frame.up.z) << "the smoothed frame has not caught up";
        fvec3 target;
        if (!exactTarget(camera.position, camera.smoothFrame.back, camera.smoothFrame.up, target)) {
            ++inexact;
            continue;
        }
        fvec3 right;
        fvec3 up;
        fvec3 back;
        ASSERT_TRUE(levelFrame(camera.position, target, right, up, back));
        expectSame(back, camera.smoothFrame.back);
        expectSame(up, camera.smoothFrame.up);
    }
    // The search is bounded: about one frame in 30,000 has no target within it.
    EXPECT_LE(inexact, cases / 1000) << "of " << cases;
}

TEST(cameraCommand, AGlidingFrameIsReportedNear) {
    // Halfway through a glide the smoothed axes are not a level frame: no target gives them exactly.
    navCamera camera;
    camera.position = {0.5f, -5.5f, 2};
    // Turns the target frame alone; the single step of 0.05 s then moves smoothFrame part of the
    // way towards it.
    camera.frame.rotate(0.4, 0.2);
    stepNavigation(camera, 0, 0.05f);
    fvec3 target;
    // False still leaves a usable target: levelFrame is run on it below and must come within 0.05
    // of the smoothed back axis in x and y.
    EXPECT_FALSE(exactTarget(camera.position, camera.smoothFrame.back, camera.smoothFrame.up, target));
    fvec3 right;
    fvec3 up;
    fvec3 back;
    ASSERT_TRUE(levelFrame(camera.position, target, right, up, back));
    EXPECT_NEAR(back.x, camera.smoothFrame.back.x, 0.05);
    EXPECT_NEAR(back.y, camera.smoothFrame.back.y, 0.05);
}

TEST(cameraCommand, PenumbraRenderReadsTheWindowsFrame) {
    struct commandCase {
        const char* name;
        bool full, low, wide, converged;
        const char* scene;
        sceneUp up;
        bool rig;
        // The divisor expected after the round trip: 16 for low alone, 1 for full, 4 for neither.
        // With both set full wins, as the scene file case shows.
        int divisor;
    };
    const commandCase cases[] = {
        {"default", false, false, false, false, "", sceneUp::y, false, 4},
        {"full resolution", true, false, false, false, "", sceneUp::y, false, 1},
        {"coarse", false, true, false, false, "", sceneUp::y, false, 16},
        {"footprint and converged", false, false, true, true, "", sceneUp::y, false, 4},
        {"scene file", true, true, false, false, "scenes/cornell_box.obj", sceneUp::y, false, 1},
        {"z up with the rig", false, false, false, true, "scan.ply", sceneUp::z, true, 4},
    };
    std::mt19937 random(7);
    for (const commandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const navCamera camera = flownCamera(random);
        frameSettings window;
        // Neither 333 nor 217 is a multiple of 4, so a window size rebuilt from the divided image
        // would be caught: 333 / 4 is 83, and 83 * 4 is 332.
        window.windowWidth = 333;
        window.windowHeight = 217;
        window.fov = 55;
        window.fullResolution = c.full;
        window.lowResolution = c.low;
        window.wideFootprint = c.wide;
        window.convergedShading = c.converged;
        window.position = camera.position;
        window.back = camera.smoothFrame.back;
        window.up = camera.smoothFrame.up;
        cameraCommandContext context;
        context.renderProgram = "build/penumbra-render";
        context.scenePath = c.scene;
        context.loading.up = c.up;
        context.loading.lightRig = c.rig;
        bool exact = false;
        const std::string line = cameraCommandLine(context, window, exact);
        // The exact comparison of back and up at the end holds only for a camera with an exact
        // target.
        EXPECT_TRUE(exact);
        EXPECT_EQ(words(line).front(), "build/penumbra-render");
        EXPECT_NE(line.find(" -o view.png"), std::string::npos) << line;

        const renderCommand command = parsed(line);
        const frameSettings& s = command.settings;
        EXPECT_EQ(command.scenePath, c.scene);
        EXPECT_EQ(command.loading.up, c.up);
        EXPECT_EQ(command.loading.lightRig, c.rig);
        EXPECT_EQ(s.windowWidth, 333.0f);
        EXPECT_EQ(s.windowHeight, 217.0f);
        EXPECT_EQ(s.fov, 55.0f);
        EXPECT_EQ(imageDivisor(s), c.divisor);
        EXPECT_EQ(s.wideFootprint, c.wide);
        EXPECT_EQ(s.convergedShading, c.converged);
        expectSame(s.position, window.position);
        expectSame(s.back, window.back);
        expectSame(s.up, window.up);
    }
}

TEST(cameraCommand, WordsAndNumbers) {
    struct wordCase {
        const char* text;
        const char* word;
    };
    const wordCase words[] = {
        {"scenes/box.obj", "scenes/box.obj"}, {"my scene.obj", "'my scene.obj'"},
        {"it's.obj", "'it'\\''s.obj'"},       {"", "''"},
        {"$HOME/a.obj", "'$HOME/a.obj'"},
    };
    for (const wordCase& c : words) {
        // A single quote cannot stand inside single quotes, so it's.obj closes them, adds \' and
        // opens them again. An empty name becomes '' because the shell would otherwise drop the
        // word.
        EXPECT_EQ(shellWord(c.text), c.word) << c.text;
    }
    const float values[] = {0.5f, -5.5f, 2, 70, 0.1f, 1e-7f, 3.14159274f, 123456792, -0.0f};
    for (const float v : values) {
        const std::string text = shortestFloat(v);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), v) << text;
        // Nine significant digits tell all floats apart, so the longest text is a sign, nine
        // digits, a point and an exponent such as e-38: 1 + 9 + 1 + 4 = 15.
        EXPECT_LE(text.size(), 15u) << text;
    }
    EXPECT_EQ(shortestFloat(0.1f), "0.1");
    EXPECT_EQ(shortestFloat(70), "70");
    // The loop above would accept "0" here, since 0 == -0; the text shows that the sign is kept.
    EXPECT_EQ(shortestFloat(-0.0f), "-0");
    EXPECT_EQ(shortestFloat(1e20f), "1e+20");
    EXPECT_EQ(shortestDouble(1.3), "1.3");
    EXPECT_EQ(shortestDouble(-2), "-2");
    EXPECT_EQ(shortestFloat(-5.5f), "-5.5");
    EXPECT_EQ(renderProgramBeside("build/penumbra"), "build/penumbra-render");
    EXPECT_EQ(renderProgramBeside("/opt/x/penumbra"), "/opt/x/penumbra-render");
    EXPECT_EQ(renderProgramBeside("penumbra"), "penumbra-render");
}
