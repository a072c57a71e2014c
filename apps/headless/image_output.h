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

// The auxiliary outputs the image holds, one plane per channel, bottom row first: "coverage", "body" (the
// index as a float, -1 for none), "body_coverage", "depth", "normal" as X, Y, Z and "albedo" as R, G, B.
struct aovLayer {
    std::string name;                       // the output's name, as --aov and the files spell it
    std::vector<std::string> channels;      // the channels' names within it
    std::vector<std::vector<float>> planes; // per channel
};
std::vector<aovLayer> aovLayers(const renderedImage& image);

// The OpenEXR file of the colour with every layer's channels beside it ("depth.Z", "normal.X", ...).
bool exrFileWithLayers(const renderedImage& image, const std::vector<aovLayer>& layers,
                       std::vector<std::uint8_t>& bytes, std::string& error);

// The PFM of one layer: greyscale for one channel, colour for three.
std::vector<std::uint8_t> layerPfmBytes(const renderedImage& image, const aovLayer& layer);

// The name of a layer's PFM beside the colour's file: "out.exr" and "depth" give "out.depth.aov.pfm".
std::string layerFileName(const std::string& colourPath, const std::string& layer);
