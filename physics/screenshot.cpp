#include "physics/screenshot.h"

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

screenshotFile::screenshotFile(const std::string& name) : name_(name), temporaryName_(name + ".tmp") {
    file_ = std::fopen(temporaryName_.c_str(), "wb");
}

screenshotFile::~screenshotFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(temporaryName_.c_str());
    }
}

bool screenshotFile::commit(const std::vector<std::uint8_t>& bytes) {
    if (file_ == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed && std::rename(temporaryName_.c_str(), name_.c_str()) == 0) {
        return true;
    }
    std::remove(temporaryName_.c_str());
    return false;
}
