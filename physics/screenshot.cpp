#include "physics/screenshot.h"

#include <cstdio>

std::vector<std::uint8_t> ppmBytes(int width, int height, const std::uint8_t* rgb) {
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
