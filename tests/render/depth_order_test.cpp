#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "tests/oracles/coverage_oracle.h"
#include "tests/oracles/coverage_scan.h"
#include "tests/oracles/depth_samples.h"

// The order of bodies: the built-in scene with every triangle a body of its own flat colour, rendered by the
// engine and compared pixel by pixel with dense point sampling, in which every sample finds its nearest
// triangle by its own ray. The scene's bodies do not pierce one another, so a sample cell through which no
// projected edge passes shows one triangle throughout; only crossed cells can make the sampled colour
// wrong, each by at most its area times the largest colour step (colours lie in [0, 1]).
namespace {

// Samples per window side.
constexpr int kSamplesPerSide = 48;
// The engine sums weighted colours in single precision.
constexpr double kFloatSlack = 1e-5;
// Pixels of a failing frame listed in a failure message.
constexpr int kListedPixels = 6;

// A distinct colour for each triangle of the scene, every channel in [0, 1].
fcolor colourOf(int k) {
    return {static_cast<float>((1 + k % 3) / 3.0), static_cast<float>((1 + k / 3) / 4.0),
            static_cast<float>(0.5 + 0.04 * k), 1};
}

std::unique_ptr<bodyList> colouredSceneOf(const std::vector<coverage::worldTriangle>& triangles) {
    auto list = std::make_unique<bodyList>();
    for (size_t k = 0; k < triangles.size(); ++k) {
        const coverage::worldTriangle& t = triangles[k];
        list->appendBody(std::make_unique<polygon>(
            t.twoSided, std::make_shared<flatColorShader>(colourOf(static_cast<int>(k))), t.p[0], t.p[1],
            t.p[2]));
    }
    list->computeTotals();
    return list;
}

struct cameraCase {
    std::string name;
    std::vector<std::string> options; // penumbra-render options after --size 256x192 --divisor 16
    bool overlapping = true;          // whether the camera sees bodies overlap in many pixels
    int samplesPerSide = kSamplesPerSide;
};

TEST(depthOrder, ColouredBodiesMatchDensePointSampling) {
    const std::vector<coverage::worldTriangle> triangles = coverage::trianglesOf(sceneBodyList());
    const std::unique_ptr<bodyList> coloured = colouredSceneOf(triangles);
    const std::vector<cameraCase> cases = {
        {"the start view", {}},
        {"low over the floor, one pyramid before the other",
         {"--eye", "2.5,-3,-0.9", "--target", "0,0,-0.3"}},
        {"from behind the pyramids", {"--eye", "-2,3,0.5", "--target", "0.2,-0.2,-0.5"}},
        {"close by, wide footprint", {"--eye", "1.2,-1.5,0.3", "--target", "0,0,-0.2", "--footprint", "5"}},
        {"from above", {"--eye", "0.3,-0.8,4", "--target", "0.1,-0.1,-0.8", "--fov", "40"}},
        {"between the pyramids and the floor", {"--eye", "0.9,-1.6,-0.85", "--target", "-0.2,0.3,-0.4"}},
        // Seen by the coverage checks: whole pixels of the near-clipped floor lost along a line.
        {"a floor seam",
         {"--divisor", "4", "--eye", "-0.786016941,-2.2429409,0.972303629", "--target",
          "-1.55869424,-0.535131931,-1.43049383"},
         false,
         16},
        {"just above the floor's plane",
         {"--divisor", "4", "--eye", "3.14282298,-7.72190523,-0.999995589", "--target",
          "0.736000597,-0.339535296,-0.5938434", "--fov", "76.2487259"},
         false,
         16},
    };
    for (const cameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> argv = {"depth", "-o", "unused.pfm", "--size", "256x192", "--divisor", "16"};
        for (const std::string& o : c.options) {
            argv.push_back(o.c_str());
        }
        renderCommand command;
        std::string error;
        ASSERT_TRUE(parseRenderCommand(static_cast<int>(argv.size()), argv.data(), command, error)) << error;
        const renderedImage image = renderImage(*coloured, command.settings);
        const coverage::frameCamera frame = coverage::frameCameraOf(command.settings);

        int failing = 0;
        int mixed = 0; // windows in which the samples see at least two triangles
        std::ostringstream listed;
        listed.precision(6);
        for (int i = 0; i < image.rows; ++i) {
            for (int j = 0; j < image.cols; ++j) {
                const depthSamples::windowSamples s = depthSamples::sampleWindow(
                    frame.camera, frame.direction, triangles, j, i, frame.side, c.samplesPerSide);
                double sampled[3] = {0, 0, 0};
                std::vector<int> seen;
                for (int k : s.nearest) {
                    if (k < 0) {
                        continue;
                    }
                    const fcolor col = colourOf(k);
                    sampled[0] += col.r;
                    sampled[1] += col.g;
                    sampled[2] += col.b;
                    if (std::find(seen.begin(), seen.end(), k) == seen.end()) {
                        seen.push_back(k);
                    }
                }
                mixed += seen.size() > 1;
                const double cells = static_cast<double>(s.n) * s.n;
                const double tolerance = s.crossedCount / cells + kFloatSlack;
                const fcolor& e = image.colors[static_cast<size_t>(i) * image.cols + j];
                const double engine[3] = {e.r, e.g, e.b};
                double worst = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    worst = std::max(worst, std::fabs(engine[ch] - sampled[ch] / cells));
                }
                if (!(worst <= tolerance)) {
                    if (failing++ < kListedPixels) {
                        listed << " (" << j << ", " << i << "): off by " << worst << ", allowed " << tolerance
                               << ";";
                    }
                }
            }
        }
        EXPECT_EQ(failing, 0) << failing << " of " << image.rows * image.cols
                              << " pixels differ:" << listed.str();
        if (c.overlapping) {
            EXPECT_GT(mixed, image.rows * image.cols / 20) << "the camera should see bodies overlap";
        }
    }
}

} // namespace
