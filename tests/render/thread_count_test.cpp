#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/headless/image_output.h"
#include "apps/headless/render_command.h"
#include "bodies/builtin_scene.h"
#include "io/image_files.h"
#include "render/render_frame.h"
#include "tests/support/command_line.h"

// The image must not depend on how many workers render it: every pixel is computed from the read-only
// scene alone, in a worker's own scratch state, whatever that state held before.

TEST(renderImage, SameBytesForEveryThreadCount) {
    struct cameraCase {
        const char* name;
        std::vector<std::string> args;
    };
    // Sizes that leave partial tiles at the right and top, all three divisors and both footprints.
    const cameraCase cases[] = {
        {"default first frame", {}},
        {"full resolution, partial tiles", {"--size", "100x75", "--divisor", "1"}},
        {"coarse, wide footprint", {"--divisor", "16", "--footprint", "5"}},
        {"from the side, wide footprint",
         {"--size", "400x300", "--footprint", "5", "--eye", "3,-2,1.5", "--target", "0,0,0.3"}},
        {"close to a pyramid",
         {"--size", "120x90", "--divisor", "1", "--eye", "-0.5,-1.5,0.8", "--target", "0,0,0.5"}},
        {"from above, wide field of view",
         {"--size", "400x300", "--fov", "150", "--eye", "0.2,-1,5", "--target", "0,0,0"}},
        {"converged shading", {"--shading", "converged"}},
        {"converged shading with one bounce, close to a pyramid",
         {"--size", "120x90", "--divisor", "1", "--eye", "-0.5,-1.5,0.8", "--target", "0,0,0.5", "--shading",
          "converged", "--bounces", "1"}},
    };
    const int hardware = renderThreadCount(kAllThreads);
    for (const cameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        const renderCommand command = commandFor(c.args);
        const renderedImage serial = renderImage(sceneBodyList(), command.settings, nullptr, 1);
        const std::vector<std::uint8_t> ppm = ppmBytes(serial.cols, serial.rows, packedRgb(serial).data());
        const std::vector<std::uint8_t> pfm = pfmBytes(serial.cols, serial.rows, linearRgb(serial).data());
        for (int threads : {2, 7, hardware}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const renderedImage image = renderImage(sceneBodyList(), command.settings, nullptr, threads);
            EXPECT_EQ(ppmBytes(image.cols, image.rows, packedRgb(image).data()), ppm);
            EXPECT_EQ(pfmBytes(image.cols, image.rows, linearRgb(image).data()), pfm);
        }
    }
}

TEST(renderImage, SameBytesForEveryTileSide) {
    // Tiles only hand out the work: partial tiles, the wide footprint reaching across tile edges, and
    // converged shading with a bounce, whose default tiles are the fine ones.
    const std::vector<std::vector<std::string>> cases = {
        {"--size", "100x75", "--divisor", "1"},
        {"--size", "400x300", "--footprint", "5", "--eye", "3,-2,1.5", "--target", "0,0,0.3"},
        {"--size", "60x44", "--divisor", "1", "--eye", "-0.5,-1.5,0.8", "--target", "0,0,0.5", "--shading",
         "converged", "--bounces", "1"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[1]);
        const renderCommand command = commandFor(args);
        const renderedImage standard = renderImage(sceneBodyList(), command.settings);
        for (const int side : {1, 2, 5, 32}) {
            SCOPED_TRACE("tile side " + std::to_string(side));
            frameSettings settings = command.settings;
            settings.tileSide = side;
            EXPECT_EQ(frameTileSide(settings), side);
            const renderedImage image = renderImage(sceneBodyList(), settings);
            EXPECT_TRUE(image.rgba == standard.rgba);
            EXPECT_EQ(pfmBytes(image.cols, image.rows, linearRgb(image).data()),
                      pfmBytes(standard.cols, standard.rows, linearRgb(standard).data()));
        }
    }
}
