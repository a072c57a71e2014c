#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Image files built in memory: each encoder returns the whole file, which the replacing writer then
// commits, so that a file appears only when complete. Every encoder takes its samples as the renderer and
// the window hold them: three per pixel (red, green, blue), the bottom row first.

// The formats written, chosen by the file name's extension.
enum class imageFormat { ppm, pfm, png, exr };

// The format of path's extension: ".ppm", ".pfm", ".png" or ".exr", in lower case. False for any other.
bool imageFormatOf(const std::string& path, imageFormat& format);

// Binary PPM (P6) of width x height pixels: the header, then the rows top row first.
std::vector<std::uint8_t> ppmBytes(int width, int height, const std::uint8_t* rgb);

// Little-endian colour PFM: the header "PF\n<w> <h>\n-1.0\n", then the rows bottom row first, as PFM
// stores them.
std::vector<std::uint8_t> pfmBytes(int width, int height, const float* rgb);

// PNG of 8-bit RGB samples, the same bytes as the PPM holds, top row first; with srgb marked as sRGB
// (an sRGB chunk, with the gAMA and cHRM chunks that stand for it). False with a message in error when
// the library fails.
bool pngBytes(int width, int height, const std::uint8_t* rgb, std::vector<std::uint8_t>& bytes,
              std::string& error, bool srgb = false);

// OpenEXR scan-line image of three 32-bit float channels R, G, B (linear, lossless compression), top row
// first. False with a message in error when the library fails.
bool exrBytes(int width, int height, const float* rgb, std::vector<std::uint8_t>& bytes, std::string& error);

// One more float channel of an OpenEXR image: its name ("depth.Z": layer depth, channel Z) and one value
// per pixel, bottom row first.
struct exrChannel {
    std::string name;
    std::vector<float> values;
};

// The same image with further channels beside R, G, B.
bool exrBytes(int width, int height, const float* rgb, const std::vector<exrChannel>& more,
              std::vector<std::uint8_t>& bytes, std::string& error);

// Little-endian greyscale PFM ("Pf"), one value per pixel, bottom row first.
std::vector<std::uint8_t> pfmGreyBytes(int width, int height, const float* values);
