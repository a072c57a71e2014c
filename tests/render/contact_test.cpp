#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "shading/light_query.h"
#include "tests/support/command_line.h"
#include "view/ray_camera.h"

// Bodies that touch: a box standing on a floor must hide the floor where it stands in front of it and
// shadow the floor right next to its base, in any unit of length; and the built-in scene scaled to another
// unit renders as the unscaled one.

namespace {

// Half the side of the box: 165 mm in metres.
constexpr double kHalfSide = 0.0825;
// A pixel's colour may differ from the unscaled image by this many levels.
constexpr double kScaleLevels = 0.05;

std::shared_ptr<shader> flat(float r, float g, float b) {
    return std::make_shared<flatColorShader>(fcolor{r, g, b, 1});
}

void quad(bodyList& list, const std::shared_ptr<shader>& s, const vec3& a, const vec3& b, const vec3& c,
          const vec3& d) {
    list.appendBody(std::make_unique<polygon>(false, s, a, b, c));
    list.appendBody(std::make_unique<polygon>(false, s, a, c, d));
}

// A floor in y = 0 split along the diagonal through the box's centre, a closed box standing on it and a
// light triangle above, facing down; every length times k.
std::unique_ptr<bodyList> boxOnFloor(double k, const std::shared_ptr<shader>& floor,
                                     const std::shared_ptr<shader>& box) {
    auto list = std::make_unique<bodyList>();
    list->appendLight(std::make_unique<polygon>(false, flat(20, 20, 20), vec3{0.4 * k, k, -0.1 * k},
                                                vec3{0.6 * k, k, -0.1 * k}, vec3{0.6 * k, k, 0.1 * k}));
    const double f = 2 * k;
    quad(*list, floor, {-f, 0, f}, {f, 0, f}, {f, 0, -f}, {-f, 0, -f});
    const double h = kHalfSide * k;
    const double top = 2 * h;
    quad(*list, box, {-h, top, h}, {h, top, h}, {h, top, -h}, {-h, top, -h});
    quad(*list, box, {-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h});
    quad(*list, box, {h, 0, h}, {h, 0, -h}, {h, top, -h}, {h, top, h});
    quad(*list, box, {-h, 0, -h}, {-h, 0, h}, {-h, top, h}, {-h, top, -h});
    quad(*list, box, {-h, 0, h}, {h, 0, h}, {h, top, h}, {-h, top, h});
    quad(*list, box, {h, 0, -h}, {-h, 0, -h}, {-h, top, -h}, {h, top, -h});
    list->nearDistance = kDefaultNearDistance * k;
    list->computeTotals();
    return list;
}

std::string scaledPoint(double x, double y, double z, double k) {
    return std::to_string(x * k) + "," + std::to_string(y * k) + "," + std::to_string(z * k);
}

frameSettings settingsOf(const std::vector<std::string>& options) {
    return commandFor(options).settings;
}

// Whether the ray from the eye through the scene point p meets the box's faces before p: an independent
// ray cast (slab test) against the axis-aligned box.
bool boxHidesFloorPoint(const vec3& eye, const vec3& p, double h) {
    double enter = 0;
    double leave = 1;
    const double o[3] = {eye.x, eye.y, eye.z};
    const double d[3] = {p.x - eye.x, p.y - eye.y, p.z - eye.z};
    const double low[3] = {-h, 0, -h};
    const double high[3] = {h, 2 * h, h};
    for (int a = 0; a < 3; ++a) {
        const double t0 = (low[a] - o[a]) / d[a];
        const double t1 = (high[a] - o[a]) / d[a];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    return enter < leave && enter < 0.999;
}

} // namespace

TEST(touchingBodies, BoxOnTheFloorHidesTheFloorBehindIt) {
    // Flat colours: a pixel shows red floor, green box or a mix; pixels whose whole window sees the box by
    // an independent ray cast must be pure green. Before the mend, the faces touching the floor lost
    // whole pixels to it wherever the depths at their common corner decided by rounding.
    for (const double k : {1e-3, 1.0, 1e3}) {
        SCOPED_TRACE(k);
        const auto list = boxOnFloor(k, flat(1, 0, 0), flat(0, 1, 0));
        // Navigation coordinates: (x, y, z) is the scene's (x, z, -y).
        const frameSettings settings =
            settingsOf({"--size", "256x192", "--divisor", "1", "--eye", scaledPoint(-0.25, -0.3, 0.35, k),
                        "--target", scaledPoint(0, 0, 0.03, k)});
        const renderedImage image = renderImage(*list, settings);
        const rayCamera camera = frameCamera(settings, image.cols, image.rows);
        int boxPixels = 0;
        for (int i = 0; i < image.rows; ++i) {
            for (int j = 0; j < image.cols; ++j) {
                bool allBox = true;
                for (const double dx : {0.0, 1.0}) {
                    for (const double dy : {0.0, 1.0}) {
                        // Where the corner's ray meets the floor's plane (or far beyond, looking up).
                        const vec3 q = camera.imagePoint({j + dx, i + dy});
                        const vec3 d = q - camera.eye;
                        const double t = d.y < 0 ? -camera.eye.y / d.y : 1e6;
                        allBox = allBox && boxHidesFloorPoint(camera.eye, camera.eye + d * t, kHalfSide * k);
                    }
                }
                if (!allBox) {
                    continue;
                }
                ++boxPixels;
                const fcolor& c = image.colors[static_cast<size_t>(i) * image.cols + j];
                ASSERT_LT(std::fabs(c.r), 1e-6) << "pixel " << j << ", " << i;
                ASSERT_LT(std::fabs(c.g - 1), 1e-6) << "pixel " << j << ", " << i;
            }
        }
        EXPECT_GT(boxPixels, 1000);
    }
}

TEST(touchingBodies, FloorNextToTheBoxIsInItsShadow) {
    // Points on the floor just outside the box's face away from the light: every ray to the light passes
    // through the box, so no light arrives. Before the mend, the light view's near plane clipped the
    // face away for points within about 6 mm and they were lit in full.
    const auto white = std::make_shared<lambertianShader>(flat(1, 1, 1));
    for (const double k : {1e-3, 1.0, 1e3}) {
        const auto list = boxOnFloor(k, white, white);
        for (const double d : {5e-3, 1e-3, 1e-4, 1e-5, 1e-6}) {
            for (const double z : {0.0, 0.05, -0.08}) {
                SCOPED_TRACE(::testing::Message() << "scale " << k << ", distance " << d << ", z " << z);
                const vec3 p = {(-kHalfSide - d) * k, 0, z * k};
                EXPECT_EQ(incomingLight(*list, p, {0, 1, 0}, 0).r, 0);
            }
        }
        // Far enough out, the light is seen: the test's points are in shadow only because of the box.
        EXPECT_GT(incomingLight(*list, {-0.5 * k, 0, 0}, {0, 1, 0}, 0).r, 0.001);
    }
}

TEST(touchingBodies, ScaledBuiltInSceneRendersAsTheUnscaledOne) {
    const bodyList& unit = sceneBodyList();
    const renderedImage reference = renderImage(
        unit, settingsOf({"--size", "128x96", "--divisor", "1", "--eye", "0,-3,1.7", "--target", "0,0,0.5"}));
    // Before the near distance followed the unit and the camera's look-at point was computed in double
    // precision, 1e3 was 43 levels off.
    for (const double k : {1e-3, 1e-1, 10.0, 1e3}) {
        SCOPED_TRACE(k);
        bodyList list;
        for (int i = 0; i < unit.bodies.count; ++i) {
            const auto* b = dynamic_cast<const polyBody*>(unit.bodies[i]);
            ASSERT_NE(b, nullptr);
            const vec3 p0 = b->points[0] * k;
            const vec3 p1 = b->points[1] * k;
            const vec3 p2 = b->points[2] * k;
            auto scaled = std::make_unique<polygon>(b->twoSided, b->surfaceShader, p0, p1, p2);
            if (i < unit.lightCount) {
                list.appendLight(std::move(scaled));
            } else {
                list.appendBody(std::move(scaled));
            }
        }
        list.nearDistance = unit.nearDistance * k;
        list.computeTotals();
        const renderedImage image = renderImage(
            list, settingsOf({"--size", "128x96", "--divisor", "1", "--eye", scaledPoint(0, -3, 1.7, k),
                              "--target", scaledPoint(0, 0, 0.5, k)}));
        ASSERT_EQ(image.colors.size(), reference.colors.size());
        double worst = 0;
        for (size_t i = 0; i < image.colors.size(); ++i) {
            const fcolor& a = image.colors[i];
            const fcolor& b = reference.colors[i];
            worst = std::max({worst, static_cast<double>(std::fabs(a.r - b.r)),
                              static_cast<double>(std::fabs(a.g - b.g)),
                              static_cast<double>(std::fabs(a.b - b.b))});
        }
        EXPECT_LT(worst * 255.9, kScaleLevels);
    }
}
