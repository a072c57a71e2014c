#include "shading/near_occluder.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_index.h"
#include "bodies/body_list.h"
#include "bodies/box_tree.h"

namespace {

// A corner counts as in front of the shaded point's plane only this far ahead, relative to the near
// distance: corners shared with the shaded surface (an edge of a closed body) lie in the plane up to
// rounding.
constexpr double kInFrontFraction = 1e-6;
// Only the slab within this many near distances of the point counts. What the near plane clips away
// farther out hides only directions less than 1/10 radian above the shaded surface, whose weight in the
// irradiance is at most sin^2(0.1), 1 %, and far less where a light only grazes that band.
constexpr double kNearSlabReach = 10;

// Adds to the box the part of the cone from point through the light triangle that lies within the slab:
// the point, the light's corners ahead of the near plane pulled back onto it, and the points where the
// light's edges cross the near plane. A light wholly behind the near plane adds nothing.
void addLightCone(box3& cone, const vec3& point, const vec3& normal, double nearDistance,
                  const vec3* corners) {
    double ahead[3];
    for (int k = 0; k < 3; ++k) {
        ahead[k] = dot(corners[k] - point, normal);
    }
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        if (ahead[k] > nearDistance) {
            cone.add(point + (corners[k] - point) * (nearDistance / ahead[k]));
        }
        if ((ahead[k] > nearDistance) != (ahead[next] > nearDistance)) {
            const double t = (nearDistance - ahead[k]) / (ahead[next] - ahead[k]);
            cone.add(corners[k] + (corners[next] - corners[k]) * t);
        }
    }
}

bool inSlabAndCone(const vec3* const c[3], const vec3& point, const vec3& normal, double nearDistance,
                   const box3& cone) {
    double lowest = HUGE_VAL;
    double highest = -HUGE_VAL;
    box3 bounds;
    for (int k = 0; k < 3; ++k) {
        const double ahead = dot(*c[k] - point, normal);
        lowest = std::min(lowest, ahead);
        highest = std::max(highest, ahead);
        bounds.add(*c[k]);
    }
    if (!(highest > kInFrontFraction * nearDistance) || lowest >= nearDistance) {
        return false; // behind or in the point's plane, or wholly beyond the near plane
    }
    if (!bounds.meets(cone)) {
        return false;
    }
    // The box's corners all on one side of the triangle's plane: the triangle misses the box.
    const vec3 n = cross(*c[1] - *c[0], *c[2] - *c[0]);
    if (n.x == 0 && n.y == 0 && n.z == 0) {
        return false; // corners on one line: it hides nothing
    }
    bool below = false;
    bool above = false;
    for (int k = 0; k < 8; ++k) {
        const vec3 corner = {(k & 1) ? cone.high.x : cone.low.x, (k & 2) ? cone.high.y : cone.low.y,
                             (k & 4) ? cone.high.z : cone.low.z};
        const double side = dot(corner - *c[0], n);
        below = below || !(side > 0);
        above = above || !(side < 0);
    }
    return below && above;
}

} // namespace

bool occluderInNearSlab(const bodyList& list, const vec3& point, const vec3& normal, double nearDistance) {
    box3 cone;
    cone.add(point);
    for (int i = 0; i < list.lightCount; ++i) {
        const auto* light = list.bodies[i]->asPolyBody();
        if (light == nullptr) {
            return true;
        }
        for (int t = 0; t < light->triangles.count; ++t) {
            const indexTriple& tri = light->triangles[t];
            const vec3 corners[3] = {light->points[tri.i0], light->points[tri.i1], light->points[tri.i2]};
            addLightCone(cone, point, normal, nearDistance, corners);
        }
    }
    const double reach = kNearSlabReach * nearDistance;
    cone.low = {std::max(cone.low.x, point.x - reach), std::max(cone.low.y, point.y - reach),
                std::max(cone.low.z, point.z - reach)};
    cone.high = {std::min(cone.high.x, point.x + reach), std::min(cone.high.y, point.y + reach),
                 std::min(cone.high.z, point.z + reach)};
    const auto hides = [&](int i) {
        const auto* b = list.bodies[i]->asPolyBody();
        if (b == nullptr) {
            return true;
        }
        for (int t = 0; t < b->triangles.count; ++t) {
            const indexTriple& tri = b->triangles[t];
            if (!namesPoints(tri, b->points.count)) {
                continue;
            }
            const vec3* const c[3] = {&b->points[tri.i0], &b->points[tri.i1], &b->points[tri.i2]};
            if (inSlabAndCone(c, point, normal, nearDistance, cone)) {
                return true;
            }
        }
        return false;
    };
    // Only bodies whose boxes meet the cone's box can have a triangle that meets it.
    if (list.index != nullptr) {
        return list.index->bodiesMeeting(cone, hides);
    }
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        if (hides(i)) {
            return true;
        }
    }
    return false;
}
