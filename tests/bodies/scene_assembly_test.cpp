// The light rig against the built-in scene, whose lamp and sky it copies.

#include "bodies/scene_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/framing.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_bounds.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "tests/support/small_frames.h"
#include "tests/support/temp_folder.h"

namespace {

// A few roundings of numbers below 100 (the rig's corners, the built-in bounds' middle).
constexpr double kPlaceTolerance = 1e-12;

// The built-in scene with the rig's lights instead of its own may differ by one level in a packed byte.
constexpr int kLevelTolerance = 1;

// Reads only the body's first triangle, through its index triple into the points, so the corners
// come out in winding order and can be compared one by one. The cast is to a reference: a body of
// another type throws std::bad_cast and fails the test.
void corners(const body& b, vec3 (&p)[3]) {
    const auto& poly = dynamic_cast<const polyBody&>(b);
    const indexTriple& t = poly.triangles[0];
    p[0] = poly.points[t.i0];
    p[1] = poly.points[t.i1];
    p[2] = poly.points[t.i2];
}

void expectNear(const vec3& a, const vec3& b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(lightRig, StandsOverTheBuiltinBodiesAsTheBuiltinLightsDo) {
    const std::unique_ptr<bodyList> builtin = buildScene();
    vec3 low;
    vec3 high;
    // The range begins behind the lights at the front of the list, so low and high enclose the lit
    // bodies alone. Counting the lamp and sky would raise the top and put the rig elsewhere.
    ASSERT_TRUE(sceneBounds(*builtin, builtin->lightCount, builtin->drawCount, low, high));
    expectNear(kBuiltinTopCentre, {0.5 * (low.x + high.x), high.y, 0.5 * (low.z + high.z)}, kPlaceTolerance);
    // Compared exactly, unlike the centre above, whose halved sums may round.
    EXPECT_EQ(std::max({high.x - low.x, high.y - low.y, high.z - low.z}), kBuiltinSceneSize);

    const std::vector<std::unique_ptr<body>> rig = lightRig(low, high);
    ASSERT_EQ(rig.size(), 2u);
    ASSERT_EQ(builtin->lightCount, 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        vec3 a[3];
        vec3 b[3];
        corners(*rig[k], a);
        corners(*builtin->bodies[k], b);
        for (int c = 0; c < 3; ++c) {
            // Corner c is held against corner c, so a triangle in the right place but started at
            // another corner, or wound the other way, fails too.
            expectNear(a[c], b[c], kPlaceTolerance);
        }
        const auto& flat = dynamic_cast<const flatColorShader&>(*rig[k]->surfaceShader);
        EXPECT_EQ(flat.color, dynamic_cast<const flatColorShader&>(*builtin->bodies[k]->surfaceShader).color);
        EXPECT_FALSE(rig[k]->twoSided);
    }
}

// Bounds moved and scaled move and scale the rig alike; it stays above them, facing down.
TEST(lightRig, FollowsTheBounds) {
    // Bounds of 4 by 1 by 2, off the origin on x and z; their rig is the reference the cases below
    // scale and shift.
    const vec3 low = {-1, 0, -2};
    const vec3 high = {3, 1, 0};
    const std::vector<std::unique_ptr<body>> unit = lightRig(low, high);
    struct testCase {
        double scale;
        vec3 shift;
    };
    const testCase cases[] = {{1, {0, 0, 0}}, {1000, {5, -7, 9}}, {0.001, {-0.5, 0.25, 0}}, {4, {1e5, 0, 0}}};
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.scale);
        const vec3 l = c.scale * low + c.shift;
        const vec3 h = c.scale * high + c.shift;
        const std::vector<std::unique_ptr<body>> rig = lightRig(l, h);
        ASSERT_EQ(rig.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            vec3 a[3];
            vec3 b[3];
            corners(*rig[k], a);
            corners(*unit[k], b);
            for (int j = 0; j < 3; ++j) {
                // The tolerance grows with the scale and has room for the largest shift: near 1e5
                // a double's last digit is about 1.5e-11, and the factor makes the bound about
                // 1e-7.
                expectNear(a[j], c.scale * b[j] + c.shift, kPlaceTolerance * (c.scale + 1e5));
                EXPECT_GT(a[j].y, h.y);
            }
            // The winding is what makes a triangle face down, so the sign of the cross product's y
            // is checked besides the height.
            EXPECT_LT(cross(a[1] - a[0], a[2] - a[0]).y, 0);
        }
    }
}

// The built-in scene's file without its lamp and sky, lit by the rig, renders the built-in image.
TEST(lightRig, LightsTheBuiltinBodiesAsTheBuiltinScene) {
    tempFolder folder;
    std::ifstream given(std::string(PENUMBRA_SCENES) + "/builtin.obj");
    std::stringstream kept;
    std::string line;
    std::string material;
    while (std::getline(given, line)) {
        if (line.rfind("usemtl ", 0) == 0) {
            material = line.substr(7);
        }
        // Only the faces go. The vertex lines stay, because dropping one would shift the number of
        // each later vertex and bend the remaining faces. The material name is kept from line to
        // line, since a usemtl holds until the next one.
        if (line.rfind("f ", 0) == 0 && (material == "lamp" || material == "sky")) {
            continue;
        }
        kept << line << "\n";
    }
    folder.write("unlit.obj", kept.str());
    std::ifstream mtl(std::string(PENUMBRA_SCENES) + "/builtin.mtl");
    folder.write("builtin.mtl", std::string(std::istreambuf_iterator<char>(mtl), {}));

    std::string error;
    // This refusal proves that the filter left no light behind, so the light in the image below
    // can only be the rig's.
    EXPECT_FALSE(loadSceneFile(folder.file("unlit.obj"), error));
    EXPECT_NE(error.find("no light"), std::string::npos) << error;
    sceneOptions options;
    options.lightRig = true;
    const std::unique_ptr<bodyList> lit = loadSceneFile(folder.file("unlit.obj"), options, error);
    ASSERT_TRUE(lit) << error;
    ASSERT_EQ(lit->lightCount, 2);
    // The rig's two triangles stand in for the two left out, so the counts agree.
    ASSERT_EQ(lit->drawCount, sceneBodyList().drawCount);

    const frameSettings s = smallFrame(96, 72);
    const renderedImage a = renderImage(*lit, s);
    const renderedImage b = renderImage(sceneBodyList(), s);
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    EXPECT_LE(worstLevelDifference(a, b), kLevelTolerance);
}

} // namespace
