#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "bodies/geometry.h"

// Closed convex solids as triangle lists, each triangle counter-clockwise seen from outside.
namespace convexSolids {

using mesh = std::vector<std::array<vec3, 3>>;

// The octahedron inscribed in the sphere about centre, its faces cut into four `levels` times with the
// new corners pushed out onto the sphere: 8 * 4^levels faces.
inline mesh geodesicSphere(const vec3& centre, double radius, int levels) {
    mesh faces;
    for (int octant = 0; octant < 8; ++octant) {
        const double sx = (octant & 1) ? -1 : 1;
        const double sy = (octant & 2) ? -1 : 1;
        const double sz = (octant & 4) ? -1 : 1;
        std::array<vec3, 3> f = {vec3{sx, 0, 0}, vec3{0, sy, 0}, vec3{0, 0, sz}};
        if (sx * sy * sz < 0) {
            std::swap(f[1], f[2]);
        }
        faces.push_back(f);
    }
    const auto onSphere = [](const vec3& p) { return p * (1 / std::sqrt(dot(p, p))); };
    for (int l = 0; l < levels; ++l) {
        mesh finer;
        for (const auto& f : faces) {
            const vec3 a = onSphere((f[0] + f[1]) * 0.5);
            const vec3 b = onSphere((f[1] + f[2]) * 0.5);
            const vec3 c = onSphere((f[2] + f[0]) * 0.5);
            finer.push_back({f[0], a, c});
            finer.push_back({a, f[1], b});
            finer.push_back({c, b, f[2]});
            finer.push_back({a, b, c});
        }
        faces = finer;
    }
    for (auto& f : faces) {
        for (vec3& p : f) {
            p = centre + p * radius;
        }
    }
    return faces;
}

// The rotation of the unit quaternion (w, x, y, z), as its matrix's rows.
inline std::array<vec3, 3> rotationRows(double w, double x, double y, double z) {
    return {vec3{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
            vec3{2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
            vec3{2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
}

// The mesh stretched by scale along its own axes, turned by rows and moved to centre: a linear map of
// positive determinant, so the solid stays convex and its faces outward.
inline mesh placed(mesh faces, const vec3& scale, const std::array<vec3, 3>& rows, const vec3& centre) {
    for (auto& f : faces) {
        for (vec3& p : f) {
            const vec3 s = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
            p = centre + vec3{dot(rows[0], s), dot(rows[1], s), dot(rows[2], s)};
        }
    }
    return faces;
}

} // namespace convexSolids
