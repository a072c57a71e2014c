/*
 * Builds a near plane and cuts a triangle by it, walking the edges in order and adding a point
 * wherever an edge changes side.
 */
#include "tests/oracles/near_clip.h"

namespace nearClip {

plane nearPlaneOf(const vec3& point, const vec3& direction, double nearDistance) {
    const vec3 onPlane = point + nearDistance * direction;
    return {direction.x, direction.y, direction.z, -dot(direction, onPlane)};
}

std::vector<vec3> clipToNearPlane(const vec3 (&corners)[3], const plane& nearPlane) {
    std::vector<vec3> poly;
    for (int i = 0; i < 3; ++i) {
        const vec3& a = corners[i];
        const vec3& b = corners[(i + 1) % 3];
        const double fa = nearPlane.valueAt(a);
        const double fb = nearPlane.valueAt(b);
        if (fa >= 0) {
            poly.push_back(a);
        }
        if ((fa >= 0) != (fb >= 0)) {
            // The two values lie on different sides, so the divisor is not zero; fa = 1 and fb =
            // -3 give s = 0.25.
            const double s = fa / (fa - fb);
            poly.push_back(a + s * (b - a));
        }
    }
    return poly;
}

} // namespace nearClip
