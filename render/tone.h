#pragma once

#include <cstdint>
#include <vector>

#include "render/image.h"

// How an image's weighted linear colours become its 8-bit bytes: an exposure, then the linear packing or
// the sRGB transfer curve. Float outputs take the colours themselves (scaled by the exposure if one is set).

struct toneSettings {
    double exposure = 0.0; // EV: colours are multiplied by 2^exposure before packing
    bool srgb = false; // the sRGB transfer curve, rounded to nearest; otherwise packChannel's linear bytes
};

// Whether the tone leaves the bytes renderImage packs (exposure 0, linear).
bool toneIsDefault(const toneSettings& tone);

// The sRGB encoding of a linear value in [0, 1]: 12.92 v up to 0.0031308, 1.055 v^(1/2.4) - 0.055 above.
double srgbEncode(double linear);

// One channel's byte: value * 2^exposure, then below 0 (or not a number) 0, above 1 255, otherwise the
// linear packing (value * 255.9 truncated, as packChannel) or the sRGB encoding times 255 rounded to nearest.
std::uint8_t toneChannel(float value, const toneSettings& tone);

// Packs every pixel's colour into its rgba bytes under the tone (alpha 255). The default tone gives the
// bytes renderImage packed.
void packImage(renderedImage& image, const toneSettings& tone);

// Multiplies every colour of the image (alpha included) by 2^exposure, for the float outputs.
void exposeColors(renderedImage& image, double exposure);

// The luminance of a linear colour (Rec. 709 weights: 0.2126 R + 0.7152 G + 0.0722 B).
double luminance(const fcolor& c);

// Automatic exposure maps this percentile of the chosen pixels' luminance to kAutoExposureWhite.
constexpr double kAutoExposurePercentile = 99;
constexpr double kAutoExposureWhite = 0.9;

// The exposure (EV) that maps the kAutoExposurePercentile-th percentile (nearest rank) of the luminance of
// the pixels whose mask entry is non-zero to kAutoExposureWhite, clamped to [-kMaxExposure, kMaxExposure].
// False (and exposure 0) when no such pixel has a positive finite luminance at that rank.
constexpr double kMaxExposure = 64;
bool autoExposure(const renderedImage& image, const std::vector<std::uint8_t>& mask, double& exposure);
