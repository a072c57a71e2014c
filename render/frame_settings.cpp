#include "render/frame_settings.h"

#include <algorithm>

int imageDivisor(const frameSettings& settings) {
    int divisor = 4;
    if (settings.lowResolution) {
        divisor = 16;
    }
    if (settings.fullResolution) {
        divisor = 1;
    }
    return divisor;
}

rayCamera frameCamera(const frameSettings& settings, int cols, int rows) {
    // The navigation world is z-up, the scene y-up: (x, y, z) maps to (x, z, -y).
    const fvec3& p = settings.position;
    const fvec3& b = settings.back;
    const fvec3& u = settings.up;
    const vec3 eye = {p.x, p.z, -p.y};
    // In double precision: the back axis is a unit vector, and far from the origin a single-precision
    // difference would turn the view by up to an ulp of the eye's coordinates.
    const vec3 target = {static_cast<double>(p.x) - b.x, static_cast<double>(p.z) - b.z,
                         -(static_cast<double>(p.y) - b.y)};
    const vec3 up = {u.x, u.z, -u.y};
    rayCamera camera;
    camera.lookAt(eye, target, up);
    camera.setImage(cols, rows, settings.fov);
    return camera;
}

bool frameCameraIsFinite(const frameSettings& settings) {
    const int divisor = imageDivisor(settings);
    const int cols = std::max(1, static_cast<int>(settings.windowWidth) / divisor);
    const int rows = std::max(1, static_cast<int>(settings.windowHeight) / divisor);
    return frameCamera(settings, cols, rows).finite();
}

vec3 frameDirection(const frameSettings& settings) {
    // The navigation world is z-up, the scene y-up: (x, y, z) maps to (x, z, -y).
    const fvec3& b = settings.back;
    return {-b.x, -b.z, b.y};
}

int frameTileSide(const frameSettings& settings) {
    if (settings.tileSide > 0) {
        return settings.tileSide;
    }
    return settings.convergedShading || settings.bounces > 0 ? kFineTileSide : kTileSide;
}
