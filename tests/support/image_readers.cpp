/*
 * Decodes PNG and OpenEXR bytes held in memory into tightly packed RGB samples, and returns false
 * for a different layout instead of converting it. The PNG path goes through libpng's simplified
 * API, which signals errors by return value. The OpenEXR path reads through a stream over the
 * caller's bytes; stream and library throw on errors, and the outer function turns that into
 * false. Outputs count only after true, since a failed read may already have changed them.
 */
#include "tests/support/image_readers.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <png.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using byteList = std::vector<std::uint8_t>;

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
    // Not a copy: the byte list must outlive the stream.
    const byteList& bytes_;
    size_t position_ = 0;
};

} // namespace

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
    // The size macro depends on image.format, so the format has to be set first.
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!plainRgb || png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

namespace {

bool readExrOrThrow(const byteList& file, int& width, int& height, std::vector<float>& rgb) {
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
    // Channel names are unique in a list, so three that passed the loop are exactly R, G and B.
    if (channels != 3) {
        return false;
    }
    // A sample the library leaves unwritten stays NaN, which compares equal to nothing.
    rgb.assign(static_cast<size_t>(width) * height * 3, std::numeric_limits<float>::quiet_NaN());
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        // OpenEXR addresses pixels by absolute window coordinates, so the base is shifted back by
        // the window's corner. With corner (2, 1) and width 4 that is 6 pixels or 72 bytes, and
        // pixel (2, 1) lands at 2 * 12 + 1 * 48 - 72 = 0.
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

} // namespace

bool readExr(const std::vector<std::uint8_t>& file, int& width, int& height, std::vector<float>& rgb) {
    try {
        return readExrOrThrow(file, width, height, rgb);
    } catch (const std::exception&) {
        return false;
    }
}
