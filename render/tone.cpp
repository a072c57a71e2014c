#include "render/tone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The linear segment of the sRGB curve ends here; above it the power segment begins.
constexpr double kSrgbLinearEnd = 0.0031308;

double exposureScale(double exposure) {
    return std::exp2(exposure);
}

// The sRGB byte of a value in [0, 1], from the curve.
int srgbByte(double value) {
    return static_cast<int>(std::floor(srgbEncode(value) * 255 + 0.5));
}

// Where each sRGB byte begins: edges[k] is the least double in [0, 1] whose byte is above k, found by
// bisection over the doubles' bit patterns (which order non-negative doubles as their values). A byte
// is then the number of edges at or below the value: the curve's own byte without its power.
struct srgbEdges {
    double edges[255];
    srgbEdges() {
        for (int k = 0; k < 255; ++k) {
            std::uint64_t below = 0; // the bits of 0.0, whose byte is 0
            std::uint64_t above = bitsOf(1.0);
            while (above - below > 1) {
                const std::uint64_t middle = below + (above - below) / 2;
                if (srgbByte(valueOf(middle)) > k) {
                    above = middle;
                } else {
                    below = middle;
                }
            }
            edges[k] = valueOf(above);
        }
        for (int i = 0; i <= kBuckets; ++i) {
            const double low = static_cast<double>(i) / kBuckets;
            firstByte[i] = static_cast<std::uint8_t>(std::upper_bound(edges, edges + 255, low) - edges);
        }
    }
    // The byte of a value in [0, 1]: from the byte where its bucket begins, up past the edges at or below it
    // (a step or two: the curve climbs at most 12.92 * 255 levels per unit).
    std::uint8_t byteOf(double value) const {
        int b = firstByte[static_cast<int>(value * kBuckets)];
        while (b < 255 && edges[b] <= value) {
            ++b;
        }
        return static_cast<std::uint8_t>(b);
    }
    // Buckets of width 1/4096 (a power of two, so that value * kBuckets is exact).
    static constexpr int kBuckets = 4096;
    std::uint8_t firstByte[kBuckets + 1];
    static std::uint64_t bitsOf(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    static double valueOf(std::uint64_t bits) {
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

const srgbEdges& srgbTable() {
    static const srgbEdges table;
    return table;
}

std::uint8_t packScaled(double value, bool srgb) {
    if (!(value >= 0)) {
        return 0; // below 0, or not a number
    }
    if (value > 1) {
        return 255;
    }
    if (!srgb) {
        // The same product as packChannel's, so that exposure 0 keeps its bytes.
        return packChannel(static_cast<float>(value));
    }
    return srgbTable().byteOf(value);
}

} // namespace

bool toneIsDefault(const toneSettings& tone) {
    return tone.exposure == 0 && !tone.srgb;
}

double srgbEncode(double linear) {
    if (linear <= kSrgbLinearEnd) {
        return 12.92 * linear;
    }
    return 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

std::uint8_t toneChannel(float value, const toneSettings& tone) {
    return packScaled(static_cast<double>(value) * exposureScale(tone.exposure), tone.srgb);
}

void packImage(renderedImage& image, const toneSettings& tone) {
    const double scale = exposureScale(tone.exposure);
    image.rgba.resize(image.colors.size() * 4);
    for (size_t k = 0; k < image.colors.size(); ++k) {
        const fcolor& c = image.colors[k];
        std::uint8_t* bytes = &image.rgba[4 * k];
        bytes[0] = packScaled(c.r * scale, tone.srgb);
        bytes[1] = packScaled(c.g * scale, tone.srgb);
        bytes[2] = packScaled(c.b * scale, tone.srgb);
        bytes[3] = 255;
    }
}

void exposeColors(renderedImage& image, double exposure) {
    const double scale = exposureScale(exposure);
    for (fcolor& c : image.colors) {
        c = {static_cast<float>(c.r * scale), static_cast<float>(c.g * scale),
             static_cast<float>(c.b * scale), static_cast<float>(c.a * scale)};
    }
}

double luminance(const fcolor& c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

bool autoExposure(const renderedImage& image, const std::vector<std::uint8_t>& mask, double& exposure) {
    exposure = 0;
    std::vector<double> values;
    for (size_t k = 0; k < image.colors.size() && k < mask.size(); ++k) {
        if (mask[k] != 0) {
            const double y = luminance(image.colors[k]);
            values.push_back(std::isfinite(y) ? std::max(y, 0.0) : 0.0);
        }
    }
    if (values.empty()) {
        return false;
    }
    // Nearest rank: the smallest value at or above the percentile's share of the values.
    const size_t count = values.size();
    size_t rank = static_cast<size_t>(std::ceil(kAutoExposurePercentile / 100 * static_cast<double>(count)));
    rank = std::min(std::max<size_t>(rank, 1), count) - 1;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    const double level = values[rank];
    if (!(level > 0)) {
        return false;
    }
    exposure = std::clamp(std::log2(kAutoExposureWhite / level), -kMaxExposure, kMaxExposure);
    return true;
}
