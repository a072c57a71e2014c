#include "view/ray_camera.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest pixel side, relative to the largest coordinate of the eye and the image origin: 2^-30, so
// that a pixel spans about 2^22 units in the last place of those coordinates.
constexpr double kMinPixelToCoordinate = 1.0 / 1073741824.0;

vec3 normalised(const vec3& v) {
    return v * (1.0 / std::sqrt(dot(v, v)));
}

} // namespace

rayCamera& rayCamera::lookAt(const vec3& eyePoint, const vec3& targetPoint, vec3 up) {
    eye = eyePoint;
    target = targetPoint;
    yAxis = up;
    width = -1;
    height = -1;
    doubleProjection = false;
    back = normalised(eye - target);
    xAxis = normalised(cross(yAxis, back));
    yAxis = normalised(cross(back, xAxis));
    updateProjection();
    return *this;
}

void rayCamera::setImage(int imageWidth, int imageHeight, double fieldOfView) {
    width = imageWidth;
    height = imageHeight;
    vec3 toTarget = eye - target;
    double pixel = std::sqrt(dot(toTarget, toTarget)) * std::tan(fieldOfView * M_PI / 360.0) * 2.0 / width;
    xAxis = xAxis * pixel;
    yAxis = yAxis * pixel;
    double halfWidth = 0.5 * width;
    double halfHeight = 0.5 * height;
    target = target - (halfWidth * xAxis + halfHeight * yAxis);
    // One precision for every point of a pixel view: a near-plane crossing projects thousands of pixels
    // away, where the single-precision rows (and the cancellation in w near the eye) move it by up to 1e-5
    // of that distance, enough to tilt its edges across the window by 1e-4 of a pixel.
    doubleProjection = true;
    updateProjection();
}

void rayCamera::updateProjection() {
    vec3 xs = {xAxis.x / dot(xAxis, xAxis), xAxis.y / dot(xAxis, xAxis), xAxis.z / dot(xAxis, xAxis)};
    vec3 ys = {yAxis.x / dot(yAxis, yAxis), yAxis.y / dot(yAxis, yAxis), yAxis.z / dot(yAxis, yAxis)};
    vec3 d = target - eye;
    double t = dot(d, back);
    double kx = -dot(d, xs);
    double ky = -dot(d, ys);
    vec3 r0 = t * xs + kx * back;
    vec3 r1 = t * ys + ky * back;
    const double rows[4][4] = {{r0.x, r0.y, r0.z, -dot(r0, eye)},
                               {r1.x, r1.y, r1.z, -dot(r1, eye)},
                               {0, 0, 0, t},
                               {back.x, back.y, back.z, -dot(back, eye)}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            projection[i][j] = static_cast<float>(rows[i][j]);
            projectionDouble[i][j] = j < 3 || i == 2 ? rows[i][j] : 0; // relative to the eye
            projectionWide[i][j] = projection[i][j];
        }
    }
}

bool rayCamera::finite() const {
    for (const auto& row : projection) {
        for (float value : row) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    double magnitude = 0;
    for (double c : {eye.x, eye.y, eye.z, target.x, target.y, target.z}) {
        magnitude = std::max(magnitude, std::fabs(c));
    }
    const double pixel = std::min(std::sqrt(dot(xAxis, xAxis)), std::sqrt(dot(yAxis, yAxis)));
    return pixel >= kMinPixelToCoordinate * magnitude;
}
