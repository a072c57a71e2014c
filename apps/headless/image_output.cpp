/*
 * Converts a rendered image into the bytes of image files and leaves the writing to the caller.
 * packedRgb and linearRgb reduce the pixels to three values each, and imageFileBytes passes one or
 * the other to the format's encoder. aovLayers splits the auxiliary outputs into one plane per
 * channel, which exrFileWithLayers stores beside the colour and layerPfmBytes turns into a
 * separate file.
 */
#include "apps/headless/image_output.h"

#include "render/aov.h"

std::vector<std::uint8_t> packedRgb(const renderedImage& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.rgba.size() / 4 * 3);
    // Four bytes per pixel go in and the first three come out, so 8 bytes become 6.
    for (size_t k = 0; k < image.rgba.size(); k += 4) {
        rgb.insert(rgb.end(), &image.rgba[k], &image.rgba[k] + 3);
    }
    return rgb;
}

std::vector<float> linearRgb(const renderedImage& image) {
    std::vector<float> rgb;
    rgb.reserve(image.colors.size() * 3);
    for (const fcolor& c : image.colors) {
        rgb.push_back(c.r);
        rgb.push_back(c.g);
        rgb.push_back(c.b);
    }
    return rgb;
}

bool imageFileBytes(const renderedImage& image, imageFormat format, std::vector<std::uint8_t>& bytes,
                    std::string& error, bool srgbBytes) {
    switch (format) {
    case imageFormat::ppm:
        bytes = ppmBytes(image.cols, image.rows, packedRgb(image).data());
        return true;
    case imageFormat::pfm:
        bytes = pfmBytes(image.cols, image.rows, linearRgb(image).data());
        return true;
    case imageFormat::png:
        // The only format that is given srgbBytes; for the others the flag has no effect.
        return pngBytes(image.cols, image.rows, packedRgb(image).data(), bytes, error, srgbBytes);
    case imageFormat::exr:
        return exrBytes(image.cols, image.rows, linearRgb(image).data(), bytes, error);
    }
    // Reached only by a value outside the enumeration, as each case returns.
    error = "unknown image format";
    return false;
}

// The layers come in the fixed order of the tests below, whatever order they were asked for in; an
// output whose bit is not set in wanted adds none.
std::vector<aovLayer> aovLayers(const renderedImage& image) {
    const aovPlanes& a = image.aovs;
    std::vector<aovLayer> layers;
    const auto single = [&](const char* name, const char* channel, std::vector<float> values) {
        layers.push_back({name, {channel}, {std::move(values)}});
    };
    const auto triple = [&](const char* name, const char* channels, const std::vector<float>& values) {
        aovLayer layer{name, {}, {}};
        for (int c = 0; c < 3; ++c) {
            layer.channels.emplace_back(1, channels[c]);
            std::vector<float> plane(values.size() / 3);
            for (size_t k = 0; k < plane.size(); ++k) {
                // Takes every third value, starting at the channel's index: with two pixels,
                // channel 1 gets values 1 and 4.
                plane[k] = values[3 * k + static_cast<size_t>(c)];
            }
            layer.planes.push_back(std::move(plane));
        }
        layers.push_back(std::move(layer));
    };
    if ((a.wanted & kAovCoverage) != 0) {
        single("coverage", "Y", a.coverage);
    }
    if ((a.wanted & kAovBody) != 0) {
        // Converted because planes hold floats, which represent whole numbers exactly up to
        // 16777216.
        single("body", "Y", std::vector<float>(a.body.begin(), a.body.end()));
        single("body_coverage", "Y", a.bodyCoverage);
    }
    if ((a.wanted & kAovDepth) != 0) {
        single("depth", "Z", a.depth);
    }
    if ((a.wanted & kAovNormal) != 0) {
        triple("normal", "XYZ", a.normal);
    }
    if ((a.wanted & kAovAlbedo) != 0) {
        triple("albedo", "RGB", a.albedo);
    }
    return layers;
}

bool exrFileWithLayers(const renderedImage& image, const std::vector<aovLayer>& layers,
                       std::vector<std::uint8_t>& bytes, std::string& error) {
    std::vector<exrChannel> channels;
    for (const aovLayer& layer : layers) {
        for (size_t c = 0; c < layer.channels.size(); ++c) {
            // The layer's name in front keeps channels of different layers apart, as in
            // "normal.X".
            channels.push_back({layer.name + "." + layer.channels[c], layer.planes[c]});
        }
    }
    return exrBytes(image.cols, image.rows, linearRgb(image).data(), channels, bytes, error);
}

// Needs at least one plane, and planes of equal length, since the first one's size drives the
// loop; aovLayers builds its three-channel layers that way.
std::vector<std::uint8_t> layerPfmBytes(const renderedImage& image, const aovLayer& layer) {
    if (layer.planes.size() == 1) {
        return pfmGreyBytes(image.cols, image.rows, layer.planes[0].data());
    }
    std::vector<float> rgb;
    rgb.reserve(3 * layer.planes[0].size());
    for (size_t k = 0; k < layer.planes[0].size(); ++k) {
        // Interleaves the planes again, pixel by pixel, undoing the split made in aovLayers.
        for (const std::vector<float>& plane : layer.planes) {
            rgb.push_back(plane[k]);
        }
    }
    return pfmBytes(image.cols, image.rows, rgb.data());
}

std::string layerFileName(const std::string& colourPath, const std::string& layer) {
    const size_t slash = colourPath.find_last_of('/');
    const size_t dot = colourPath.find_last_of('.');
    // A dot before the last slash belongs to a folder: "runs.v1/out" with "depth" gives
    // "runs.v1/out.depth.aov.pfm".
    const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                 ? colourPath
                                 : colourPath.substr(0, dot);
    return stem + "." + layer + ".aov.pfm";
}
