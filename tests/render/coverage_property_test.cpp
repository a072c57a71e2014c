#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "render/render_frame.h"
#include "tests/oracles/coverage_scan.h"
#include "tests/support/random_cases.h"

// Every pixel of frames of the built-in scene, made flat white, against the exact coverage oracle, from
// random level cameras: eyes from just above the floor's plane to far away, targets around the pyramids,
// every divisor and both footprints.
namespace {

// A pixel may lose or gain at most this fraction of its window's area: the engine sums its pieces' areas
// in single precision, which costs a few units in 1e-7.
constexpr double kCoverageTolerance = 1e-6;

// Cameras in one run of the unit tests; PENUMBRA_COVERAGE_CAMERAS asks for more (a developer's long run).
constexpr int kCameras = randomCases(180);
// Pixels of failing frames listed in a failure message.
constexpr int kListedPixels = 6;

// The floor's plane in navigation coordinates (z up), and the region of the pyramids.
constexpr double kFloorZ = -1.0000001;
constexpr double kSceneCentreX = 0.1;
constexpr double kSceneCentreY = -0.15;

// Image columns (and three quarters as many rows); PENUMBRA_COVERAGE_COLUMNS asks for larger images.
constexpr int kColumns = 32;

// A positive whole number from the environment, or the fallback.
int fromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int n = text == nullptr ? 0 : std::atoi(text);
    return n > 0 ? n : fallback;
}

struct randomCamera {
    fvec3 eye;
    fvec3 target;
    float fov = 70;
    int divisor = 4;
    int footprint = 1;
    int width = 0; // window size; the image is (width / divisor) x (height / divisor)
    int height = 0;
};

std::string commandOf(const randomCamera& c) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "build/tests/coverage_check --size %dx%d --divisor %d --footprint %d --eye %.9g,%.9g,%.9g "
                  "--target %.9g,%.9g,%.9g --fov %.9g",
                  c.width, c.height, c.divisor, c.footprint, c.eye.x, c.eye.y, c.eye.z, c.target.x,
                  c.target.y, c.target.z, c.fov);
    return text;
}

// Camera k of the seeded sequence; cameras cycle through the three divisors and the two footprints.
randomCamera cameraNumber(std::mt19937_64& rng, int k, int columns) {
    std::uniform_real_distribution<double> unit(0, 1);
    const int divisors[3] = {1, 4, 16};
    randomCamera c;
    c.divisor = divisors[k % 3];
    c.footprint = (k / 3) % 2 == 0 ? 1 : 5;
    c.width = columns * c.divisor;
    c.height = (columns * 3 / 4) * c.divisor;
    const double azimuth = 2 * M_PI * unit(rng);
    const double distance = std::pow(10.0, std::log10(0.3) + unit(rng) * std::log10(25 / 0.3));
    const double height = std::pow(10.0, -6 + unit(rng) * (6 + std::log10(15.0)));
    c.eye = {static_cast<float>(kSceneCentreX + distance * std::cos(azimuth)),
             static_cast<float>(kSceneCentreY + distance * std::sin(azimuth)),
             static_cast<float>(kFloorZ + height)};
    c.target = {static_cast<float>(-1.3 + 2.8 * unit(rng)), static_cast<float>(-1.3 + 2.6 * unit(rng)),
                static_cast<float>(-1 + 2 * unit(rng))};
    c.fov = static_cast<float>(30 + 80 * unit(rng));
    return c;
}

bool settingsOf(const randomCamera& c, frameSettings& settings) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::string divisor = std::to_string(c.divisor);
    const std::string footprint = std::to_string(c.footprint);
    char eye[100];
    char target[100];
    char fov[40];
    std::snprintf(eye, sizeof eye, "%.9g,%.9g,%.9g", c.eye.x, c.eye.y, c.eye.z);
    std::snprintf(target, sizeof target, "%.9g,%.9g,%.9g", c.target.x, c.target.y, c.target.z);
    std::snprintf(fov, sizeof fov, "%.9g", c.fov);
    // Through the renderer's own command line, so that a printed command reproduces the frame exactly.
    const char* argv[] = {"coverage",      "-o",          "unused.pfm",
                          "--size",        size.c_str(),  "--divisor",
                          divisor.c_str(), "--footprint", footprint.c_str(),
                          "--eye",         eye,           "--target",
                          target,          "--fov",       fov};
    renderCommand command;
    std::string error;
    if (!parseRenderCommand(static_cast<int>(std::size(argv)), argv, command, error)) {
        return false;
    }
    settings = command.settings;
    return true;
}

TEST(coverageProperty, EveryPixelOfRandomLevelCamerasMatchesTheOracle) {
    const std::unique_ptr<bodyList> white = coverage::whiteSceneOf(sceneBodyList());
    std::mt19937_64 rng(20261222);
    const int cameras = fromEnvironment("PENUMBRA_COVERAGE_CAMERAS", kCameras);
    const int columns = fromEnvironment("PENUMBRA_COVERAGE_COLUMNS", kColumns);
    int failingCameras = 0;
    int failingPixels = 0;
    int pixels = 0;
    int skipped = 0;
    for (int k = 0; k < cameras; ++k) {
        const randomCamera c = cameraNumber(rng, k, columns);
        frameSettings settings;
        if (!settingsOf(c, settings)) {
            ++skipped; // a target straight above or below the eye
            continue;
        }
        const coverage::frameReport report = coverage::checkFrame(*white, settings, kCoverageTolerance);
        pixels += report.pixels;
        if (report.mismatches.empty()) {
            continue;
        }
        ++failingCameras;
        failingPixels += static_cast<int>(report.mismatches.size());
        std::ostringstream listed;
        listed.precision(9);
        for (size_t m = 0; m < report.mismatches.size() && m < kListedPixels; ++m) {
            const coverage::pixelMismatch& p = report.mismatches[m];
            listed << " (" << p.column << ", " << p.row << "): " << p.engine << " not " << p.oracle << ";";
        }
        ADD_FAILURE() << "camera " << k << ": " << report.mismatches.size() << " of " << report.pixels
                      << " pixels differ, by up to " << report.largestDifference << " of the window;"
                      << listed.str() << "\n  " << commandOf(c);
    }
    std::cout << "coverageProperty: " << cameras - skipped << " cameras, " << pixels << " pixels; "
              << failingCameras << " cameras with " << failingPixels << " pixels off by more than "
              << kCoverageTolerance << "\n";
}

} // namespace
