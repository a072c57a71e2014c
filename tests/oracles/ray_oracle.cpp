/*
 * Computes reference colours by casting rays, and reference form factors and occlusion from plain
 * geometry. For colours, pixelMean averages a grid of pointColour samples, each of which takes its
 * surface from nearestHit and, on a lambertian surface, asks incomingLight for the light arriving
 * there. Separately, polygonFormFactor weighs a polygon as seen from a point, and hidesPart tells
 * whether a triangle overlaps that polygon from the same point. No state is kept between calls.
 */
#include "tests/oracles/ray_oracle.h"

#include <cmath>
#include <set>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/shader.h"
#include "shading/light_query.h"
#include "view/ray_camera.h"

namespace rayOracle {

namespace {

constexpr double kPi = 3.14159265358979323846;

vec3 unit(const vec3& v) {
    const double l = std::sqrt(dot(v, v));
    return {v.x / l, v.y / l, v.z / l};
}

// Corners projected from p onto the plane y = h, as (x, z).
struct flat2 {
    double x = 0;
    double z = 0;
};

// Follows the line from p through q to height h, so q must not be level with p. From p = (0, 0,
// 0), q = (1, 1, 2) and h = 2 give s = 2 and the point (2, 4).
flat2 projectOnto(const vec3& q, const vec3& p, double h) {
    const double s = (h - p.y) / (q.y - p.y);
    return {p.x + s * (q.x - p.x), p.z + s * (q.z - p.z)};
}

// Whether the axis perpendicular to edge a-b separates the two point sets.
bool separates(const flat2& a, const flat2& b, const flat2* u, int nu, const flat2* w, int nw) {
    // The edge turned by a quarter. Its length does not matter, since both sets are measured along
    // the same axis.
    const double ax = -(b.z - a.z);
    const double az = b.x - a.x;
    double uMin = 1e300;
    double uMax = -1e300;
    double wMin = 1e300;
    double wMax = -1e300;
    for (int k = 0; k < nu; ++k) {
        const double s = ax * u[k].x + az * u[k].z;
        uMin = std::fmin(uMin, s);
        uMax = std::fmax(uMax, s);
    }
    for (int k = 0; k < nw; ++k) {
        const double s = ax * w[k].x + az * w[k].z;
        wMin = std::fmin(wMin, s);
        wMax = std::fmax(wMax, s);
    }
    // The comparison is strict, so sets that merely touch are not separated.
    return uMax < wMin || wMax < uMin;
}

} // namespace

// Returns the distance along the ray in lengths of d, or -1 for a miss. A triangle behind o also
// gives a negative value, so one test for t > 0 rejects both.
double meetTriangle(const vec3& o, const vec3& d, const vec3& p0, const vec3& p1, const vec3& p2) {
    const vec3 e1 = p1 - p0;
    const vec3 e2 = p2 - p0;
    const vec3 h = cross(d, e2);
    const double det = dot(e1, h);
    if (det == 0) {
        return -1;
    }
    const double f = 1 / det;
    const vec3 s = o - p0;
    const double u = f * dot(s, h);
    if (u < 0 || u > 1) {
        return -1;
    }
    const vec3 q = cross(s, e1);
    const double v = f * dot(d, q);
    if (v < 0 || u + v > 1) {
        return -1;
    }
    return f * dot(e2, q);
}

// Any shader that is not flat, and a null one, gives opaque black.
fcolor flatColourOf(const shader* s) {
    const auto* flat = dynamic_cast<const flatColorShader*>(s);
    return flat != nullptr ? flat->color : fcolor{0, 0, 0, 1};
}

// Tries every triangle of the bodies up to drawCount and skips bodies that are not polygonal. On a
// miss hit is left as it was, so read it only when the result is true.
bool nearestHit(const bodyList& list, const vec3& origin, const vec3& direction, rayHit& hit) {
    bool found = false;
    for (int b = 0; b < list.drawCount; ++b) {
        const polyBody* pb = list.bodies[b]->asPolyBody();
        if (pb == nullptr) {
            continue;
        }
        for (const indexTriple& tri : pb->triangles) {
            const vec3& p0 = pb->points[tri.i0];
            const vec3& p1 = pb->points[tri.i1];
            const vec3& p2 = pb->points[tri.i2];
            vec3 n = unit(cross(p1 - p0, p2 - p0));
            if (dot(n, direction) >= 0) {
                if (!pb->twoSided) {
                    continue; // the back of a one-sided triangle is not drawn
                }
                // Turns the normal of a two-sided triangle toward the ray's origin, so that light
                // is gathered on the side being looked at.
                n = -n;
            }
            const double t = meetTriangle(origin, direction, p0, p1, p2);
            if (t > 0 && (!found || t < hit.t)) {
                found = true;
                hit = {list.bodies[b], origin + t * direction, n, t};
            }
        }
    }
    return found;
}

// The direction is not normalised, so hit.t counts in distances from the eye to the image point.
// On a miss the colour is opaque black and owner is not written.
fcolor pointColour(const bodyList& list, const rayCamera& camera, double x, double y, int depth,
                   const body** owner) {
    const vec3 direction = camera.imagePoint({x, y}) - camera.eye;
    rayHit hit;
    if (!nearestHit(list, camera.eye, direction, hit)) {
        return {0, 0, 0, 1};
    }
    if (owner != nullptr) {
        *owner = hit.owner;
    }
    const shader* s = hit.owner->surfaceShader.get();
    if (const auto* diffuse = dynamic_cast<const lambertianShader*>(s)) {
        const fcolor base = flatColourOf(diffuse->base.get());
        const fcolor light = incomingLight(list, hit.point, hit.normal, depth);
        // Alpha comes from the gathered light alone; the base colour's alpha plays no part.
        return {light.r * base.r, light.g * base.g, light.b * base.b, light.a};
    }
    return flatColourOf(s);
}

fcolor pixelMean(const bodyList& list, const rayCamera& camera, int j, int i, int n, int depth,
                 int& bodiesSeen) {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
    std::set<const body*> seen;
    for (int v = 0; v < n; ++v) {
        for (int u = 0; u < n; ++u) {
            const double x = j + (u + 0.5) / n;
            const double y = i + (v + 0.5) / n;
            // Reset for each sample, because a miss leaves it alone. The background then enters
            // the set as null and counts as one body: a pixel showing one body and some background
            // reports 2.
            const body* owner = nullptr;
            const fcolor c = pointColour(list, camera, x, y, depth, &owner);
            r += c.r;
            g += c.g;
            b += c.b;
            a += c.a;
            seen.insert(owner);
        }
    }
    bodiesSeen = static_cast<int>(seen.size());
    const double count = static_cast<double>(n) * n;
    return {static_cast<float>(r / count), static_cast<float>(g / count), static_cast<float>(b / count),
            static_cast<float>(a / count)};
}

// Sums Lambert's edge terms and drops the sign, so either corner order will do. Nothing is cut at
// the tangent plane, so the whole polygon must lie ahead of it, and no two successive corners may
// lie in line with p, as their cross product would be zero.
double polygonFormFactor(const vec3* corners, int count, const vec3& p, const vec3& n) {
    double sum = 0;
    for (int k = 0; k < count; ++k) {
        const vec3 u = unit(corners[k] - p);
        const vec3 w = unit(corners[(k + 1) % count] - p);
        // Rounding can carry the product of two unit vectors slightly past 1, where acos gives
        // NaN.
        const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, dot(u, w))));
        sum += angle * dot(n, unit(cross(u, w)));
    }
    return std::fabs(sum) / (2 * kPi);
}

// Projects the triangle from p onto the plane y = h and looks for a separating axis among the
// edges of both shapes. The corners must form a convex polygon in that plane, since only their x
// and z are read, with at most 8 of them to fit the array. Which shape is nearer to p is not
// examined, and shapes that just touch count as overlapping.
bool hidesPart(const vec3* triangle, const vec3* corners, int count, const vec3& p, double h) {
    flat2 t[3];
    for (int k = 0; k < 3; ++k) {
        t[k] = projectOnto(triangle[k], p, h);
    }
    flat2 c[8];
    for (int k = 0; k < count; ++k) {
        c[k] = {corners[k].x, corners[k].z};
    }
    for (int k = 0; k < 3; ++k) {
        if (separates(t[k], t[(k + 1) % 3], t, 3, c, count)) {
            return false;
        }
    }
    for (int k = 0; k < count; ++k) {
        if (separates(c[k], c[(k + 1) % count], t, 3, c, count)) {
            return false;
        }
    }
    return true;
}

} // namespace rayOracle
