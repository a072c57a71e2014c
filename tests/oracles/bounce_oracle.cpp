/*
 * Estimates one bounce of diffuse light by brute force, as a reference for rendered pixels.
 * pixelBounce shoots rays through a pixel, and bouncedLight gathers over the hemisphere at each
 * diffuse point they meet; both find surfaces with firstHit and then ask albedoOf whether they
 * reflect. The recursion ends in directLight, which sums the lights' visible form factors. The
 * code relies on the body list holding its lights first. With a grid of g and a side of s, a pixel
 * costs up to g * g * s * s calls of directLight, so both should stay small.
 */
#include "tests/oracles/bounce_oracle.h"

#include <cmath>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/shader.h"
#include "tests/oracles/coverage_oracle.h"
#include "tests/oracles/light_oracle.h"
#include "tests/oracles/ray_oracle.h"
#include "view/ray_camera.h"

namespace bounceOracle {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Rays leave a surface point this far along its normal, relative to the scene's near distance, so that
// they do not meet the point's own face.
constexpr double kRayOffset = 1e-3;

// The vector must not be zero, or the result is not a number.
vec3 unit(const vec3& v) {
    return v * (1.0 / std::sqrt(dot(v, v)));
}

// Filled by firstHit; the other fields mean something only when owner is not null.
struct hitRecord {
    const body* owner = nullptr;
    vec3 point;
    vec3 normal; // of the side met, unit
    bool front = false;
    // Measured in lengths of the ray's direction, which need not be a unit vector.
    double t = 0;
};

// The first triangle of any body the ray meets, from either side.
bool firstHit(const bodyList& list, const vec3& o, const vec3& d, hitRecord& hit) {
    hit.t = HUGE_VAL;
    hit.owner = nullptr;
    for (int b = 0; b < list.drawCount; ++b) {
        const polyBody* pb = list.bodies[b]->asPolyBody();
        for (int k = 0; k < pb->triangles.count; ++k) {
            const indexTriple& tri = pb->triangles[k];
            const vec3& p0 = pb->points[tri.i0];
            const vec3& p1 = pb->points[tri.i1];
            const vec3& p2 = pb->points[tri.i2];
            const double t = rayOracle::meetTriangle(o, d, p0, p1, p2);
            // The strict comparisons drop hits at or behind the origin and keep the earlier
            // triangle when two are equally far.
            if (t > 0 && t < hit.t) {
                const vec3 n = unit(cross(p1 - p0, p2 - p0));
                hit.t = t;
                hit.owner = list.bodies[b];
                hit.point = o + t * d;
                // The corner order gives n. For corners (0,0,0), (1,0,0), (0,1,0) it is (0,0,1): a
                // ray along (0,0,-1) meets the front and keeps n, while one along (0,0,1) meets
                // the back and gets (0,0,-1).
                hit.front = dot(n, d) < 0;
                hit.normal = hit.front ? n : -n;
            }
        }
    }
    return hit.owner != nullptr;
}

// A diffuse body's albedo, or false for a light or any other body.
bool albedoOf(const bodyList& list, const hitRecord& hit, fcolor& albedo) {
    // Lights are recognised by their place in the list, before the shader is looked at, so a light
    // never reflects whatever its shader.
    for (int b = 0; b < list.lightCount; ++b) {
        if (list.bodies[b] == hit.owner) {
            return false;
        }
    }
    const auto* diffuse = dynamic_cast<const lambertianShader*>(hit.owner->surfaceShader.get());
    // The back of a one-sided body reflects nothing, yet firstHit has already let it block the
    // ray.
    if (diffuse == nullptr || !(hit.front || hit.owner->twoSided)) {
        return false;
    }
    albedo = rayOracle::flatColourOf(diffuse->base.get());
    return true;
}

} // namespace

fcolor directLight(const bodyList& list, const vec3& point, const vec3& n) {
    const std::vector<coverage::worldTriangle> all = coverage::trianglesOf(list);
    double r = 0;
    double g = 0;
    double bl = 0;
    // The lights' triangles come first; only the ordinary ones after them hide.
    size_t lightTriangles = 0;
    // These counts must follow the order of trianglesOf. Lights of 2 and 1 triangles give 3 here:
    // the first light owns entries 0 and 1, the second entry 2, and occluders start at 3.
    for (int b = 0; b < list.lightCount; ++b) {
        lightTriangles += static_cast<size_t>(list.bodies[b]->asPolyBody()->triangles.count);
    }
    size_t index = 0;
    for (int b = 0; b < list.lightCount; ++b) {
        const polyBody* pb = list.bodies[b]->asPolyBody();
        const size_t first = index;
        index += static_cast<size_t>(pb->triangles.count);
        const fcolor emission = rayOracle::flatColourOf(list.bodies[b]->surfaceShader.get());
        for (size_t k = first; k < index; ++k) {
            const coverage::worldTriangle& light = all[k];
            // Left unnormalised, since only the signs of the products with it matter.
            const vec3 ln = cross(light.p[1] - light.p[0], light.p[2] - light.p[0]);
            const double side = dot(ln, point - light.p[0]);
            // The occluders wholly on the point's side of the light's plane; the others cannot hide it.
            std::vector<coverage::worldTriangle> occluders;
            for (size_t o = lightTriangles; o < all.size(); ++o) {
                bool near = true;
                for (const vec3& q : all[o].p) {
                    // The product is positive only for a corner strictly on the point's side; a
                    // corner in the light's plane gives 0 and drops the triangle.
                    near = near && dot(ln, q - light.p[0]) * side > 0;
                }
                if (near) {
                    occluders.push_back(all[o]);
                }
            }
            const double f = lightOracle::visibleFormFactor(point, n, light, occluders, list.nearDistance);
            r += f * emission.r;
            g += f * emission.g;
            bl += f * emission.b;
        }
    }
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(bl), 1};
}

fcolor bouncedLight(const bodyList& list, const vec3& point, const vec3& n, int side) {
    // A frame around n.
    const vec3 axis = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? vec3{1, 0, 0}
                      : std::fabs(n.y) <= std::fabs(n.z)                                   ? vec3{0, 1, 0}
                                                                                           : vec3{0, 0, 1};
    const vec3 e1 = unit(cross(n, axis));
    const vec3 e2 = cross(n, e1);
    const vec3 origin = point + (kRayOffset * list.nearDistance) * n;
    double r = 0;
    double g = 0;
    double bl = 0;
    for (int a = 0; a < side; ++a) {
        for (int c = 0; c < side; ++c) {
            // Cosine-weighted: uniform on the unit disk (by area: radius sqrt(u)), lifted to the hemisphere.
            const double u = (a + 0.5) / side;
            const double phi = 2 * kPi * (c + 0.5) / side;
            const double radius = std::sqrt(u);
            const vec3 d =
                (radius * std::cos(phi)) * e1 + (radius * std::sin(phi)) * e2 + std::sqrt(1 - u) * n;
            hitRecord hit;
            fcolor albedo;
            // The order matters: albedoOf reads hit.owner, which is null after a miss.
            if (!firstHit(list, origin, d, hit) || !albedoOf(list, hit, albedo)) {
                continue;
            }
            const fcolor e = directLight(list, hit.point, hit.normal);
            // No cosine or pi appears here because the density of the directions already accounts
            // for them.
            r += albedo.r * e.r;
            g += albedo.g * e.g;
            bl += albedo.b * e.b;
        }
    }
    // Directions that found nothing count too, as darkness. Converting before multiplying keeps
    // the product out of int range limits; side must be positive.
    const double count = static_cast<double>(side) * side;
    return {static_cast<float>(r / count), static_cast<float>(g / count), static_cast<float>(bl / count), 1};
}

fcolor pixelBounce(const bodyList& list, const rayCamera& camera, int j, int i, int grid, int side) {
    double r = 0;
    double g = 0;
    double bl = 0;
    for (int v = 0; v < grid; ++v) {
        for (int u = 0; u < grid; ++u) {
            // j runs along x and i along y: pixel (8, 8) with grid 2 is sampled at 8.25 and 8.75
            // in each.
            const point2 at = {j + (u + 0.5) / grid, i + (v + 0.5) / grid};
            const vec3 d = camera.imagePoint(at) - camera.eye;
            hitRecord hit;
            fcolor albedo;
            if (!firstHit(list, camera.eye, d, hit) || !albedoOf(list, hit, albedo)) {
                continue;
            }
            // The normal faces the eye, so a two-sided face gathers light on the side that is
            // seen.
            const fcolor e = bouncedLight(list, hit.point, hit.normal, side);
            r += albedo.r * e.r;
            g += albedo.g * e.g;
            bl += albedo.b * e.b;
        }
    }
    const double count = static_cast<double>(grid) * grid;
    return {static_cast<float>(r / count), static_cast<float>(g / count), static_cast<float>(bl / count), 1};
}

} // namespace bounceOracle
