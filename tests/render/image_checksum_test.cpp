/*
 * Renders the built-in scene once per table row, encodes the result both as PPM and as PFM, and
 * compares a hash of each byte sequence with the constants in that row. The row's options go
 * through the command-line parser into render settings, so a changed default or parsing rule can
 * alter a hash just as a change in the renderer can. A mismatch tells that some byte differs, not
 * which pixel or by how much.
 */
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
        // The XOR must come before the multiplication; swapping them gives different hashes and
        // every stored constant would fail. The product wraps modulo 2^64, which is well defined
        // for unsigned integers. Empty input returns the starting value unchanged.
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

struct checksumCase {
    const char* name;
    // An empty list renders with the command's defaults.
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
        {"default first frame", {}, 0x5697c80d94fcf347ull, 0x860146fec6b58e44ull},
        {"full resolution 320x240",
         {"--size", "320x240", "--divisor", "1"},
         0xa13d3b8a8b78e22bull,
         0x8e2b236e6b2680aull},
        {"footprint 5",
         {"--size", "512x384", "--footprint", "5"},
         0xff8615bc2a769b9bull,
         0xe0e9110002d0c0b5ull},
        {"coarse", {"--divisor", "16"}, 0xe5d6a8f61a8b6d71ull, 0xb3343c985bce9e9ull},
        {"from the side",
         {"--size", "400x300", "--eye", "3,-2,1.5", "--target", "0,0,0.3"},
         0x1f408c44f5fb52c0ull,
         0x2e67290c1a4b70e8ull},
        {"from above",
         {"--size", "400x300", "--eye", "0.2,-1,5", "--target", "0,0,0"},
         0xe4c94cfabf298b2cull,
         0xe4e8798f1efdfb66ull},
        {"close to a pyramid",
         {"--size", "320x240", "--divisor", "1", "--eye", "-0.5,-1.5,0.8", "--target", "0,0,0.5"},
         0x3dccad286e0ce90cull,
         0x47414edd76b68d29ull},
        {"narrow field of view",
         {"--size", "256x192", "--fov", "20", "--eye", "1,-6,2", "--target", "0,0,0.5"},
         0x94ffaa189a7c9846ull,
         0xa8687c38f254035aull},
        {"wide field of view",
         {"--size", "256x192", "--fov", "150"},
         0x368bd2f0cf0b50b2ull,
         0x18616812a7b00b3dull},
    };
    for (const checksumCase& c : cases) {
        SCOPED_TRACE(c.name);
        const renderedImage image = renderWith(c.args);
        // The temporary pixel buffer lives until the full expression ends, so its pointer stays
        // valid while the bytes are built and hashed.
        const std::uint64_t ppm = fnv1a(ppmBytes(image.cols, image.rows, packedRgb(image).data()));
        const std::uint64_t pfm = fnv1a(pfmBytes(image.cols, image.rows, linearRgb(image).data()));
        // Non-fatal checks let one run report both formats and the remaining cameras after a
        // mismatch.
        EXPECT_EQ(ppm, c.ppm);
        EXPECT_EQ(pfm, c.pfm);
    }
}
