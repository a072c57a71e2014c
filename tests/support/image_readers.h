#pragma once

#include <cstdint>
#include <vector>

// Image files decoded by the libraries themselves, as other programs would read them.

// Decodes a PNG with libpng into 8-bit RGB samples, top row first; false unless the file is plain
// 8-bit RGB.
bool readPng(const std::vector<std::uint8_t>& file, int& width, int& height, std::vector<std::uint8_t>& rgb);

// Decodes an OpenEXR file with the library into float RGB samples, top row first; false unless its
// channels are exactly R, G and B in 32-bit float.
bool readExr(const std::vector<std::uint8_t>& file, int& width, int& height, std::vector<float>& rgb);
