/*
 * Builds the whole scene, then single pyramids, and checks the body lists that come out: counts,
 * normals, shader sharing and corner positions. Bodies are looked up by index, so the order in
 * which the scene adds them is pinned too. After buildScene, currentBodyList points at the
 * returned list; addTetrahedron takes no list, so its test first sets currentBodyList to a local
 * one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/shader.h"
#include "render/render_frame.h"

namespace {

// The rounded figures of the scene's table are given to about nine significant digits.
constexpr double kNineDigits = 1e-8;

// The reference form of dynamic_cast throws std::bad_cast when the body is not planar, which fails
// the test.
const planar& face(const bodyList& list, int i) {
    return dynamic_cast<const planar&>(*list.bodies[i]);
}

void expectNear(const vec3& v, const vec3& expected, double tolerance) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

} // namespace

TEST(buildScene, CountsRolesAndTheMessage) {
    testing::internal::CaptureStdout();
    const auto list = buildScene();
    // Eleven triangles of three corners each give the 33 points.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Starting frame: 33 Points, 11 triangles\n");
    EXPECT_EQ(list->bodies.count, 11);
    EXPECT_EQ(list->bodies.capacity, 16);
    // The roles overlap: with 2 lights and 11 drawn out of 11 bodies, the lights are drawn as
    // well.
    EXPECT_EQ(list->lightCount, 2);
    EXPECT_EQ(list->drawCount, 11);
    EXPECT_EQ(list->totalPoints, 33);
    EXPECT_EQ(list->totalTriangles, 11);
    EXPECT_EQ(currentBodyList, list.get());
    for (const body* b : list->bodies) {
        EXPECT_FALSE(b->twoSided);
    }
}

TEST(buildScene, NormalsFaceTheWayTheSceneNeeds) {
    const auto list = buildScene();
    // The expected normals have unit length: r5, r5, z gives 0.2 + 0.2 + 0.6 = 1.
    const double r5 = 1 / std::sqrt(5.0);
    const double z = std::sqrt(0.6);
    const struct {
        int index;
        vec3 normal;
    } cases[] = {
        {0, {0, -1, 0}},   {1, {0, -1, 0}},       {10, {0, 1, 0}}, {2, {r5, r5, z}},
        {3, {r5, r5, -z}}, {4, {-2 * r5, r5, 0}}, {5, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        expectNear(face(*list, c.index).normal, c.normal, 1e-12);
    }
}

TEST(buildScene, ShadersAreSharedExactlyAsBuilt) {
    const auto list = buildScene();
    // Raw pointers are compared, so bodies 2 to 9 must hold one shader object, not equal copies.
    const shader* pyramid = list->bodies[2]->surfaceShader.get();
    for (int i = 2; i <= 9; ++i) {
        EXPECT_EQ(list->bodies[i]->surfaceShader.get(), pyramid);
    }
    const auto* floor = dynamic_cast<const lambertianShader*>(list->bodies[10]->surfaceShader.get());
    const auto* pyramidShader = dynamic_cast<const lambertianShader*>(pyramid);
    // A pointer cast gives null for another shader type, so these assertions must come before base
    // is read.
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(pyramidShader, nullptr);
    EXPECT_NE(floor, pyramidShader);
    EXPECT_NE(floor->base.get(), pyramidShader->base.get());
    const auto* lamp = dynamic_cast<const flatColorShader*>(list->bodies[0]->surfaceShader.get());
    const auto* sky = dynamic_cast<const flatColorShader*>(list->bodies[1]->surfaceShader.get());
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(sky, nullptr);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(lamp->color, (fcolor{27.4482899f, 24.7034607f, 21.9586315f, 27.4482899f}));
    EXPECT_EQ(sky->color, (fcolor{0.2625f, 0.315f, 0.4725f, 0.525f}));
}

TEST(addTetrahedron, CornersOfBothPyramids) {
    // The corner b0 is centre + axis, as in 0.5 + 0.9 = 1.4 for "first"; the apex stands one axis
    // length from the centre, there 0.2 - (-0.7) = 0.9.
    struct pyramidCase {
        const char* name;
        vec3 centre, axis, apex, b0, b1, b2;
    };
    const pyramidCase cases[] = {
        {"unit", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {-0.5, 0, 0.866025404}, {-0.5, 0, -0.866025404}},
        {"first",
         {0.5, -0.7, 0},
         {0.9, 0, 0},
         {0.5, 0.2, 0},
         {1.4, -0.7, 0},
         {0.05, -0.7, 0.779422863},
         {0.05, -0.7, -0.779422863}},
        {"second",
         {-0.3, 0, 0.3},
         {0.27, 0, 0.9},
         {-0.214188367, 0.9353468, 0.27425651},
         {-0.03, 0, 1.2},
         {-1.21087194, 0.0775871944, 0.0827615831},
         {0.340871944, -0.0775871944, -0.382761583}},
    };
    for (const pyramidCase& c : cases) {
        SCOPED_TRACE(c.name);
        bodyList list;
        currentBodyList = &list;
        auto s = std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
        addTetrahedron(c.centre, s, c.axis);
        ASSERT_EQ(list.bodies.count, 4);
        // Faces (T, B1, B0), (T, B0, B2), (T, B2, B1), (B0, B1, B2).
        const vec3 expected[4][3] = {
            {c.apex, c.b1, c.b0}, {c.apex, c.b0, c.b2}, {c.apex, c.b2, c.b1}, {c.b0, c.b1, c.b2}};
        for (int f = 0; f < 4; ++f) {
            const planar& p = face(list, f);
            EXPECT_EQ(p.surfaceShader, s);
            for (int k = 0; k < 3; ++k) {
                expectNear(p.points[k], expected[f][k], kNineDigits);
            }
            // Every face's normal points away from the pyramid's centroid.
            const vec3 centroid = 0.25 * (c.apex + c.b0 + c.b1 + c.b2);
            // In the unit case the centroid is (0, 0.25, 0), so the base, starting at (1, 0, 0)
            // with normal (0, -1, 0), gives 0.25.
            EXPECT_GT(dot(p.points[0] - centroid, p.normal), 0);
        }
        currentBodyList = nullptr;
    }
}

TEST(sceneBodyList, BuiltOnceAndKept) {
    const bodyList& first = sceneBodyList();
    // Capture starts after the first call, so empty output means the second call did not build the
    // scene again.
    testing::internal::CaptureStdout();
    const bodyList& second = sceneBodyList();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(&first, &second);
}
