#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The bytes of a binary PPM (P6) of width x height pixels from rgb, 3 bytes per pixel with the bottom row
// first (as OpenGL reads the frame buffer): the header, then the rows top row first.
std::vector<std::uint8_t> ppmBytes(int width, int height, const std::uint8_t* rgb);

// A screenshot file that appears under its name only when complete. The bytes go to a temporary file
// beside the target, renamed over it once every byte is written and the file closed; otherwise the
// temporary file is removed and the target is untouched.
class screenshotFile {
  public:
    // Opens the temporary file for name.
    explicit screenshotFile(const std::string& name);
    screenshotFile(const screenshotFile&) = delete;
    screenshotFile& operator=(const screenshotFile&) = delete;
    // Removes the temporary file if it was not committed.
    ~screenshotFile();

    bool isOpen() const { return file_ != nullptr; }
    // Writes bytes, closes the file and renames it over the target. True when the target now holds them.
    bool commit(const std::vector<std::uint8_t>& bytes);

  private:
    std::string name_;
    std::string temporaryName_;
    std::FILE* file_ = nullptr;
};
