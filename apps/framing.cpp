#include "apps/framing.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "physics/navigation.h"

namespace {

// The orientation the navigation starts with; the eye is the built-in scene's start.
constexpr fvec3 kStartUp = {0, 0, 1};
constexpr fvec3 kStartBack = {0, -1, 0};

// The ordinary bodies' fronts face one horizontal way when the horizontal part of their area-weighted
// normals' sum reaches this fraction of their whole area: a box without its front wall gives about 0.16,
// closed solids over a floor give 0.
constexpr double kFacingShare = 0.05;

constexpr double kDegree = 3.14159265358979323846 / 180;

double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

// The navigation world is z-up, the scene y-up: the scene's (x, y, z) is the navigation's (x, -z, y).
fvec3 toNavigation(const vec3& p) {
    return {static_cast<float>(p.x), static_cast<float>(-p.z), static_cast<float>(p.y)};
}

} // namespace

frameSettings startFrameSettings() {
    frameSettings settings;
    settings.position = kBuiltinStartEye;
    settings.back = kStartBack;
    settings.up = kStartUp;
    return settings;
}

bool cameraBuildable(const frameSettings& settings, const std::string& fovText, std::string& error) {
    if (!frameCameraIsFinite(settings)) {
        error = "the camera cannot be built in floating point at --fov " + fovText +
                " (a field of view too small, or an eye too far from the origin)";
        return false;
    }
    return true;
}

bool aimCamera(const fvec3& eye, const fvec3& target, frameSettings& settings, std::string& error,
               const char* targetName) {
    if (eye.x == target.x && eye.y == target.y && eye.z == target.z) {
        error = std::string(targetName) + " must differ from the eye";
        return false;
    }
    if (!std::isfinite(eye.x - target.x) || !std::isfinite(eye.y - target.y) ||
        !std::isfinite(eye.z - target.z)) {
        error = std::string(targetName) + " is too far from the eye";
        return false;
    }
    fvec3 right;
    if (!levelFrame(eye, target, right, settings.up, settings.back)) {
        error = std::string(targetName) + " must not lie straight above or below the eye";
        return false;
    }
    settings.position = eye;
    return true;
}

sceneView framingView(const bodyList& list, float fov, float width, float height) {
    vec3 low;
    vec3 high;
    // The ordinary bodies, not the lights: a sky or a distant lamp would push the camera far away.
    if (!sceneBounds(list, list.lightCount, list.drawCount, low, high) &&
        !sceneBounds(list, 0, list.drawCount, low, high)) {
        low = high = vec3{};
    }
    const vec3 centre = 0.5 * (low + high);
    double radius = 0.5 * length(high - low);
    if (!(radius > 0)) {
        radius = 1;
    }

    // Twice the area times the unit normal, summed over the ordinary bodies' triangles.
    vec3 facing;
    double area = 0;
    for (int k = list.lightCount; k < list.drawCount; ++k) {
        const auto* poly = list.bodies[k]->asPolyBody();
        if (poly == nullptr) {
            continue;
        }
        for (const indexTriple& t : poly->triangles) {
            const vec3& p0 = poly->points[t.i0];
            const vec3 n = cross(poly->points[t.i1] - p0, poly->points[t.i2] - p0);
            facing = facing + n;
            area += length(n);
        }
    }
    vec3 direction = {0, 0, -1};
    const vec3 horizontal = {facing.x, 0, facing.z};
    if (length(horizontal) > kFacingShare * area) {
        direction = -1.0 / length(horizontal) * horizontal;
    }

    const double halfWidth = 0.5 * fov * kDegree;
    const double halfHeight = std::atan(std::tan(halfWidth) * height / width);
    const double distance = radius / std::sin(std::min(halfWidth, halfHeight));
    return {toNavigation(centre - distance * direction), toNavigation(centre)};
}
