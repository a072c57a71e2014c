#pragma once

#include "bodies/geometry.h"
#include "bodies/image_geometry.h"

// Maps image points to points of the image plane and 3-D points to image coordinates with inverse
// depth. Set up like a look-at camera, then optionally sized to an image of width x height pixels
// spread over a horizontal field of view.
struct rayCamera {
    vec3 eye;
    vec3 target; // after lookAt the look-at point; after setImage the image origin (0, 0)
    vec3 xAxis;
    vec3 yAxis;
    vec3 back; // unit vector from target towards eye
    float projection[4][4] = {};
    // The same rows in double precision, for points relative to the eye, used instead when
    // doubleProjection is set: for views whose near plane lies so close to the eye that single-precision
    // depths would lose their digits, and for every camera sized to an image (pixel views), whose near-plane
    // crossings project far across the image. lookAt clears it, setImage sets it.
    double projectionDouble[4][4] = {};
    bool doubleProjection = false;
    // The same entries widened to double, as project() uses them (the widening is exact).
    double projectionWide[4][4] = {};
    int width = -1;
    int height = -1;

    rayCamera& lookAt(const vec3& eyePoint, const vec3& targetPoint, vec3 up);
    void setImage(int imageWidth, int imageHeight, double fieldOfView);
    void updateProjection();

    // Whether the camera can be built in floating point: its projection is finite and a pixel spans
    // enough units in the last place of the eye's and the image origin's coordinates for the planes
    // through the eye and a pixel's edges to be well defined. False for a field of view so small, or an
    // eye so far from the origin, that neighbouring pixels' corners (nearly) coincide.
    bool finite() const;

    vec3 imagePoint(const point2& p) const {
        return {p.x * xAxis.x + target.x + p.y * yAxis.x, p.x * xAxis.y + target.y + p.y * yAxis.y,
                p.x * xAxis.z + target.z + p.y * yAxis.z};
    }

    // Image coordinates (x, y) of p and its inverse depth z: 1 on the image plane, larger nearer the eye.
    vec3 project(const vec3& p) const {
        if (doubleProjection) {
            return projectInDouble(p);
        }
        const double(&m)[4][4] = projectionWide;
        double w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
        float r = static_cast<float>(1.0 / w);
        double x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
        double y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
        double z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
        return {r * x, r * y, r * z};
    }

    vec3 projectInDouble(const vec3& p) const {
        const double(&m)[4][4] = projectionDouble;
        const vec3 d = p - eye;
        // Relative to the eye, so that depths near it keep their digits.
        const double w = m[3][0] * d.x + m[3][1] * d.y + m[3][2] * d.z + m[3][3];
        const double r = 1.0 / w;
        const double x = m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z + m[0][3];
        const double y = m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z + m[1][3];
        const double z = m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z + m[2][3];
        return {r * x, r * y, r * z};
    }
};
