// PNG and OpenEXR files read back by the libraries themselves.

#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/image_files.h"

namespace {

using byteList = std::vector<std::uint8_t>;

// Image shapes that catch row order, row padding and a single row or column.
struct shape {
    int width;
    int height;
};
const shape kShapes[] = {{1, 1}, {3, 2}, {1, 7}, {17, 1}, {33, 21}};

std::vector<std::uint8_t> randomBytes(size_t n, std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> v(n);
    for (std::uint8_t& b : v) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    return v;
}

// Decodes a PNG with libpng into 8-bit RGB rows, top row first.
bool readPng(const byteList& file, int& width, int& height, byteList& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
        return false;
    }
    // The file's own layout, checked before any conversion could hide it.
    const bool plainRgb = image.format == PNG_FORMAT_RGB;
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!plainRgb || png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

// An input stream over bytes in memory.
class memoryInput final : public Imf::IStream {
  public:
    explicit memoryInput(const byteList& bytes) : Imf::IStream("memory"), bytes_(bytes) {}
    bool read(char c[], int n) override {
        if (position_ + static_cast<size_t>(n) > bytes_.size()) {
            throw std::runtime_error("read past the end");
        }
        std::memcpy(c, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
        return position_ < bytes_.size();
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t pos) override { position_ = static_cast<size_t>(pos); }

  private:
    const byteList& bytes_;
    size_t position_ = 0;
};

// Decodes an OpenEXR file with the library into float RGB rows, top row first; the channels must be
// exactly R, G and B in 32-bit float.
bool readExr(const byteList& file, int& width, int& height, std::vector<float>& rgb) {
    memoryInput stream(file);
    Imf::InputFile in(stream);
    const Imath::Box2i window = in.header().dataWindow();
    width = window.max.x - window.min.x + 1;
    height = window.max.y - window.min.y + 1;
    int channels = 0;
    for (auto c = in.header().channels().begin(); c != in.header().channels().end(); ++c, ++channels) {
        const std::string name = c.name();
        if ((name != "R" && name != "G" && name != "B") || c.channel().type != Imf::FLOAT) {
            return false;
        }
    }
    if (channels != 3) {
        return false;
    }
    rgb.assign(static_cast<size_t>(width) * height * 3, std::numeric_limits<float>::quiet_NaN());
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        char* origin =
            reinterpret_cast<char*>(rgb.data() + c) -
            (static_cast<std::ptrdiff_t>(window.min.x) + static_cast<std::ptrdiff_t>(window.min.y) * width) *
                static_cast<std::ptrdiff_t>(sizeof(float) * 3);
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, origin, sizeof(float) * 3, sizeof(float) * 3 * width));
    }
    in.setFrameBuffer(frame);
    in.readPixels(window.min.y, window.max.y);
    return true;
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
        EXPECT_EQ(decoded, byteList(ppm.end() - static_cast<std::ptrdiff_t>(rgb.size()), ppm.end()));
    }
}

TEST(exrBytes, OpenExrReadsBackTheExactFloats) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-2, 40);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        std::vector<float> rgb(static_cast<size_t>(s.width) * s.height * 3);
        for (float& v : rgb) {
            v = sample(random);
        }
        // Values that a lossy or half-float path would change.
        rgb[0] = 1e-30f;
        rgb.back() = 65504.5f;
        byteList exr;
        std::string error;
        ASSERT_TRUE(exrBytes(s.width, s.height, rgb.data(), exr, error)) << error;
        int width = 0;
        int height = 0;
        std::vector<float> decoded;
        ASSERT_TRUE(readExr(exr, width, height, decoded));
        ASSERT_EQ(width, s.width);
        ASSERT_EQ(height, s.height);
        // The file runs top row first; the samples given run bottom row first, as the PFM's do.
        const size_t row = static_cast<size_t>(s.width) * 3;
        for (int top = 0; top < s.height; ++top) {
            for (size_t k = 0; k < row; ++k) {
                const float expected = rgb[static_cast<size_t>(s.height - 1 - top) * row + k];
                const float got = decoded[static_cast<size_t>(top) * row + k];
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
    const testCase cases[] = {
        {"a.ppm", true, imageFormat::ppm},   {"dir.png/a.pfm", true, imageFormat::pfm},
        {"a.b.png", true, imageFormat::png}, {"a.exr", true, imageFormat::exr},
        {"a.PNG", false, imageFormat::ppm},  {"a.exr.gz", false, imageFormat::ppm},
        {"exr", false, imageFormat::ppm},    {"", false, imageFormat::ppm},
        {"a.tiff", false, imageFormat::ppm},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.path);
        imageFormat format = imageFormat::ppm;
        EXPECT_EQ(imageFormatOf(c.path, format), c.known);
        EXPECT_EQ(format, c.format);
    }
}

} // namespace
