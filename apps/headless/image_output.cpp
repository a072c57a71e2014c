#include "apps/headless/image_output.h"

std::vector<std::uint8_t> packedRgb(const renderedImage& image) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.rgba.size() / 4 * 3);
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
        return pngBytes(image.cols, image.rows, packedRgb(image).data(), bytes, error, srgbBytes);
    case imageFormat::exr:
        return exrBytes(image.cols, image.rows, linearRgb(image).data(), bytes, error);
    }
    error = "unknown image format";
    return false;
}
