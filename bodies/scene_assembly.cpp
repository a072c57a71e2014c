/*
 * Turns the faces of a scene into one list of bodies. appendFaceTriangles sorts each face's
 * triangles into lights or others; assembleScene then takes over both lists, adds the rig if
 * asked, and moves the bodies into a bodyList, lights first. The near distance comes last because
 * it is measured from the filled list.
 */
#include "bodies/scene_assembly.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/polygon_triangulation.h"
#include "bodies/scene_bounds.h"
#include "bodies/shader.h"

namespace {

// The box around every corner of the bodies; false when they have none.
bool boundsOf(const std::vector<std::unique_ptr<body>>& bodies, vec3& low, vec3& high) {
    bool any = false;
    for (const auto& b : bodies) {
        widenBounds(*b, any, low, high);
    }
    return any;
}

} // namespace

std::vector<std::unique_ptr<body>> lightRig(const vec3& low, const vec3& high) {
    const double scale = std::max({high.x - low.x, high.y - low.y, high.z - low.z}) / kBuiltinSceneSize;
    const vec3 anchor = {0.5 * (low.x + high.x), high.y, 0.5 * (low.z + high.z)};
    // Carries kBuiltinTopCentre to the middle of the box's top and scales offsets from it: for a
    // box whose longest side is twice kBuiltinSceneSize, a corner 1 above that centre lands 2
    // above the box.
    const auto placed = [&](const vec3& p) { return anchor + scale * (p - kBuiltinTopCentre); };
    std::vector<std::unique_ptr<body>> rig;
    const auto add = [&](const vec3(&corners)[3], const fcolor& color) {
        rig.push_back(std::make_unique<polygon>(false, std::make_shared<flatColorShader>(color),
                                                placed(corners[0]), placed(corners[1]), placed(corners[2])));
    };
    add(kBuiltinLampCorners, kBuiltinLampColor);
    add(kBuiltinSkyCorners, kBuiltinSkyColor);
    return rig;
}

void appendFaceTriangles(const std::vector<vec3>& corners, const std::shared_ptr<shader>& s, bool light,
                         std::vector<std::unique_ptr<body>>& lights,
                         std::vector<std::unique_ptr<body>>& others) {
    for (const cornerTriple& t : triangulatePolygon(corners)) {
        const plane p = planeFromPoints(corners[t.a], corners[t.b], corners[t.c]);
        const double length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        // Written as !(length > 0) so that a NaN length is skipped along with a zero one.
        if (!(length > 0) || !std::isfinite(length)) {
            continue; // a face of no area shows nothing
        }
        (light ? lights : others)
            .push_back(std::make_unique<polygon>(false, s, corners[t.a], corners[t.b], corners[t.c]));
    }
}

std::unique_ptr<bodyList> assembleScene(std::vector<std::unique_ptr<body>> lights,
                                        std::vector<std::unique_ptr<body>> others, bool withRig) {
    if (withRig) {
        vec3 low;
        vec3 high;
        // The lights' box is taken only when the others have no corners; a failed first call
        // leaves low and high untouched.
        if (boundsOf(others, low, high) || boundsOf(lights, low, high)) {
            for (auto& b : lightRig(low, high)) {
                lights.push_back(std::move(b));
            }
        }
    }
    // Tested after the rig is added, since the rig alone can light a scene.
    if (lights.empty()) {
        return nullptr;
    }
    auto list = std::make_unique<bodyList>();
    for (auto& b : lights) {
        list->appendLight(std::move(b));
    }
    for (auto& b : others) {
        list->appendBody(std::move(b));
    }
    list->computeTotals();
    list->nearDistance = sceneNearDistance(*list);
    return list;
}
