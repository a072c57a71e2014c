#pragma once

#include <cstdint>
#include <vector>

// The bytes of a binary PPM (P6) of width x height pixels from rgb, 3 bytes per pixel with the bottom row
// first (as OpenGL reads the frame buffer): the header, then the rows top row first.
std::vector<std::uint8_t> ppmBytes(int width, int height, const std::uint8_t* rgb);
