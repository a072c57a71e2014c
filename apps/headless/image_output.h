#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/image_files.h"
#include "render/render_frame.h"

// A rendered image turned into the bytes of an image file.

// The packed bytes' red, green and blue, and the weighted linear colours' red, green and blue, of every
// pixel, bottom row first, as the image files take them.
std::vector<std::uint8_t> packedRgb(const renderedImage& image);
std::vector<float> linearRgb(const renderedImage& image);

// The whole file for the given format: PPM and PNG hold the packed bytes, PFM and OpenEXR the linear
// colours; a PNG of bytes packed with the sRGB curve (srgbBytes) is marked so. False with a message in
// error when an encoder fails.
bool imageFileBytes(const renderedImage& image, imageFormat format, std::vector<std::uint8_t>& bytes,
                    std::string& error, bool srgbBytes = false);
