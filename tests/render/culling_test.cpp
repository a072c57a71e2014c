#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/hull_weigher.h"
#include "render/culling.h"
#include "render/render_frame.h"
#include "tests/support/command_line.h"
#include "view/view.h"

// Tile culling must be conservative: a body it leaves out of a tile must give no triangle to any pixel
// window of the tile, whatever the camera (near-plane crossings included).

namespace {

struct frameView {
    rayCamera camera;
    vec3 direction;
};

// Whether a pixel view of the window [x0, x0 + side]^2 over the one body makes any triangle.
bool bodyReachesPixel(const bodyList& list, const frameView& frame, const body* b, bool light, double x0,
                      double y0, int side) {
    const area_hullWeigher weigher;
    viewer::view view(frame.camera, frame.direction, list, weigher, {1});
    const double x1 = x0 + side;
    const double y1 = y0 + side;
    view.addEdge({x1, y1}, {x0, y1});
    view.addEdge({x0, y1}, {x0, y0});
    view.addEdge({x0, y0}, {x1, y0});
    view.addEdge({x1, y0}, {x1, y1});
    const body* one[1] = {b};
    view.run(one, light ? 1 : 0, one, light ? 0 : 1);
    const bool reached = !view.visible.triangles.empty();
    view.clear();
    return reached;
}

} // namespace

TEST(tileCulling, LeavesOutOnlyBodiesThatReachNoPixelOfTheTile) {
    const bodyList& list = sceneBodyList();
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> unit(0, 1);
    int cameras = 0;
    long culled = 0;
    long kept = 0;
    for (int c = 0; c < 30; ++c) {
        vec3 eye;
        vec3 target = {-1 + 2.5 * unit(random), -1.5 + 2.5 * unit(random), -1 + 2 * unit(random)};
        if (c >= 24) {
            // Just off a pyramid face, looking along it: the face crosses the near plane.
            const auto* face = dynamic_cast<const polygon*>(list.bodies[list.lightCount + c - 24]);
            ASSERT_NE(face, nullptr);
            const vec3 centre = (face->points[0] + face->points[1] + face->points[2]) * (1.0 / 3);
            const vec3 at = centre + 0.004 * face->normal;
            const vec3 along = face->points[0] - centre;
            // Navigation coordinates: the scene's (x, y, z) is (x, -z, y) there.
            eye = {at.x, -at.z, at.y};
            target = {at.x + along.x, -(at.z + along.z), at.y + along.y};
        } else if (c % 3 == 0) {
            // Close to the bodies, often within the near-plane distance of one.
            eye = {-1 + 2.5 * unit(random), -2 + 3 * unit(random), -0.95 + 2.2 * unit(random)};
        } else {
            eye = {-4 + 8 * unit(random), -7 + 10 * unit(random), -0.9 + 6 * unit(random)};
        }
        const float fovs[] = {70, 20, 150, 1};
        const float fov = fovs[c % 4];
        const int side = (c % 2 == 0) ? 1 : 5;
        const int width = 40;
        const int height = 30;
        SCOPED_TRACE("camera " + std::to_string(c));
        const frameSettings settings = settingsFor(eye, target, fov, width, height);
        const frameView frame = {frameCamera(settings, width, height), frameDirection(settings)};
        const viewer::tileCulling culling(list, frame.camera, frame.direction);
        ++cameras;
        for (int i0 = 0; i0 < height; i0 += kTileSide) {
            for (int j0 = 0; j0 < width; j0 += kTileSide) {
                const int j1 = std::min(j0 + kTileSide, width);
                const int i1 = std::min(i0 + kTileSide, height);
                std::vector<int> lights;
                std::vector<int> others;
                culling.select(j0, i0, j1 - 1 + side, i1 - 1 + side, lights, others);
                for (int k = 0; k < list.drawCount; ++k) {
                    const body* b = list.bodies[k];
                    const bool light = k < list.lightCount;
                    const std::vector<int>& chosen = light ? lights : others;
                    if (std::find(chosen.begin(), chosen.end(), k) != chosen.end()) {
                        ++kept;
                        continue;
                    }
                    ++culled;
                    for (int i = i0; i < i1; ++i) {
                        for (int j = j0; j < j1; ++j) {
                            ASSERT_FALSE(bodyReachesPixel(list, frame, b, light, j, i, side))
                                << "body " << k << " left out of tile (" << j0 << ", " << i0
                                << ") reaches pixel (" << j << ", " << i << ")";
                        }
                    }
                }
                // The bodies kept stay in list order.
                for (size_t k = 1; k < others.size(); ++k) {
                    EXPECT_LT(others[k - 1], others[k]);
                }
            }
        }
    }
    EXPECT_EQ(cameras, 30);
    RecordProperty("culled", static_cast<int>(culled));
    RecordProperty("kept", static_cast<int>(kept));
    // The test means something only when culling leaves out a good share of the bodies.
    EXPECT_GT(culled, kept / 4);
}
