/*
 * Renders small images of the built-in scene in two ways and compares them pixel by pixel. For
 * each camera the bodies are prepared once, and all pixels of that frame share the result. Two
 * views then go through the same steps at each pixel: reset, add the window's edges, run, gather,
 * clear. One runs from the body list, the other from the prepared bodies and two index lists,
 * lights and the rest.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/hull_weigher.h"
#include "render/render_frame.h"
#include "tests/support/command_line.h"
#include "tests/support/random_cases.h"
#include "view/prepared.h"
#include "view/view.h"

// A pixel view run over its frame's prepared bodies must hold the same visible set, bit for bit, as one
// run over the bodies themselves, and gather the same colour: also where triangles cross the near plane.

namespace {

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits agree.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Adds the edges counter-clockwise as top, left, bottom, right. An edge's position decides its
// outcode bit, so both views need the same order for their outcodes to be comparable. For x0 = 3,
// y0 = 2, side = 5 the window is [3, 8] x [2, 7].
void addWindow(viewer::view& v, double x0, double y0, int side) {
    const double x1 = x0 + side;
    const double y1 = y0 + side;
    v.addEdge({x1, y1}, {x0, y1});
    v.addEdge({x0, y1}, {x0, y0});
    v.addEdge({x0, y0}, {x1, y0});
    v.addEdge({x1, y0}, {x1, y1});
}

// Compares the visible sets of two views triangle by triangle.
void expectSameVisibleSet(const viewer::view& a, const viewer::view& b) {
    // The counts must agree before the loop indexes both lists. Triangles are paired by position,
    // so the order in which they were stored has to match as well.
    ASSERT_EQ(a.visible.triangles.count, b.visible.triangles.count);
    for (int i = 0; i < a.visible.triangles.count; ++i) {
        const tri2d::triangle& s = *a.visible.triangles[i];
        const tri2d::triangle& t = *b.visible.triangles[i];
        ASSERT_EQ(s.body, t.body) << "triangle " << i;
        EXPECT_EQ(s.outcodeAnd, t.outcodeAnd);
        EXPECT_EQ(s.outcodeOr, t.outcodeOr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(sameBits(s.v[k]->x, t.v[k]->x) && sameBits(s.v[k]->y, t.v[k]->y) &&
                        sameBits(s.v[k]->z, t.v[k]->z))
                << "triangle " << i << " corner " << k;
            EXPECT_EQ(s.v[k]->outcode, t.v[k]->outcode);
            EXPECT_TRUE(sameBits(s.edges[k].a, t.edges[k].a) && sameBits(s.edges[k].b, t.edges[k].b) &&
                        sameBits(s.edges[k].c, t.edges[k].c));
        }
        EXPECT_TRUE(sameBits(s.plane.a, t.plane.a) && sameBits(s.plane.b, t.plane.b) &&
                    sameBits(s.plane.c, t.plane.c) && sameBits(s.plane.d, t.plane.d));
    }
}

} // namespace

TEST(preparedBodies, PixelViewsSeeTheSameTrianglesAsFromTheBodies) {
    const bodyList& list = sceneBodyList();
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<int> lights;
    std::vector<int> others;
    // The lights are the first lightCount bodies of the list, so the index alone tells the two
    // groups apart.
    for (int i = 0; i < list.drawCount; ++i) {
        (i < list.lightCount ? lights : others).push_back(i);
    }
    const area_hullWeigher weigher;
    int nearClipped = 0;
    for (int c = 0; c < randomCases(16); ++c) {
        vec3 eye = {-4 + 8 * unit(random), -7 + 10 * unit(random), -0.9 + 6 * unit(random)};
        vec3 target = {-1 + 2.5 * unit(random), -1.5 + 2.5 * unit(random), -1 + 2 * unit(random)};
        if (c % 2 == 0) {
            // Just off a pyramid face, looking along it: the face crosses the near plane.
            const auto* face = dynamic_cast<const polygon*>(list.bodies[list.lightCount + (c / 2) % 8]);
            ASSERT_NE(face, nullptr);
            const vec3 centre = (face->points[0] + face->points[1] + face->points[2]) * (1.0 / 3);
            const vec3 at = centre + 0.004 * face->normal;
            // Points from the face's centre to one of its corners, so the view direction lies in
            // the face's plane and the eye stays 0.004 off it.
            const vec3 along = face->points[c % 3] - centre;
            eye = {at.x, -at.z, at.y}; // navigation coordinates
            // The same change of axes as for the eye: (x, y, z) becomes (x, -z, y), so (1, 2, 3)
            // becomes (1, -3, 2).
            target = {at.x + along.x, -(at.z + along.z), at.y + along.y};
        }
        const int width = 24;
        const int height = 18;
        // Cameras 0 and 1 of every four use one-pixel windows, 2 and 3 windows of five, so both
        // sizes meet even and odd cameras. The larger ones reach past the image: at j = 23 the
        // window ends at 28.
        const int side = (c % 4 < 2) ? 1 : 5;
        SCOPED_TRACE("camera " + std::to_string(c));
        const frameSettings settings = settingsFor(eye, target, c % 3 == 0 ? 120.0f : 70.0f, width, height);
        const struct {
            rayCamera camera;
            vec3 direction;
        } frame = {frameCamera(settings, width, height), frameDirection(settings)};
        const viewer::preparedBodies prepared(list, frame.camera, frame.direction);
        for (int k = 0; k < prepared.count(); ++k) {
            for (const auto& s : prepared[k].sources) {
                nearClipped += s.nearOr != 0;
            }
        }
        viewer::view plain(frame.camera, frame.direction, list, weigher, {1});
        viewer::view fast(frame.camera, frame.direction, list, weigher, {1});
        for (int i = 0; i < height; ++i) {
            for (int j = 0; j < width; ++j) {
                plain.reset(frame.camera, frame.direction, list, weigher, {1});
                fast.reset(frame.camera, frame.direction, list, weigher, {1});
                addWindow(plain, j, i, side);
                addWindow(fast, j, i, side);
                plain.run();
                fast.runPrepared(prepared, lights.data(), static_cast<int>(lights.size()), others.data(),
                                 static_cast<int>(others.size()));
                SCOPED_TRACE("pixel (" + std::to_string(j) + ", " + std::to_string(i) + ")");
                expectSameVisibleSet(plain, fast);
                // Has to come before clear, which empties the visible set that gather reads.
                const fcolor a = plain.gather();
                const fcolor b = fast.gather();
                EXPECT_TRUE(std::memcmp(&a, &b, sizeof a) == 0);
                plain.clear();
                fast.clear();
                // A failed ASSERT in expectSameVisibleSet leaves only that function, so the test
                // itself must stop here.
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
    // Without this count the test could pass with no triangle ever having crossed the near plane.
    EXPECT_GT(nearClipped, 0) << "some cameras should cut triangles at the near plane";
}
