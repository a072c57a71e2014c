/*
 * Measures the box around a scene's corners and derives the near distance from its longest side.
 */
#include "bodies/scene_bounds.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_list.h"

bool sceneSize(const bodyList& list, double& size) {
    vec3 low;
    vec3 high;
    // Bodies from lightCount on set the size; the whole range, lights included, is measured only
    // when those have no corners.
    if (!sceneBounds(list, list.lightCount, list.drawCount, low, high) &&
        !sceneBounds(list, 0, list.drawCount, low, high)) {
        return false;
    }
    size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    return true;
}

double sceneNearDistance(const bodyList& list) {
    double size = 0;
    if (!sceneSize(list, size) || !(size > 0)) {
        return kDefaultNearDistance;
    }
    // Rounds to a whole power of ten: at 30 times the built-in size log10 is about 1.48, giving a
    // factor of 10; at 40 times it is 1.6, giving 100.
    return kDefaultNearDistance * std::pow(10.0, std::round(std::log10(size / kBuiltinSceneSize)));
}

void widenBounds(const body& b, bool& any, vec3& low, vec3& high) {
    const polyBody* poly = b.asPolyBody();
    if (poly == nullptr) {
        return;
    }
    for (const vec3& p : poly->points) {
        // The flag carries over between calls, so the first corner of the first body that has one
        // seeds both ends.
        if (!any) {
            low = high = p;
            any = true;
        }
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
}

bool sceneBounds(const bodyList& list, int first, int last, vec3& low, vec3& high) {
    bool any = false;
    for (int k = first; k < last; ++k) {
        widenBounds(*list.bodies[k], any, low, high);
    }
    return any;
}
