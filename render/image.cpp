/*
 * Sizes a frame's image from its settings, cuts it into tiles and packs its colour channels into
 * bytes. The tile functions derive their grid from the image's cols and rows, so tileCount and
 * tileBounds agree only when both get the same image and the same positive tileSide.
 */
#include "render/image.h"

#include <algorithm>
#include <cmath>

namespace {

// 1.0 packs to 255 and 0.5 to 127.
constexpr double kPackScale = 255.9;

} // namespace

std::uint8_t packChannel(float value) {
    if (!(value >= 0)) {
        return 0; // below 0, or not a number
    }
    if (value > 1) {
        return 255;
    }
    // At 1.0 the product is 255.9, which truncates to 255 and so still fits the byte; 0.25 gives
    // 63.975 and packs to 63.
    return static_cast<std::uint8_t>(value * kPackScale);
}

double levelsToColour(double levels) {
    return levels / kPackScale;
}

bool imageIsFinite(const renderedImage& image) {
    for (const fcolor& c : image.colors) {
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a)) {
            return false;
        }
    }
    return true;
}

renderedImage blankImage(const frameSettings& settings) {
    const int divisor = imageDivisor(settings);
    renderedImage image;
    image.cols = std::max(0, static_cast<int>(settings.windowWidth) / divisor);
    image.rows = std::max(0, static_cast<int>(settings.windowHeight) / divisor);
    image.rgba.assign(static_cast<size_t>(image.cols) * image.rows * 4, 0);
    image.colors.assign(static_cast<size_t>(image.cols) * image.rows, fcolor{});
    return image;
}

int tileCount(const renderedImage& image, int tileSide) {
    const int tileColumns = (image.cols + tileSide - 1) / tileSide;
    const int tileRows = (image.rows + tileSide - 1) / tileSide;
    return tileColumns * tileRows;
}

tileRect tileBounds(const renderedImage& image, int tileSide, int tile) {
    const int tileColumns = (image.cols + tileSide - 1) / tileSide;
    tileRect r;
    r.j0 = (tile % tileColumns) * tileSide;
    r.i0 = (tile / tileColumns) * tileSide;
    // The last tile of a row is cut at the image's edge: with 100 columns and side 16 there are 7
    // tile columns, and the last covers [96, 100).
    r.j1 = std::min(r.j0 + tileSide, image.cols);
    r.i1 = std::min(r.i0 + tileSide, image.rows);
    return r;
}
