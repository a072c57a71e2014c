// PNG and OpenEXR files read back by the libraries themselves.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/image_files.h"
#include "tests/support/image_readers.h"

namespace {

using byteList = std::vector<std::uint8_t>;

// Image shapes that catch row order, row padding and a single row or column.
struct shape {
    int width;
    int height;
};
// At three bytes a pixel the rows take 3, 9, 3, 51 and 99 bytes, none a multiple of four, so
// padding to four bytes would show.
const shape kShapes[] = {{1, 1}, {3, 2}, {1, 7}, {17, 1}, {33, 21}};

// Takes the generator by reference, so successive calls continue one sequence instead of repeating
// the same bytes.
std::vector<std::uint8_t> randomBytes(size_t n, std::mt19937& random) {
    // Draws int because the standard does not allow 8-bit types for this distribution; the range 0
    // to 255 makes the cast below lossless.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> v(n);
    for (std::uint8_t& b : v) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    return v;
}

TEST(pngBytes, LibpngReadsBackThePpmPixels) {
    std::mt19937 random(7);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const byteList rgb = randomBytes(static_cast<size_t>(s.width) * s.height * 3, random);
        byteList png;
        std::string error;
        ASSERT_TRUE(pngBytes(s.width, s.height, rgb.data(), png, error)) << error;
        int width = 0;
        int height = 0;
        byteList decoded;
        ASSERT_TRUE(readPng(png, width, height, decoded));
        EXPECT_EQ(width, s.width);
        EXPECT_EQ(height, s.height);
        // The PPM holds the same pixels, top row first, after its header.
        const byteList ppm = ppmBytes(s.width, s.height, rgb.data());
        // Takes the last rgb.size() bytes, 18 for the 3x2 image, so the PPM header need not be
        // parsed. Comparing with the PPM instead of rgb ties both formats to one row order.
        EXPECT_EQ(decoded, byteList(ppm.end() - static_cast<std::ptrdiff_t>(rgb.size()), ppm.end()));
    }
}

TEST(exrBytes, OpenExrReadsBackTheExactFloats) {
    std::mt19937 random(11);
    // Negative samples and samples above 1 would expose any clamping.
    std::uniform_real_distribution<float> sample(-2, 40);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        std::vector<float> rgb(static_cast<size_t>(s.width) * s.height * 3);
        for (float& v : rgb) {
            v = sample(random);
        }
        // Values that a lossy or half-float path would change.
        rgb[0] = 1e-30f;
        // The largest finite half-float is 65504, so the .5 would be lost, and 1e-30 would become
        // zero. Even the 1x1 image has three samples, so the two values never share a slot.
        rgb.back() = 65504.5f;
        byteList exr;
        std::string error;
        ASSERT_TRUE(exrBytes(s.width, s.height, rgb.data(), exr, error)) << error;
        int width = 0;
        int height = 0;
        std::vector<float> decoded;
        ASSERT_TRUE(readExr(exr, width, height, decoded));
        // The sizes are asserted because the loops below index decoded by the shape's own width
        // and height.
        ASSERT_EQ(width, s.width);
        ASSERT_EQ(height, s.height);
        // The file runs top row first; the samples given run bottom row first, as the PFM's do.
        const size_t row = static_cast<size_t>(s.width) * 3;
        for (int top = 0; top < s.height; ++top) {
            for (size_t k = 0; k < row; ++k) {
                // Flips the rows: in the 3x2 image, with 9 samples a row, top row 0 is compared
                // with rgb[9] to rgb[17].
                const float expected = rgb[static_cast<size_t>(s.height - 1 - top) * row + k];
                const float got = decoded[static_cast<size_t>(top) * row + k];
                // Compares bit patterns, so even a changed sign of zero counts as a difference;
                // the assertion stops at the first one.
                ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "row " << top << " sample " << k;
            }
        }
    }
}

TEST(imageEncoders, RefuseAnEmptyImage) {
    byteList bytes;
    std::string error;
    const std::uint8_t rgb[3] = {};
    const float linear[3] = {};
    // One call has zero width and the other zero height; each message must name its own format.
    EXPECT_FALSE(pngBytes(0, 1, rgb, bytes, error));
    EXPECT_NE(error.find("PNG"), std::string::npos) << error;
    EXPECT_FALSE(exrBytes(1, 0, linear, bytes, error));
    EXPECT_NE(error.find("OpenEXR"), std::string::npos) << error;
}

TEST(imageFormatOf, FollowsTheExtension) {
    struct testCase {
        const char* path;
        bool known;
        imageFormat format;
    };
    // The last extension decides, in lower case only; a dot in a folder name does not count, and
    // "exr" without a dot is unknown.
    const testCase cases[] = {
        {"a.ppm", true, imageFormat::ppm},   {"dir.png/a.pfm", true, imageFormat::pfm},
        {"a.b.png", true, imageFormat::png}, {"a.exr", true, imageFormat::exr},
        {"a.PNG", false, imageFormat::ppm},  {"a.exr.gz", false, imageFormat::ppm},
        {"exr", false, imageFormat::ppm},    {"", false, imageFormat::ppm},
        {"a.tiff", false, imageFormat::ppm},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as ppm, which the table also expects for unknown paths, so a refused path must
        // not leave another format here.
        imageFormat format = imageFormat::ppm;
        EXPECT_EQ(imageFormatOf(c.path, format), c.known);
        EXPECT_EQ(format, c.format);
    }
}

} // namespace
