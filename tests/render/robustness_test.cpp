#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "bodies/shader.h"
#include "view/ray_camera.h"
#include "view/view.h"

// Degenerate and tiny geometry seen through one window: a triangle far below a pixel's size, a mote
// left by near clipping, a triangle seen exactly edge-on. Each must show (or hide) what it covers, not
// the whole window.

namespace {

// Coverage may be off by this fraction of the window's area (the sums are in single precision).
constexpr double kAreaTolerance = 1e-6;

struct worldTriangle {
    vec3 p[3];
    bool twoSided = false;
    bool light = false;
};

// The visible area in the window [0, side]^2 of a camera at (0, 0, 5) looking at the origin over an image
// of side x side pixels, every body flat white.
double visibleArea(const std::vector<worldTriangle>& scene, int side) {
    rayCamera camera;
    camera.lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    camera.setImage(side, side, 70);
    bodyList list;
    const auto white = std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
    for (const worldTriangle& t : scene) {
        auto b = std::make_unique<polygon>(t.twoSided, white, t.p[0], t.p[1], t.p[2]);
        if (t.light) {
            list.appendLight(std::move(b));
        } else {
            list.appendBody(std::move(b));
        }
    }
    list.computeTotals();
    const area_hullWeigher weigher;
    viewer::view v(camera, {0, 0, -1}, list, weigher, {1});
    const double s = side;
    v.addEdge({s, s}, {0, s});
    v.addEdge({0, s}, {0, 0});
    v.addEdge({0, 0}, {s, 0});
    v.addEdge({s, 0}, {s, s});
    v.run();
    const double red = v.gather().r;
    v.clear();
    return red;
}

} // namespace

TEST(degenerateGeometry, CoversOnlyWhatItCovers) {
    struct degenerateCase {
        const char* name;
        std::vector<worldTriangle> scene;
        int side;
        double expected;
    };
    // The near plane lies at z = 4.99; the image plane through the origin is 2 tan 35 degrees wide per pixel.
    const double nearZ = 5 - 0.01;
    const double pixel = 2 * std::tan(35 * M_PI / 180);
    const worldTriangle light = {{{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, false, true};
    const double lightArea = 8 / (pixel * pixel);
    const std::vector<degenerateCase> cases = {
        {"a triangle of 1e-12 units inside the pixel", {{{{0, 0, 0}, {1e-12, 0, 0}, {0, 1e-12, 0}}}}, 1, 0},
        {"a mote in front of the near plane, the rest behind the eye",
         {{{{0, 0, nearZ - 1e-13}, {1, 0, 6}, {0, 1, 6}}, true}},
         1,
         0},
        {"the light alone", {light}, 5, lightArea},
        {"a light behind a triangle with a corner at the eye",
         {light,
          {{{0, 0, 5},
            {0.077393210430156678, 0.24752833119844464, -0.4708415322091743},
            {1.017030788926641, 1.2315700140664183, -0.25923803434226494}},
           true}},
         5,
         lightArea},
    };
    for (const degenerateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(visibleArea(c.scene, c.side), c.expected, kAreaTolerance * c.side * c.side);
    }
}
