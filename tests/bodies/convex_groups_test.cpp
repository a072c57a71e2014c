#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "apps/framing.h"
#include "bodies/body.h"
#include "bodies/body_index.h"
#include "bodies/body_list.h"
#include "bodies/convex_groups.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "shading/light_query.h"
#include "tests/oracles/coverage_oracle.h"
#include "tests/oracles/light_oracle.h"
#include "tests/support/convex_solids.h"

namespace {

using convexSolids::geodesicSphere;
using convexSolids::mesh;

// The cube [-1, 1]^3, two triangles a side, counter-clockwise seen from outside.
mesh cube() {
    mesh faces;
    for (int axis = 0; axis < 3; ++axis) {
        for (double side : {-1.0, 1.0}) {
            // Corners of the side in the two other coordinates, counter-clockwise about the outward axis.
            const auto at = [&](double u, double v) {
                vec3 p;
                double* c[3] = {&p.x, &p.y, &p.z};
                *c[axis] = side;
                *c[(axis + 1) % 3] = u;
                *c[(axis + 2) % 3] = side > 0 ? v : -v;
                return p;
            };
            faces.push_back({at(-1, -1), at(1, -1), at(1, 1)});
            faces.push_back({at(-1, -1), at(1, 1), at(-1, 1)});
        }
    }
    return faces;
}

std::unique_ptr<bodyList> listOf(const mesh& occluders, bool withFloor) {
    auto list = std::make_unique<bodyList>();
    const auto lamp = std::make_shared<flatColorShader>(fcolor{10, 10, 10, 10});
    list->appendLight(std::make_unique<polygon>(false, lamp, vec3{-3, 6, -3}, vec3{3, 6, -3}, vec3{0, 6, 4}));
    const auto white =
        std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));
    if (withFloor) {
        list->appendBody(
            std::make_unique<polygon>(false, white, vec3{-20, -1, 20}, vec3{20, -1, 20}, vec3{0, -1, -20}));
    }
    for (const auto& f : occluders) {
        list->appendBody(std::make_unique<polygon>(false, white, f[0], f[1], f[2]));
    }
    list->computeTotals();
    return list;
}

TEST(convexGroups, FindsClosedConvexSurfacesOnly) {
    const mesh sphere = geodesicSphere({0, 0.5, 0}, 1, 2); // 128 faces
    mesh open = sphere;
    open.pop_back();
    mesh dented = sphere;
    for (auto& f : dented) {
        for (vec3& p : f) {
            if (p == vec3{0, 1.5, 0}) {
                p = {0, 1.2, 0}; // the top corner pushed in below its neighbours' plane
            }
        }
    }
    mesh flipped = sphere;
    std::swap(flipped[5][1], flipped[5][2]);
    const mesh octahedron = geodesicSphere({0, 0, 0}, 1, 0);
    const mesh tetrahedron = {{vec3{0, 0, 0}, vec3{0, 1, 0}, vec3{1, 0, 0}},
                              {vec3{0, 0, 0}, vec3{0, 0, 1}, vec3{0, 1, 0}},
                              {vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 0, 1}},
                              {vec3{1, 0, 0}, vec3{0, 1, 0}, vec3{0, 0, 1}}};
    mesh twoSpheres = geodesicSphere({-3, 0, 0}, 1, 1);
    for (const auto& f : geodesicSphere({3, 0, 0}, 1, 1)) {
        twoSpheres.push_back(f);
    }
    struct testCase {
        const char* name;
        const mesh* faces;
        int groups;
    };
    const testCase cases[] = {{"geodesic sphere", &sphere, 1}, {"one face missing", &open, 0},
                              {"a dent", &dented, 0},          {"a face turned over", &flipped, 0},
                              {"octahedron", &octahedron, 1},  {"tetrahedron", &tetrahedron, 1},
                              {"two spheres", &twoSpheres, 2}};
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<bodyList> list = listOf(*c.faces, true);
        ASSERT_EQ(list->convex->count(), c.groups);
        int members = 0;
        for (int g = 0; g < c.groups; ++g) {
            members += static_cast<int>((*list->convex)[g].members.size());
        }
        EXPECT_EQ(members, c.groups == 0 ? 0 : static_cast<int>(c.faces->size()));
        EXPECT_EQ(list->bodies[1]->group, -1); // the floor
    }
}

// Light arriving at floor points around a convex group (lit, half shadowed, in full shadow, and seen past
// the sphere's side), against the exact light oracle, and cut by the group's outline against cut face by
// face: the same but for rounding.
TEST(convexGroups, OutlineCutGivesTheLightOfTheFaces) {
    const mesh sphere = geodesicSphere({0, 0.5, 0}, 1, 3); // 512 faces
    const std::unique_ptr<bodyList> grouped = listOf(sphere, true);
    std::unique_ptr<bodyList> faceByFace = listOf(sphere, true);
    ASSERT_EQ(grouped->convex->count(), 1);
    faceByFace->convex.reset();
    faceByFace->index.reset();

    const std::vector<coverage::worldTriangle> all = coverage::trianglesOf(*grouped);
    const std::vector<coverage::worldTriangle> occluders(all.begin() + 2, all.end());
    const vec3 up = {0, 1, 0};
    const vec3 points[] = {{0, -1, 0},    {0.4, -1, 0.3}, {1.6, -1, 0.2},
                           {-2.5, -1, 1}, {6, -1, -4},    {0.9, -1, -1.1}};
    int shadowed = 0;
    for (const vec3& p : points) {
        SCOPED_TRACE(p.x);
        const double exact =
            10 * lightOracle::visibleFormFactor(p, up, all[0], occluders, grouped->nearDistance);
        const fcolor byOutline = incomingLight(*grouped, p, up, 0);
        const fcolor byFaces = incomingLight(*faceByFace, p, up, 0);
        EXPECT_NEAR(byOutline.r, exact, 1e-6 * 10 + 1e-6 * exact);
        EXPECT_NEAR(byOutline.r, byFaces.r, 1e-6 * byFaces.r + 1e-9);
        const double open = 10 * lightOracle::visibleFormFactor(p, up, all[0], {}, grouped->nearDistance);
        shadowed += exact < 0.999 * open ? 1 : 0;
    }
    EXPECT_GE(shadowed, 3); // the cases are not all in the open
}

// Random convex solids (a geodesic sphere or a cube stretched along random axes, turned and moved: a
// linear map keeps it convex and its faces outward) seen from random tilted points under random lamps: the
// light cut by the outline against the exact light oracle.
TEST(convexGroups, RandomSolidsAgainstTheLightOracle) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    const auto in = [&](double low, double high) { return low + (high - low) * (unit(rng) + 1) / 2; };
    const mesh sphere = geodesicSphere({0, 0, 0}, 1, 2); // 128 faces
    const mesh box = cube();                             // coplanar pairs of faces
    int compared = 0;
    int shadowed = 0;
    for (int k = 0; k < 60; ++k) {
        // A rotation from a random unit quaternion, then scales along the solid's own axes.
        double q[4] = {unit(rng), unit(rng), unit(rng), unit(rng)};
        const double qn = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const vec3 scale = {in(0.3, 1.2), in(0.3, 1.2), in(0.3, 1.2)};
        const vec3 centre = {in(-1.5, 1.5), in(0.5, 2.5), in(-1.5, 1.5)};
        const mesh solid = convexSolids::placed(
            k % 3 == 0 ? box : sphere, scale,
            convexSolids::rotationRows(q[0] / qn, q[1] / qn, q[2] / qn, q[3] / qn), centre);
        const vec3 point = {in(-3, 3), -1, in(-3, 3)};
        vec3 normal = {in(-0.4, 0.4), 1, in(-0.4, 0.4)};
        normal = normal * (1 / std::sqrt(dot(normal, normal)));
        // Only solids wholly and clearly ahead of the point: no close light view, which clips nearer than
        // the oracle does.
        bool ahead = true;
        for (const auto& f : solid) {
            for (const vec3& p : f) {
                ahead = ahead && dot(p - point, normal) > 0.2;
            }
        }
        if (!ahead) {
            continue;
        }
        auto list = std::make_unique<bodyList>();
        const auto lamp = std::make_shared<flatColorShader>(fcolor{10, 10, 10, 10});
        const double h = in(4.5, 6);
        const vec3 a = {in(-4, 0), h, in(-4, 0)};
        const vec3 b = {in(0, 4), h + in(-0.3, 0.3), in(-4, 0)};
        const vec3 c = {in(-2, 2), h + in(-0.3, 0.3), in(1, 4)};
        list->appendLight(std::make_unique<polygon>(false, lamp, a, b, c)); // facing down
        const auto white =
            std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));
        for (const auto& f : solid) {
            list->appendBody(std::make_unique<polygon>(false, white, f[0], f[1], f[2]));
        }
        list->computeTotals();
        ASSERT_EQ(list->convex->count(), 1);
        const std::vector<coverage::worldTriangle> all = coverage::trianglesOf(*list);
        const std::vector<coverage::worldTriangle> occluders(all.begin() + 1, all.end());
        const double exact =
            10 * lightOracle::visibleFormFactor(point, normal, all[0], occluders, list->nearDistance);
        const double open =
            10 * lightOracle::visibleFormFactor(point, normal, all[0], {}, list->nearDistance);
        const fcolor engine = incomingLight(*list, point, normal, 0);
        SCOPED_TRACE(k);
        EXPECT_NEAR(engine.r, exact, 2e-6 + 1e-6 * exact);
        ++compared;
        shadowed += exact < 0.999 * open ? 1 : 0;
    }
    RecordProperty("compared", compared);
    RecordProperty("shadowed", shadowed);
    EXPECT_GE(compared, 20);
    EXPECT_GE(shadowed, 5);
}

// Where the outline cut does not apply or needs care, the light is the light of the faces: a point so
// close beside the sphere that its light view clips closer, a point on the sphere itself, and a lamp
// whose plane passes through the sphere (only part of the sphere lies in front of it).
TEST(convexGroups, CloseViewsAndLightsInsideAGroupGiveTheLightOfTheFaces) {
    const mesh sphere = geodesicSphere({0, 0.5, 0}, 1, 3);
    struct testCase {
        const char* name;
        vec3 point;
        vec3 normal;
        double lampHeight;
    };
    const testCase cases[] = {{"just beside the sphere", {1.003, 0.5, 0.01}, {0, 1, 0}, 6},
                              {"on the sphere", {0, 1.5, 0}, {0, 1, 0}, 6},
                              {"beside the sphere, low", {1.3, -0.9, 0.4}, {0, 1, 0}, 6},
                              {"lamp through the sphere", {1.5, -1, 0.5}, {0, 1, 0}, 1.2}};
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto build = [&](bool grouped) {
            auto list = std::make_unique<bodyList>();
            const auto lamp = std::make_shared<flatColorShader>(fcolor{10, 10, 10, 10});
            const double h = c.lampHeight;
            list->appendLight(
                std::make_unique<polygon>(false, lamp, vec3{-3, h, -3}, vec3{3, h, -3}, vec3{0, h, 4}));
            const auto white =
                std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));
            for (const auto& f : sphere) {
                list->appendBody(std::make_unique<polygon>(false, white, f[0], f[1], f[2]));
            }
            list->computeTotals();
            if (!grouped) {
                list->convex.reset();
                list->index.reset();
            }
            return list;
        };
        const std::unique_ptr<bodyList> grouped = build(true);
        const std::unique_ptr<bodyList> faceByFace = build(false);
        ASSERT_EQ(grouped->convex->count(), 1);
        const fcolor byOutline = incomingLight(*grouped, c.point, c.normal, 0);
        const fcolor byFaces = incomingLight(*faceByFace, c.point, c.normal, 0);
        EXPECT_NEAR(byOutline.r, byFaces.r, 1e-6 * byFaces.r + 1e-9);
        EXPECT_GT(byFaces.r, 0); // each point sees some of the lamp
    }
}

std::unique_ptr<bodyList> sphereScene() {
    std::string error;
    std::unique_ptr<bodyList> list = loadSceneFile(std::string(PENUMBRA_SCENES) + "/sphere.obj", error);
    EXPECT_TRUE(list) << error;
    return list;
}

// The sphere scene from the built-in scene's first camera: the searches for the bodies that tiles and
// light views need leave the image as it is, byte for byte, and so does the thread count; cutting by the
// sphere's outline changes it only by rounding.
TEST(convexGroups, SphereSceneImages) {
    const std::unique_ptr<bodyList> full = sphereScene();
    std::unique_ptr<bodyList> unsearched = sphereScene();
    std::unique_ptr<bodyList> faceByFace = sphereScene();
    ASSERT_TRUE(full && unsearched && faceByFace);
    ASSERT_EQ(full->convex->count(), 1);
    unsearched->index.reset();
    faceByFace->index.reset();
    faceByFace->convex.reset();
    frameSettings settings = startFrameSettings();
    settings.lowResolution = true;
    const renderedImage a = renderImage(*full, settings);
    const renderedImage b = renderImage(*unsearched, settings);
    const renderedImage c = renderImage(*faceByFace, settings);
    const renderedImage serial = renderImage(*full, settings, nullptr, 1);
    ASSERT_EQ(a.rgba.size(), c.rgba.size());
    EXPECT_TRUE(a.rgba == b.rgba);
    EXPECT_TRUE(a.rgba == serial.rgba);
    double worst = 0;
    int changedBytes = 0;
    for (size_t k = 0; k < a.colors.size(); ++k) {
        EXPECT_EQ(a.colors[k].r, b.colors[k].r);
        worst = std::max(worst, static_cast<double>(std::fabs(a.colors[k].r - c.colors[k].r)));
    }
    for (size_t k = 0; k < a.rgba.size(); ++k) {
        EXPECT_LE(std::abs(a.rgba[k] - c.rgba[k]), 1);
        changedBytes += a.rgba[k] != c.rgba[k] ? 1 : 0;
    }
    EXPECT_LT(worst, 1e-5);
    RecordProperty("worstDifference", std::to_string(worst));
    RecordProperty("changedBytes", changedBytes);
}

} // namespace
