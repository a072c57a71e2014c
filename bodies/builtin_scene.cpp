/*
 * Assembles the built-in scene from one-sided triangles: lights first, then two pyramids and a
 * floor. The pyramids reach the list through currentBodyList, a borrowed pointer that buildScene
 * sets before adding them. Once all bodies are in, computeTotals prepares the list.
 */
#include "bodies/builtin_scene.h"

#include <cmath>
#include <cstdio>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/shader.h"

bodyList* currentBodyList = nullptr;

namespace {

// The floor lies a little below y = -1.
constexpr double kFloorHeight = -1.0000001;

std::unique_ptr<body> makePolygon(const std::shared_ptr<shader>& s, const vec3& p0, const vec3& p1,
                                  const vec3& p2) {
    return std::make_unique<polygon>(false, s, p0, p1, p2);
}

double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

} // namespace

void addTetrahedron(const vec3& m, const std::shared_ptr<shader>& s, const vec3& a) {
    // The axis must be neither zero nor parallel to (0.1, 1, 0), or q has no length to divide by.
    // For a = (0.9, 0, 0), u is (0, 0, 0.9) and the apex lies at m + (0, 0.9, 0).
    const vec3 q = cross(a, {0.1, 1, 0});
    const vec3 u = q * (length(a) / length(q));
    const vec3 w = cross(u, a);
    const vec3 t = m + w * (length(a) / length(w));
    const double h = 0.5 * std::sqrt(3.0);
    const vec3 b0 = m + a;
    const vec3 b1 = m + h * u - 0.5 * a;
    const vec3 b2 = m - h * u - 0.5 * a;
    // The corner orders make each edge run once each way between two faces, with all normals
    // outward; closedSurfaces relies on the opposite runs to join the four.
    currentBodyList->appendBody(makePolygon(s, t, b1, b0));
    currentBodyList->appendBody(makePolygon(s, t, b0, b2));
    currentBodyList->appendBody(makePolygon(s, t, b2, b1));
    currentBodyList->appendBody(makePolygon(s, b0, b1, b2));
}

std::unique_ptr<bodyList> buildScene() {
    auto list = std::make_unique<bodyList>();
    currentBodyList = list.get();

    const auto lamp = std::make_shared<flatColorShader>(kBuiltinLampColor);
    list->appendLight(
        makePolygon(lamp, kBuiltinLampCorners[0], kBuiltinLampCorners[1], kBuiltinLampCorners[2]));
    const auto sky = std::make_shared<flatColorShader>(kBuiltinSkyColor);
    list->appendLight(makePolygon(sky, kBuiltinSkyCorners[0], kBuiltinSkyCorners[1], kBuiltinSkyCorners[2]));

    const auto pyramids =
        std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));
    addTetrahedron({0.5, -0.7, 0}, pyramids, {0.9, 0, 0});
    addTetrahedron({-0.3, 0, 0.3}, pyramids, {0.27, 0, 0.9});

    const auto floor =
        std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));
    list->appendBody(
        makePolygon(floor, {-10, kFloorHeight, 2.2}, {10, kFloorHeight, 2.2}, {0, kFloorHeight, -7.8}));

    // Eleven polygons of three points and one triangle each give 33 points and 11 triangles.
    list->computeTotals();
    std::printf("Starting frame: %d Points, %d triangles\n", list->totalPoints, list->totalTriangles);
    return list;
}

const bodyList& sceneBodyList() {
    static const std::unique_ptr<bodyList> list = buildScene();
    return *list;
}
