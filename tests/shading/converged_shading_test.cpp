#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apps/framing.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "tests/oracles/bounce_oracle.h"
#include "tests/oracles/ray_oracle.h"
#include "tests/support/small_frames.h"

// Converged shading against brute force that shares nothing with the views: a dense grid of rays over a
// pixel, each meeting its body by its own ray-triangle test, and Lambert's closed form where no shadow
// falls; with one bounce, the brute-force bounce of tests/oracles/bounce_oracle added. And one bounce of
// diffuse light against the direct light alone.

namespace {

// The largest error of a converged pixel against the brute-force integral, in output levels.
constexpr double kMaxLevelError = 0.5;
// Where the light is smooth (no shadow), the shading tolerance (0.1) and float rounding are all that
// separate a converged pixel from the closed form: a tenth of a level.
constexpr double kSmoothLevelError = 0.1;
// Rays along each side of a pixel for the brute-force integral.
constexpr int kGridSide = 96;
// Rays along each side of a pixel for the direct part of the brute-force integral with a bounce.
constexpr int kBounceGridSide = 48;
// The bounce of the brute force: rays per side of the pixel, and cosine-weighted directions per side of
// each point's hemisphere (tests/oracles/bounce_oracle).
constexpr int kBouncePixelGrid = 2;
constexpr int kBounceHemisphereSide = 32;
// Converged pixels with one bounce against the brute force: the bounced light of the built-in scene's
// pyramids is within two levels.
constexpr double kBounceLevelError = 2.0;
// Points along each side of a pixel for the closed form.
constexpr int kClosedFormSide = 16;
// One bounce adds light; the overlaid light view may cut a light into other pieces than the shadow-only
// one, whose form factors round differently: this much, relative, is rounding. Converged pixels, each
// within the shading tolerance of its integral, may in addition differ by twice that tolerance.
constexpr double kRelativeRounding = 1e-5;
const double kConvergedSlack = 2 * levelsToColour(kDefaultShadingTolerance);

constexpr int kCols = 256; // the default view
constexpr int kRows = 192;

double levels(double colour) {
    return colour * 255.9;
}

frameSettings defaultSettings(bool converged, int bounces) {
    frameSettings s = startFrameSettings();
    s.convergedShading = converged;
    s.bounces = bounces;
    return s;
}

const polyBody& shapeOf(const bodyList& list, int b) {
    return *list.bodies[b]->asPolyBody();
}

// Whether an ordinary body other than the floor (the last body) hides part of a light from the floor
// point p.
bool shadowed(const bodyList& list, const vec3& p) {
    for (int b = list.lightCount; b + 1 < list.drawCount; ++b) {
        const polyBody& pb = shapeOf(list, b);
        const vec3 corners[3] = {pb.points[0], pb.points[1], pb.points[2]};
        for (int l = 0; l < list.lightCount; ++l) {
            const polyBody& light = shapeOf(list, l);
            if (rayOracle::hidesPart(corners, light.points.items.get(), 3, p, light.points[0].y)) {
                return true;
            }
        }
    }
    return false;
}

const fcolor& pixelOf(const renderedImage& image, int j, int i) {
    return image.colors[static_cast<size_t>(i) * image.cols + j];
}

} // namespace

TEST(convergedShading, MatchesDenseRaysWhereTheLightChangesFast) {
    struct pixelCase {
        const char* name;
        int j;
        int i;
        int bodiesSeen;     // what the grid must meet, so that the case is what its name says
        bool onePointIsOff; // one light point per piece misses the integral by more than a level
    };
    const pixelCase cases[] = {
        {"contact shadow between the pyramids", 119, 22, 1, true},
        {"penumbra on the floor", 143, 0, 1, true},
        {"lit floor", 20, 5, 1, false},
        {"edge between two faces of the first pyramid", 104, 32, 2, false},
        {"silhouette of the first pyramid on the floor", 72, 29, 2, false},
    };
    const bodyList& list = sceneBodyList();
    const rayCamera camera = frameCamera(startFrameSettings(), kCols, kRows);
    const renderedImage converged = renderImage(list, defaultSettings(true, 0));
    const renderedImage onePoint = renderImage(list, defaultSettings(false, 0));
    ASSERT_EQ(converged.cols, kCols);
    for (const pixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        int seen = 0;
        const fcolor truth = rayOracle::pixelMean(list, camera, c.j, c.i, kGridSide, 0, seen);
        const fcolor& got = pixelOf(converged, c.j, c.i);
        EXPECT_EQ(seen, c.bodiesSeen);
        if (c.onePointIsOff) {
            EXPECT_GT(std::fabs(levels(pixelOf(onePoint, c.j, c.i).r - truth.r)), 1);
        }
        EXPECT_NEAR(levels(got.r), levels(truth.r), kMaxLevelError);
        EXPECT_NEAR(levels(got.g), levels(truth.g), kMaxLevelError);
        EXPECT_NEAR(levels(got.b), levels(truth.b), kMaxLevelError);
    }
}

TEST(convergedShading, MatchesDenseRaysWithOneBounce) {
    // With a bounce each point's light comes from a light view that shades what it sees at one point per
    // piece; the converged pixel integrates that light as the grid does. (Where the pyramids come closest,
    // e.g. pixels (113, 27) and (114, 31), that light is rough below the pixel's scale: 48- and 128-ray
    // grids differ by 0.3 of a level there and the cells, cut at most 3 times, by 1.5 levels.)
    const struct {
        const char* name;
        int j;
        int i;
    } cases[] = {{"contact shadow between the pyramids", 119, 22}, {"penumbra on the floor", 143, 0}};
    const bodyList& list = sceneBodyList();
    const rayCamera camera = frameCamera(startFrameSettings(), kCols, kRows);
    const renderedImage converged = renderImage(list, defaultSettings(true, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The direct light from the dense grid, the bounce from the brute force's hemisphere rays.
        int seen = 0;
        const fcolor direct = rayOracle::pixelMean(list, camera, c.j, c.i, kBounceGridSide, 0, seen);
        const fcolor bounce =
            bounceOracle::pixelBounce(list, camera, c.j, c.i, kBouncePixelGrid, kBounceHemisphereSide);
        const fcolor& got = pixelOf(converged, c.j, c.i);
        EXPECT_NEAR(levels(got.r), levels(direct.r + bounce.r), kBounceLevelError);
        EXPECT_NEAR(levels(got.g), levels(direct.g + bounce.g), kBounceLevelError);
        EXPECT_NEAR(levels(got.b), levels(direct.b + bounce.b), kBounceLevelError);
    }
}

TEST(convergedShading, UnshadowedFloorMatchesLambertsFormula) {
    struct pixelCase {
        const char* name;
        int j;
        int i;
    };
    // Far floor, where neither light is hidden from any point of the pixel (checked below).
    const pixelCase cases[] = {
        {"beyond the first pyramid", 135, 48}, {"right of it", 150, 46}, {"near the right edge", 160, 44}};
    const bodyList& list = sceneBodyList();
    const rayCamera camera = frameCamera(startFrameSettings(), kCols, kRows);
    const renderedImage converged = renderImage(list, defaultSettings(true, 0));
    const vec3 up = {0, 1, 0};
    for (const pixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        double r = 0;
        double g = 0;
        double b = 0;
        for (int v = 0; v < kClosedFormSide; ++v) {
            for (int u = 0; u < kClosedFormSide; ++u) {
                const point2 at = {c.j + (u + 0.5) / kClosedFormSide, c.i + (v + 0.5) / kClosedFormSide};
                const vec3 d = camera.imagePoint(at) - camera.eye;
                rayOracle::rayHit hit;
                ASSERT_TRUE(rayOracle::nearestHit(list, camera.eye, d, hit));
                ASSERT_EQ(hit.owner, list.bodies[list.drawCount - 1])
                    << "the floor at " << at.x << ", " << at.y;
                const vec3 p = hit.point;
                ASSERT_FALSE(shadowed(list, p)) << "at " << at.x << ", " << at.y;
                for (int l = 0; l < list.lightCount; ++l) {
                    const polyBody& light = shapeOf(list, l);
                    const fcolor colour = dynamic_cast<const flatColorShader&>(*light.surfaceShader).color;
                    const double f = rayOracle::polygonFormFactor(light.points.items.get(), 3, p, up);
                    r += f * colour.r;
                    g += f * colour.g;
                    b += f * colour.b;
                }
            }
        }
        const double count = kClosedFormSide * kClosedFormSide;
        const fcolor& got = pixelOf(converged, c.j, c.i);
        EXPECT_NEAR(levels(got.r), levels(r / count), kSmoothLevelError);
        EXPECT_NEAR(levels(got.g), levels(g / count), kSmoothLevelError);
        EXPECT_NEAR(levels(got.b), levels(b / count), kSmoothLevelError);
    }
}

TEST(bounces, OneBounceNeverDarkensAPixelAndLightsTheUndersides) {
    const bodyList& list = sceneBodyList();
    for (bool converged : {false, true}) {
        SCOPED_TRACE(converged ? "converged shading" : "one point per piece");
        const renderedImage direct = renderImage(list, defaultSettings(converged, 0));
        const renderedImage bounced = renderImage(list, defaultSettings(converged, 1));
        ASSERT_EQ(direct.colors.size(), bounced.colors.size());
        const double slack = converged ? kConvergedSlack : 0;
        int brighter = 0;
        for (size_t k = 0; k < direct.colors.size(); ++k) {
            const fcolor& d = direct.colors[k];
            const fcolor& e = bounced.colors[k];
            EXPECT_GE(e.r, d.r * (1 - kRelativeRounding) - slack) << "pixel " << k;
            EXPECT_GE(e.g, d.g * (1 - kRelativeRounding) - slack) << "pixel " << k;
            EXPECT_GE(e.b, d.b * (1 - kRelativeRounding) - slack) << "pixel " << k;
            brighter += levels(e.r - d.r) >= 1 ? 1 : 0;
        }
        // The pyramids' faces see the floor and each other: a good part of them gains a level or more.
        EXPECT_GT(brighter, 1000);
    }
}

TEST(bounces, FloorUnderTheLightsAloneIsUnchanged) {
    // The built-in scene without its pyramids: nothing the floor sees reflects light.
    const bodyList& full = sceneBodyList();
    bodyList list;
    for (int b : {0, 1, full.drawCount - 1}) {
        const polyBody& pb = shapeOf(full, b);
        auto copy = std::make_unique<polygon>(pb.twoSided, pb.surfaceShader, pb.points[0], pb.points[1],
                                              pb.points[2]);
        if (b < full.lightCount) {
            list.appendLight(std::move(copy));
        } else {
            list.appendBody(std::move(copy));
        }
    }
    list.computeTotals();
    for (bool converged : {false, true}) {
        SCOPED_TRACE(converged ? "converged shading" : "one point per piece");
        const renderedImage direct = renderImage(list, defaultSettings(converged, 0));
        const renderedImage bounced = renderImage(list, defaultSettings(converged, 1));
        // The direct light comes from the lean query, the bounced frame's from a light view that clips
        // at its near plane: the same light up to rounding.
        EXPECT_LE(worstLevelDifference(bounced, direct), 1);
        ASSERT_EQ(bounced.colors.size(), direct.colors.size());
        size_t differing = 0;
        for (size_t k = 0; k < direct.colors.size(); ++k) {
            const fcolor& d = direct.colors[k];
            const fcolor& e = bounced.colors[k];
            differing += std::fabs(e.r - d.r) <= kRelativeRounding * d.r &&
                                 std::fabs(e.g - d.g) <= kRelativeRounding * d.g &&
                                 std::fabs(e.b - d.b) <= kRelativeRounding * d.b
                             ? 0
                             : 1;
        }
        EXPECT_EQ(differing, 0u);
    }
}
