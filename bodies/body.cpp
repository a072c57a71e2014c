/*
 * Derives a plane and a unit normal from three corners, which later ray hits read; the polygon
 * constructor then stores those corners as a single triangle.
 */
#include "bodies/body.h"

#include <cmath>

planar::planar(bool isTwoSided, std::shared_ptr<shader> bodyShader, const vec3& p0, const vec3& p1,
               const vec3& p2)
    : polyBody(isTwoSided, std::move(bodyShader)), plane(planeFromPoints(p0, p1, p2)) {
    double length = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
    normal = {plane.a / length, plane.b / length, plane.c / length};
}

void planar::countPrimitives(int& pointCount, int& triangleCount) const {
    pointCount += points.count;
    triangleCount += triangles.count;
}

bool planar::intersect(const ray& r, surfaceHit& hit) const {
    double num = plane.a * r.origin.x + plane.b * r.origin.y + plane.c * r.origin.z + plane.d;
    double den = plane.a * r.direction.x + plane.b * r.direction.y + plane.c * r.direction.z;
    // Solves plane(origin + s * direction) = 0, where any scale of the plane cancels: for the
    // plane y = 0, origin y = 2 and direction y = -4, s = -(2 / -4) = 0.5.
    double s = -(num / den);
    hit.point = r.origin + s * r.direction;
    hit.normal = normal;
    return true;
}

polygon::polygon(bool isTwoSided, std::shared_ptr<shader> bodyShader, const vec3& p0, const vec3& p1,
                 const vec3& p2)
    : planar(isTwoSided, std::move(bodyShader), p0, p1, p2) {
    points.reserveExact(3);
    points.append(p0);
    points.append(p1);
    points.append(p2);
    triangles.reserveExact(1);
    triangles.append({0, 1, 2});
}
