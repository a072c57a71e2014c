#pragma once

// Scene geometry in double precision: points, directions, normals and unnormalised planes.

struct vec3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

inline vec3 operator+(const vec3& a, const vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline vec3 operator-(const vec3& a, const vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline vec3 operator-(const vec3& a) {
    return {-a.x, -a.y, -a.z};
}
inline vec3 operator*(const vec3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline vec3 operator*(double s, const vec3& a) {
    return {s * a.x, s * a.y, s * a.z};
}
inline bool operator==(const vec3& a, const vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const vec3& a, const vec3& b) {
    return !(a == b);
}

inline double dot(const vec3& a, const vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The usual right-handed cross product.
inline vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// a*x + b*y + c*z + d = 0, not normalised; the inside of a clip plane is its non-negative side.
struct plane {
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;

    double valueAt(const vec3& p) const { return a * p.x + b * p.y + c * p.z + d; }

    // The point where the line o + t*dir meets the plane; callers only pass lines that cross it.
    vec3 intersectLine(const vec3& o, const vec3& dir) const {
        double t = -(a * o.x + b * o.y + c * o.z + d) / (a * dir.x + b * dir.y + c * dir.z);
        return {t * dir.x + o.x, t * dir.y + o.y, t * dir.z + o.z};
    }
};

inline bool operator==(const plane& p, const plane& q) {
    return p.a == q.a && p.b == q.b && p.c == q.c && p.d == q.d;
}

// The plane through three points; its normal (a, b, c) = (p1 - p0) x (p2 - p0) points to the side
// from which p0, p1, p2 run counter-clockwise.
inline plane planeFromPoints(const vec3& p0, const vec3& p1, const vec3& p2) {
    vec3 u = p1 - p0;
    vec3 v = p2 - p0;
    plane result;
    result.a = u.y * v.z - u.z * v.y;
    result.b = u.z * v.x - u.x * v.z;
    result.c = u.x * v.y - u.y * v.x;
    result.d = -(result.a * p0.x + result.b * p0.y + result.c * p0.z);
    return result;
}
