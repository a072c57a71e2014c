#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/shader.h"
#include "render/pixel_survey.h"

namespace {

// The eye at scene (0, 0, 5) looking along -z with y up (navigation (0, -5, 0) looking along +y), 70
// degrees across a 40 x 30 image: a scene point (x, y, z) shows at the image point
// (20 + 20 (x / (5 - z)) / tan 35, 15 + 20 (y / (5 - z)) / tan 35).
constexpr int kCols = 40;
constexpr int kRows = 30;

frameSettings frontCamera() {
    frameSettings s;
    s.windowWidth = kCols;
    s.windowHeight = kRows;
    s.fullResolution = true;
    s.position = {0, -5, 0};
    s.back = {0, -1, 0};
    s.up = {0, 0, 1};
    return s;
}

double pixelsPerUnitAt(double z) {
    return 20 / std::tan(35 * 3.14159265358979323846 / 180) / (5 - z);
}

// A rectangle x0..x1, y0..y1 in the plane z as two triangles, its front towards +z (the eye) or away.
struct rectangle {
    double x0, y0, x1, y1, z;
};

void addRectangle(bodyList& list, const rectangle& r, bool facingEye, bool light, bool twoSided = false) {
    auto shade = std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
    const vec3 a = {r.x0, r.y0, r.z}, b = {r.x1, r.y0, r.z}, c = {r.x1, r.y1, r.z}, d = {r.x0, r.y1, r.z};
    const vec3 corners[2][3] = {{a, b, c}, {a, c, d}};
    for (const auto& t : corners) {
        auto p = facingEye ? std::make_unique<polygon>(twoSided, shade, t[0], t[1], t[2])
                           : std::make_unique<polygon>(twoSided, shade, t[0], t[2], t[1]);
        if (light) {
            list.appendLight(std::move(p));
        } else {
            list.appendBody(std::move(p));
        }
    }
}

// Where the image point lies against the rectangle's projection: 1 inside, -1 outside, 0 within the
// margin of its outline (left out of the comparisons).
int sideOf(const rectangle& r, double x, double y) {
    constexpr double kMargin = 1e-3; // in pixels
    const double k = pixelsPerUnitAt(r.z);
    const double left = 20 + k * r.x0, right = 20 + k * r.x1, bottom = 15 + k * r.y0, top = 15 + k * r.y1;
    const double inside = std::min(std::min(x - left, right - x), std::min(y - bottom, top - y));
    return inside > kMargin ? 1 : inside < -kMargin ? -1 : 0;
}

const rectangle kWall = {-1, -1, 1.5, 0.8, 0};

struct sightCase {
    const char* name;
    bool facingEye;
    bool light;
    bool twoSided;
    pixelSubject inside; // what the pixels inside the wall's outline show
    passedBack back;     // and what they pass on the way
};

TEST(pixelSurvey, subjectsOfOneWallAgainstItsProjection) {
    const sightCase cases[] = {
        {"front", true, false, false, pixelSubject::front, passedBack::none},
        {"back of an open face", false, false, false, pixelSubject::nothing, passedBack::open},
        {"back of a two-sided face", false, false, true, pixelSubject::front, passedBack::none},
        {"a light's front", true, true, false, pixelSubject::light, passedBack::none},
        {"a light's back is neither drawn nor passed", false, true, false, pixelSubject::nothing,
         passedBack::none},
    };
    for (const sightCase& c : cases) {
        SCOPED_TRACE(c.name);
        bodyList list;
        addRectangle(list, kWall, c.facingEye, c.light, c.twoSided);
        list.computeTotals();
        int compared = 0;
        for (int i = 0; i < kRows; ++i) {
            for (int j = 0; j < kCols; ++j) {
                const int side = sideOf(kWall, j + 0.5, i + 0.5);
                if (side == 0) {
                    continue;
                }
                ++compared;
                const pixelSight sight = sightAt(list, frontCamera(), kCols, kRows, j + 0.5, i + 0.5);
                EXPECT_EQ(sight.subject, side > 0 ? c.inside : pixelSubject::nothing)
                    << "pixel " << j << ", " << i;
                EXPECT_EQ(sight.back, side > 0 ? c.back : passedBack::none) << "pixel " << j << ", " << i;
            }
        }
        EXPECT_EQ(compared, kCols * kRows);
    }
}

TEST(pixelSurvey, theNearestDrawnFaceWinsAndTheNearPlaneClips) {
    bodyList list;
    addRectangle(list, {-6, -6, 6, 6, -1}, true, true); // a light behind the walls
    // A light closer than the near plane: clipped away, as views clip it.
    addRectangle(list, {-0.001, -0.001, 0.001, 0.001, 5 - 0.5 * kDefaultNearDistance}, true, true);
    addRectangle(list, kWall, true, false);
    addRectangle(list, {-0.5, -0.5, 0.5, 0.5, 1}, false, false); // its back before the wall, not drawn
    list.computeTotals();
    const auto at = [&](double x, double y) { return sightAt(list, frontCamera(), kCols, kRows, x, y); };
    EXPECT_EQ(at(20.5, 15.5).subject, pixelSubject::front);
    EXPECT_EQ(at(20.5, 15.5).back, passedBack::open);
    EXPECT_EQ(at(1.5, 1.5).subject, pixelSubject::light);
    EXPECT_EQ(at(1.5, 1.5).back, passedBack::none);
    // Inside the wall's outline but outside the undrawn square's (5.7 pixels per unit at z = 0, 7.1 at 1).
    EXPECT_EQ(at(20 + 0.8 * 5.71, 15.5).subject, pixelSubject::front);
    EXPECT_EQ(at(20 + 0.8 * 5.71, 15.5).back, passedBack::none);
}

TEST(pixelSurvey, insideAClosedBoxShowsItsBacks) {
    bodyList list;
    addRectangle(list, {-10, -10, 10, 10, 10}, false,
                 true); // a light above, its front down; lights come first
    auto shade = std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
    // A cube of side 4 around the eye, every face's front outwards.
    const vec3 c = {0, 0, 5};
    const vec3 p[8] = {{c.x - 2, c.y - 2, c.z - 2}, {c.x + 2, c.y - 2, c.z - 2}, {c.x + 2, c.y + 2, c.z - 2},
                       {c.x - 2, c.y + 2, c.z - 2}, {c.x - 2, c.y - 2, c.z + 2}, {c.x + 2, c.y - 2, c.z + 2},
                       {c.x + 2, c.y + 2, c.z + 2}, {c.x - 2, c.y + 2, c.z + 2}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    for (const auto& q : quads) {
        list.appendBody(std::make_unique<polygon>(false, shade, p[q[0]], p[q[1]], p[q[2]]));
        list.appendBody(std::make_unique<polygon>(false, shade, p[q[0]], p[q[2]], p[q[3]]));
    }
    list.computeTotals();
    const pixelSurvey survey = surveyPixels(list, frontCamera(), kCols, kRows, 100);
    ASSERT_FALSE(survey.pixels.empty());
    EXPECT_LE(survey.pixels.size(), 130u);
    EXPECT_EQ(survey.count(passedBack::closed), static_cast<int>(survey.pixels.size()));
    EXPECT_EQ(survey.count(pixelSubject::nothing), static_cast<int>(survey.pixels.size()));
}

TEST(pixelSurvey, surveySpreadsItsSamples) {
    bodyList list;
    addRectangle(list, kWall, false, false);
    list.computeTotals();
    const pixelSurvey survey = surveyPixels(list, frontCamera(), kCols, kRows, 48);
    // A step of 5 pixels: 8 columns by 6 rows, at the middle of each 5 x 5 cell.
    ASSERT_EQ(survey.pixels.size(), 48u);
    EXPECT_EQ(survey.pixels.front(), 2 * kCols + 2);
    EXPECT_EQ(survey.pixels.back(), 27 * kCols + 37);
    for (size_t k = 0; k < survey.pixels.size(); ++k) {
        const int j = survey.pixels[k] % kCols;
        const int i = survey.pixels[k] / kCols;
        const int side = sideOf(kWall, j + 0.5, i + 0.5);
        if (side != 0) {
            EXPECT_EQ(survey.sights[k].back, side > 0 ? passedBack::open : passedBack::none);
        }
    }
}

// A pixel is diffuse when its whole square lies inside the wall's outline and outside the light's.
TEST(pixelSurvey, diffuseMaskKeepsPixelsWhollyOnOrdinaryFronts) {
    const rectangle light = {0.1, 0.1, 0.6, 0.45, 1};
    bodyList list;
    addRectangle(list, light, true, true);
    addRectangle(list, kWall, true, false);
    list.computeTotals();
    const std::vector<std::uint8_t> mask = diffusePixelMask(list, frontCamera(), kCols, kRows);
    ASSERT_EQ(mask.size(), static_cast<size_t>(kCols * kRows));
    int diffuse = 0;
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kCols; ++j) {
            int wall = 1;
            int lightSide = -1;
            for (const auto& [x, y] : {std::pair{j, i}, {j + 1, i}, {j, i + 1}, {j + 1, i + 1}}) {
                wall = std::min(wall, sideOf(kWall, x, y));
                lightSide = std::max(lightSide, sideOf(light, x, y));
            }
            if (wall == 0 || lightSide == 0) {
                continue; // a corner on an outline
            }
            // The light is smaller than a pixel nowhere, so a square that meets it has a corner in it.
            const bool expected = wall > 0 && lightSide < 0;
            EXPECT_EQ(mask[static_cast<size_t>(i) * kCols + j], expected ? 1 : 0)
                << "pixel " << j << ", " << i;
            diffuse += expected;
        }
    }
    EXPECT_GT(diffuse, 40);
}

} // namespace
