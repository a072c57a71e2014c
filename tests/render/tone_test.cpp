#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "bodies/builtin_scene.h"
#include "render/render_frame.h"
#include "render/tone.h"
#include "tests/support/small_frames.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct channelCase {
    const char* name;
    float value;
    double exposure;
    bool srgb;
    int expected; // worked out by hand from the closed forms
};

// Linear: floor(v * 2^EV * 255.9), clamped. sRGB: round(255 * (12.92 v) or 255 * (1.055 v^(1/2.4) - 0.055)).
const channelCase kChannelCases[] = {
    {"linear zero", 0.0f, 0, false, 0},
    {"linear half", 0.5f, 0, false, 127},
    {"linear quarter", 0.25f, 0, false, 63},
    {"linear one", 1.0f, 0, false, 255},
    {"linear above one", 3.5f, 0, false, 255},
    {"linear negative", -0.25f, 0, false, 0},
    {"linear not a number", kNaN, 0, false, 0},
    {"linear infinity", kInfinity, 0, false, 255},
    {"linear quarter at +1 EV", 0.25f, 1, false, 127},
    {"linear one at -1 EV", 1.0f, -1, false, 127},
    {"linear 0.6 at +1 EV clips", 0.6f, 1, false, 255},
    {"linear 0.1 at +3 EV", 0.1f, 3, false, 204}, // 0.8 * 255.9 = 204.72
    {"srgb zero", 0.0f, 0, true, 0},
    {"srgb linear segment", 0.001f, 0, true, 3},        // 3.2946
    {"srgb segment boundary", 0.0031308f, 0, true, 10}, // 10.3147
    {"srgb mid grey", 0.18f, 0, true, 118},             // 117.646
    {"srgb half", 0.5f, 0, true, 188},                  // 187.516
    {"srgb one", 1.0f, 0, true, 255},
    {"srgb above one", 2.0f, 0, true, 255},
    {"srgb negative", -1.0f, 0, true, 0},
    {"srgb not a number", kNaN, 0, true, 0},
    {"srgb infinity", kInfinity, 0, true, 255},
    {"srgb quarter at +1 EV", 0.25f, 1, true, 188},
    {"srgb infinity at -8 EV", kInfinity, -8, true, 255},
};

TEST(tone, channelsAtTablePoints) {
    for (const channelCase& c : kChannelCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toneChannel(c.value, {c.exposure, c.srgb}), c.expected);
    }
}

// The standard decoding of an sRGB value in [0, 1], the inverse of the encoding.
double srgbDecode(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Every byte's lower edge, from the decoding: the linear value that encodes to (k - 1/2) / 255. Just below
// it rounds to k - 1, just above to k.
TEST(tone, srgbBytesChangeAtTheDecodedMidpoints) {
    constexpr double kMargin = 1e-5; // relative; moves the encoding by far less than a hundredth of a level
    const toneSettings srgb{0, true};
    for (int k = 1; k <= 255; ++k) {
        SCOPED_TRACE(k);
        const double edge = srgbDecode((k - 0.5) / 255);
        EXPECT_EQ(toneChannel(static_cast<float>(edge * (1 - kMargin)), srgb), k - 1);
        EXPECT_EQ(toneChannel(static_cast<float>(edge * (1 + kMargin)), srgb), k);
    }
}

// The packing looks its bytes up in a table of where each begins; across a million floats spread over
// [0, 1] (every 1024th bit pattern) and the neighbours of every byte's edge, it gives the curve's bytes.
TEST(tone, srgbBytesAreTheCurvesBytesAcrossTheRange) {
    const auto curveByte = [](float v) {
        const double x = v;
        const double encoded = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
        return static_cast<int>(std::floor(encoded * 255 + 0.5));
    };
    const toneSettings srgb{0, true};
    std::vector<float> values;
    const std::uint32_t one = 0x3f800000; // the bits of 1.0f
    for (std::uint32_t bits = 0; bits <= one; bits += 1024) {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (int k = 1; k <= 255; ++k) {
        float edge = static_cast<float>(srgbDecode((k - 0.5) / 255));
        for (int step = 0; step < 8; ++step) {
            edge = std::nextafter(edge, 0.0f);
        }
        for (int step = 0; step < 16; ++step) {
            values.push_back(edge);
            edge = std::nextafter(edge, 1.0f);
        }
    }
    int wrong = 0;
    for (float v : values) {
        wrong += toneChannel(v, srgb) != curveByte(v);
    }
    EXPECT_EQ(wrong, 0) << "of " << values.size();
}

TEST(tone, srgbEncodingIsContinuousAndRising) {
    // The two segments meet at the boundary to within the rounding of their published constants.
    EXPECT_NEAR(srgbEncode(0.0031308), 1.055 * std::pow(0.0031308, 1 / 2.4) - 0.055, 1e-7);
    double last = -1;
    for (int k = 0; k <= 1000; ++k) {
        const double v = srgbEncode(k / 1000.0);
        EXPECT_GT(v, last);
        last = v;
    }
    EXPECT_EQ(srgbEncode(0), 0);
    EXPECT_NEAR(srgbEncode(1), 1, 1e-15);
}

TEST(tone, defaultToneKeepsTheRenderedBytes) {
    const renderedImage rendered = renderImage(sceneBodyList(), smallFrame(24, 18), nullptr, 1);
    renderedImage repacked = rendered;
    repacked.rgba.assign(repacked.rgba.size(), 7);
    packImage(repacked, toneSettings{});
    EXPECT_TRUE(toneIsDefault(toneSettings{}));
    EXPECT_EQ(repacked.rgba, rendered.rgba);
}

TEST(tone, packImageAppliesTheToneToEveryChannel) {
    renderedImage image;
    image.cols = 2;
    image.rows = 1;
    image.colors = {{0.25f, 0.5f, 2.0f, 1.0f}, {kNaN, 0.0031308f, -1.0f, 9.0f}};
    packImage(image, {1, true});
    const std::vector<std::uint8_t> expected = {188, 255, 255, 255,
                                                0,   18,  0,   255}; // 0.0062616 encodes to 18.46
    EXPECT_EQ(image.rgba, expected);
}

TEST(tone, exposeColorsScalesByPowersOfTwo) {
    renderedImage image;
    image.cols = 1;
    image.rows = 1;
    image.colors = {{0.75f, 3.0f, 0.0f, 1.0f}};
    exposeColors(image, -2);
    EXPECT_EQ(image.colors[0].r, 0.1875f);
    EXPECT_EQ(image.colors[0].g, 0.75f);
    EXPECT_EQ(image.colors[0].b, 0.0f);
    EXPECT_EQ(image.colors[0].a, 0.25f);
}

struct exposureCase {
    const char* name;
    std::vector<float> greys; // one grey pixel each
    std::vector<std::uint8_t> mask;
    double level; // the luminance that should map to 0.9; 0 for no exposure found
};

std::vector<float> ramp(int count, float step) {
    std::vector<float> v;
    for (int k = 1; k <= count; ++k) {
        v.push_back(step * k);
    }
    return v;
}

TEST(tone, autoExposureMapsTheHighPercentileToNinetyPercent) {
    std::vector<float> rampWithLights = ramp(100, 0.01f);
    std::vector<std::uint8_t> rampMask(100, 1);
    rampWithLights.push_back(27.0f); // a light, left out by the mask
    rampMask.push_back(0);
    std::vector<float> rampWithHotSpot = ramp(200, 0.001f);
    rampWithHotSpot.push_back(50.0f); // one pixel in 201 lies above the 99th percentile
    const exposureCase cases[] = {
        {"one pixel", {0.45f}, {1}, 0.45f},
        {"ramp of 100: the 99th value", ramp(100, 0.01f), std::vector<std::uint8_t>(100, 1), 0.99f},
        {"masked light left out", rampWithLights, rampMask, 0.99f},
        {"bright outlier above the percentile", rampWithHotSpot, std::vector<std::uint8_t>(201, 1), 0.199f},
        {"all black", {0.0f, 0.0f}, {1, 1}, 0},
        {"nothing chosen", {0.5f, 0.25f}, {0, 0}, 0},
        {"not a number counts as black", {kNaN}, {1}, 0},
    };
    for (const exposureCase& c : cases) {
        SCOPED_TRACE(c.name);
        renderedImage image;
        image.cols = static_cast<int>(c.greys.size());
        image.rows = 1;
        for (float g : c.greys) {
            image.colors.push_back({g, g, g, 1});
        }
        double exposure = -1;
        const bool found = autoExposure(image, c.mask, exposure);
        EXPECT_EQ(found, c.level > 0);
        if (c.level > 0) {
            // A grey's luminance is the grey itself, to rounding: the weights sum to 1.
            EXPECT_NEAR(std::exp2(exposure) * c.level, kAutoExposureWhite, 1e-6);
        } else {
            EXPECT_EQ(exposure, 0);
        }
    }
}

TEST(tone, autoExposureIsClamped) {
    renderedImage image;
    image.cols = 1;
    image.rows = 1;
    image.colors = {{1e-30f, 1e-30f, 1e-30f, 1}};
    double exposure = 0;
    EXPECT_TRUE(autoExposure(image, {1}, exposure));
    EXPECT_EQ(exposure, kMaxExposure);
}

} // namespace
