/*
 * Picks an image format from a file name and builds whole PPM and PFM files in memory. Each
 * encoder writes a text header, reserves room for the samples and appends them; the PPM turns the
 * rows over, while the PFMs keep the buffer's order. Nothing is shared between calls, and a width
 * or height of zero or less gives a header with no samples.
 */
#include "io/image_files.h"

#include <cstdio>
#include <cstring>

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Shifting the bit pattern puts the low byte first whatever the machine's own byte order: 1.0f,
// 0x3f800000, becomes 00 00 80 3f.
void appendFloat(std::vector<std::uint8_t>& bytes, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bytes.push_back(static_cast<std::uint8_t>(bits));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 24));
}

} // namespace

// When no extension matches, format keeps the value the caller gave it.
bool imageFormatOf(const std::string& path, imageFormat& format) {
    const struct {
        const char* extension;
        imageFormat format;
    } known[] = {{".ppm", imageFormat::ppm},
                 {".pfm", imageFormat::pfm},
                 {".png", imageFormat::png},
                 {".exr", imageFormat::exr}};
    for (const auto& k : known) {
        if (endsWith(path, k.extension)) {
            format = k.format;
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> ppmBytes(int width, int height, const std::uint8_t* rgb) {
    // Two ints of at most 11 characters make a header of at most 31, so it is never cut short.
    char header[64];
    const int headerLength = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    const size_t rowBytes = width > 0 ? static_cast<size_t>(width) * 3 : 0;
    const size_t rows = height > 0 ? static_cast<size_t>(height) : 0;
    std::vector<std::uint8_t> bytes(header, header + headerLength);
    bytes.reserve(bytes.size() + rowBytes * rows);
    // The last row of the buffer is the top row on screen and comes first in the file.
    for (size_t row = rows; row-- > 0;) {
        const std::uint8_t* first = rgb + row * rowBytes;
        bytes.insert(bytes.end(), first, first + rowBytes);
    }
    return bytes;
}

std::vector<std::uint8_t> pfmGreyBytes(int width, int height, const float* values) {
    const std::string header = "Pf\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    const size_t samples = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(bytes.size() + samples * 4);
    for (size_t k = 0; k < samples; ++k) {
        appendFloat(bytes, values[k]);
    }
    return bytes;
}

std::vector<std::uint8_t> pfmBytes(int width, int height, const float* rgb) {
    // A negative scale marks little-endian samples.
    const std::string header = "PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n";
    // The cast comes first so that the whole product is computed in size_t, not in int.
    const size_t samples = width > 0 && height > 0 ? static_cast<size_t>(width) * height * 3 : 0;
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.reserve(bytes.size() + samples * 4);
    for (size_t k = 0; k < samples; ++k) {
        appendFloat(bytes, rgb[k]);
    }
    return bytes;
}
