#include "apps/framing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// The framing view of a scene without walls that face one way looks down on it from this many degrees
// above the horizon, along -z turned this many degrees towards -x (the eye in front and to the right), so
// that a floor shows as a surface and boxes show two sides and their tops.
constexpr double kFramingElevation = 30;
constexpr double kFramingAzimuth = 30;
// The share of the field of view's half-angle tangents left free around the bounds: the eye is rounded to
// single precision on its way to the camera.
constexpr double kFramingMargin = 0.02;
// Bisection steps that centre the framing: far below a pixel.
constexpr int kCentringSteps = 60;

double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

// The navigation world is z-up, the scene y-up: the scene's (x, y, z) is the navigation's (x, -z, y).
fvec3 toNavigation(const vec3& p) {
    return {static_cast<float>(p.x), static_cast<float>(-p.z), static_cast<float>(p.y)};
}

// The offset c along the axis (perpendicular to direction) for an eye at c axis - distance direction that
// puts the eight corners' image extent along the axis in the middle of the image: the largest of
// (q . axis - c) / depth equals the largest of (c - q . axis) / depth, found by bisection (the one rises
// with c as the other falls).
double centredOffset(const vec3 (&corners)[8], const vec3& axis, const vec3& direction, double distance) {
    const auto farthest = [&](double c, double sign) {
        double worst = -HUGE_VAL;
        for (const vec3& q : corners) {
            worst = std::max(worst, sign * (dot(q, axis) - c) / (distance + dot(q, direction)));
        }
        return worst;
    };
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
    for (const vec3& q : corners) {
        low = std::min(low == -HUGE_VAL ? dot(q, axis) : low, dot(q, axis));
        high = std::max(high == HUGE_VAL ? dot(q, axis) : high, dot(q, axis));
    }
    for (int step = 0; step < kCentringSteps; ++step) {
        const double c = 0.5 * (low + high);
        if (farthest(c, 1) > farthest(c, -1)) {
            low = c;
        } else {
            high = c;
        }
    }
    return 0.5 * (low + high);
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
    const double halfWidth = 0.5 * fov * kDegree;
    const double halfHeight = std::atan(std::tan(halfWidth) * height / width);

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
    const vec3 horizontal = {facing.x, 0, facing.z};
    if (length(horizontal) > kFacingShare * area) {
        // Level, at the fronts, from far enough that the sphere around the bounds fits.
        const vec3 direction = -1.0 / length(horizontal) * horizontal;
        const double distance = radius / std::sin(std::min(halfWidth, halfHeight));
        return {toNavigation(centre - distance * direction), toNavigation(centre)};
    }

    // From above, turned to one side of -z: every corner of the bounds inside the field of view.
    const double azimuth = kFramingAzimuth * kDegree;
    const double elevation = kFramingElevation * kDegree;
    const vec3 direction = {-std::sin(azimuth) * std::cos(elevation), -std::sin(elevation),
                            -std::cos(azimuth) * std::cos(elevation)};
    const vec3 right = (1 / length(cross(direction, {0, 1, 0}))) * cross(direction, {0, 1, 0});
    const vec3 up = cross(right, direction);
    const double tanWidth = std::tan(halfWidth) * (1 - kFramingMargin);
    const double tanHeight = std::tan(halfHeight) * (1 - kFramingMargin);
    vec3 corners[8];
    for (int k = 0; k < 8; ++k) {
        corners[k] = vec3{k & 1 ? high.x : low.x, k & 2 ? high.y : low.y, k & 4 ? high.z : low.z} - centre;
    }
    // The eye at centre + a right + b up - distance direction sees a corner q inside when
    // |q . right - a| <= tanWidth (distance + q . direction), and as much for up. Some a serves every pair of
    // corners p, q when (p - q) . right - tanWidth (p + q) . direction <= 2 tanWidth distance: the least
    // distance for which every pair holds; then a and b centre the corners in the image.
    double distance = 0;
    for (const vec3& p : corners) {
        for (const vec3& q : corners) {
            const double wide = dot(p - q, right) - tanWidth * dot(p + q, direction);
            const double tall = dot(p - q, up) - tanHeight * dot(p + q, direction);
            distance = std::max(distance, std::max(wide / (2 * tanWidth), tall / (2 * tanHeight)));
        }
    }
    if (!(distance > 0)) {
        distance = radius / std::sin(std::min(halfWidth, halfHeight));
    }
    const double across = centredOffset(corners, right, direction, distance);
    const double along = centredOffset(corners, up, direction, distance);
    const vec3 target = centre + across * right + along * up;
    return {toNavigation(target - distance * direction), toNavigation(target)};
}

std::string cameraOptions(const fvec3& eye, const fvec3& target, float fov) {
    // Nine significant digits read back to the same float.
    char text[256];
    std::snprintf(text, sizeof text, "--eye %.9g,%.9g,%.9g --target %.9g,%.9g,%.9g --fov %.9g", eye.x, eye.y,
                  eye.z, target.x, target.y, target.z, fov);
    return text;
}
