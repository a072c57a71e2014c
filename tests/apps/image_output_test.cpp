/*
 * Builds tiny images by hand and compares every byte that imageFileBytes makes of them with a list
 * written out here. PPM takes the packed rgba bytes and PFM the float colors; both members hold
 * the bottom row first, so the PPM rows are flipped and the PFM rows are not.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apps/headless/image_output.h"
#include "render/image.h"

namespace {

using byteList = std::vector<std::uint8_t>;

byteList bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace

TEST(imageFiles, PpmIsPackedRgbTopRowFirst) {
    renderedImage image;
    image.cols = 3;
    image.rows = 2;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int v = 10 * i + j;
            // Each byte tells its place: 10 * i + j, plus 100 for green and 200 for blue, so row
            // 1, column 2 gives 12, 112, 212. The 7 is alpha and must not reach the file, nor must
            // the 9 in the PFM test.
            for (int b : {v, 100 + v, 200 + v, 7}) {
                image.rgba.push_back(static_cast<std::uint8_t>(b));
            }
            image.colors.push_back({});
        }
    }
    byteList expected = bytesOf("P6\n3 2\n255\n");
    for (int b : {10, 110, 210, 11, 111, 211, 12, 112, 212, 0, 100, 200, 1, 101, 201, 2, 102, 202}) {
        expected.push_back(static_cast<std::uint8_t>(b));
    }
    byteList bytes;
    std::string error;
    ASSERT_TRUE(imageFileBytes(image, imageFormat::ppm, bytes, error)) << error;
    EXPECT_EQ(bytes, expected);
}

TEST(imageFiles, PfmIsLittleEndianFloatsBottomRowFirst) {
    renderedImage image;
    image.cols = 2;
    image.rows = 2;
    image.rgba.assign(16, 0);
    // Values with known single-precision bit patterns, unclamped.
    image.colors = {
        {0.0f, 0.25f, 0.5f, 9}, {0.75f, 1.0f, 1.25f, 9}, {1.5f, 1.75f, 2.0f, 9}, {2.5f, 3.0f, -1.0f, 9}};
    const std::uint32_t bits[] = {0x00000000, 0x3E800000, 0x3F000000, 0x3F400000, 0x3F800000, 0x3FA00000,
                                  0x3FC00000, 0x3FE00000, 0x40000000, 0x40200000, 0x40400000, 0xBF800000};
    byteList expected = bytesOf("PF\n2 2\n-1.0\n");
    for (std::uint32_t b : bits) {
        // Lowest byte first: 0x3E800000 becomes 00 00 80 3E, the order the header's negative scale
        // announces.
        for (int shift = 0; shift < 32; shift += 8) {
            expected.push_back(static_cast<std::uint8_t>(b >> shift));
        }
    }
    byteList bytes;
    std::string error;
    ASSERT_TRUE(imageFileBytes(image, imageFormat::pfm, bytes, error)) << error;
    EXPECT_EQ(bytes, expected);
}
