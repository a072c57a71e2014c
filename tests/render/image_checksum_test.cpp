#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apps/headless/image_output.h"
#include "bodies/builtin_scene.h"
#include "io/image_files.h"
#include "render/render_frame.h"
#include "tests/support/command_line.h"

// Stored checksums of today's images for a table of cameras: a change to the engine that is meant to keep
// every output byte (an optimisation, a robustness mend for other cameras) must keep these.

namespace {

// 64-bit FNV-1a.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

struct checksumCase {
    const char* name;
    std::vector<std::string> args; // penumbra-render options, without -o
    std::uint64_t ppm;
    std::uint64_t pfm;
};

renderedImage renderWith(const std::vector<std::string>& args) {
    return renderImage(sceneBodyList(), commandFor(args).settings);
}

} // namespace

TEST(imageChecksums, MatchTheStoredImages) {
    const checksumCase cases[] = {
        {"default first frame", {}, 0x552ffc272d5d9d6full, 0xf8b9f47a40794ed7ull},
        {"full resolution 320x240",
         {"--size", "320x240", "--divisor", "1"},
         0x84a84dbe52604e5eull,
         0xc219c6ef24863981ull},
        {"footprint 5",
         {"--size", "512x384", "--footprint", "5"},
         0x41f4676d299d7e30ull,
         0xc7a0182f69f194a0ull},
        {"coarse", {"--divisor", "16"}, 0xe1c939025b8608a3ull, 0xcf37758f0d89c5b2ull},
        {"from the side",
         {"--size", "400x300", "--eye", "3,-2,1.5", "--target", "0,0,0.3"},
         0x482781888fc58223ull,
         0xa0634722e7f7aefeull},
        {"from above",
         {"--size", "400x300", "--eye", "0.2,-1,5", "--target", "0,0,0"},
         0xe4c94cfabf298b2cull,
         0xc9e5bc54f33c554aull},
        {"close to a pyramid",
         {"--size", "320x240", "--divisor", "1", "--eye", "-0.5,-1.5,0.8", "--target", "0,0,0.5"},
         0xf3d3822903873bcull,
         0x14b1509822a87a3cull},
        {"narrow field of view",
         {"--size", "256x192", "--fov", "20", "--eye", "1,-6,2", "--target", "0,0,0.5"},
         0x94ffaa189a7c9846ull,
         0x9870931f3daee248ull},
        {"wide field of view",
         {"--size", "256x192", "--fov", "150"},
         0x368bd2f0cf0b50b2ull,
         0xebe57160503cb79aull},
    };
    for (const checksumCase& c : cases) {
        SCOPED_TRACE(c.name);
        const renderedImage image = renderWith(c.args);
        const std::uint64_t ppm = fnv1a(ppmBytes(image.cols, image.rows, packedRgb(image).data()));
        const std::uint64_t pfm = fnv1a(pfmBytes(image.cols, image.rows, linearRgb(image).data()));
        EXPECT_EQ(ppm, c.ppm);
        EXPECT_EQ(pfm, c.pfm);
    }
}
