#include "bodies/polygon_triangulation.h"

#include <cmath>

namespace {

struct point2 {
    double x = 0;
    double y = 0;
};

// Twice the signed area of the triangle p, q, r: positive when counter-clockwise.
double orientation(const point2& p, const point2& q, const point2& r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Whether the triangle of three corners has area in space: only a corner whose triangle has none may be
// dropped, whatever its turn in the plane the polygon is projected onto.
bool hasArea(const vec3& p, const vec3& q, const vec3& r) {
    const vec3 n = cross(q - p, r - p);
    return n.x != 0 || n.y != 0 || n.z != 0;
}

// Whether every corner lies on or to the left of every edge's line: a convex polygon, wound once.
bool convex(const std::vector<point2>& flat) {
    const int n = static_cast<int>(flat.size());
    for (int k = 0; k < n; ++k) {
        const point2& p = flat[k];
        const point2& q = flat[(k + 1) % n];
        for (int j = 0; j < n; ++j) {
            if (orientation(p, q, flat[j]) < 0) {
                return false;
            }
        }
    }
    return true;
}

// Whether p lies inside the counter-clockwise triangle a, b, c or on its border.
bool inTriangle(const point2& p, const point2& a, const point2& b, const point2& c) {
    return orientation(a, b, p) >= 0 && orientation(b, c, p) >= 0 && orientation(c, a, p) >= 0;
}

} // namespace

std::vector<cornerTriple> triangulatePolygon(const std::vector<vec3>& corners) {
    const int n = static_cast<int>(corners.size());
    std::vector<cornerTriple> triangles;
    if (n < 3) {
        return triangles;
    }
    if (n == 3) {
        triangles.push_back({0, 1, 2});
        return triangles;
    }

    // The Newell normal: its largest component names the plane to project onto, its sign the turn that
    // counts as counter-clockwise there.
    vec3 normal;
    for (int k = 0; k < n; ++k) {
        const vec3& p = corners[k];
        const vec3& q = corners[(k + 1) % n];
        normal.x += (p.y - q.y) * (p.z + q.z);
        normal.y += (p.z - q.z) * (p.x + q.x);
        normal.z += (p.x - q.x) * (p.y + q.y);
    }
    const double ax = std::fabs(normal.x);
    const double ay = std::fabs(normal.y);
    const double az = std::fabs(normal.z);
    if (!(ax + ay + az > 0)) {
        return triangles;
    }
    std::vector<point2> flat(n);
    for (int k = 0; k < n; ++k) {
        const vec3& p = corners[k];
        if (az >= ax && az >= ay) {
            flat[k] = normal.z > 0 ? point2{p.x, p.y} : point2{p.y, p.x};
        } else if (ax >= ay) {
            flat[k] = normal.x > 0 ? point2{p.y, p.z} : point2{p.z, p.y};
        } else {
            flat[k] = normal.y > 0 ? point2{p.z, p.x} : point2{p.x, p.z};
        }
    }

    // A convex polygon is fanned from its first corner, as modelling programs cut it: for a polygon that is
    // not planar (a quad of a subdivision surface) the diagonal decides the surface.
    if (convex(flat)) {
        for (int k = 1; k + 1 < n; ++k) {
            if (hasArea(corners[0], corners[k], corners[k + 1])) {
                triangles.push_back({0, k, k + 1});
            }
        }
        return triangles;
    }

    // The corners still to be cut, in polygon order.
    std::vector<int> left(n);
    for (int k = 0; k < n; ++k) {
        left[k] = k;
    }
    int at = 0;
    int tried = 0;
    while (left.size() > 3) {
        const int m = static_cast<int>(left.size());
        const int prev = left[(at + m - 1) % m];
        const int cur = left[at];
        const int next = left[(at + 1) % m];
        const double turn = orientation(flat[prev], flat[cur], flat[next]);
        bool ear = turn == 0;
        if (turn > 0) {
            ear = true;
            for (int k = 0; k < m && ear; ++k) {
                const int other = left[k];
                const point2& p = flat[other];
                const bool isCorner = other == prev || other == cur || other == next;
                const bool onCorner = (p.x == flat[prev].x && p.y == flat[prev].y) ||
                                      (p.x == flat[cur].x && p.y == flat[cur].y) ||
                                      (p.x == flat[next].x && p.y == flat[next].y);
                ear = isCorner || onCorner || !inTriangle(p, flat[prev], flat[cur], flat[next]);
            }
        }
        if (ear) {
            // A corner on the line through its neighbours in the plane is dropped without a triangle only
            // when its triangle has no area in space either.
            if (turn > 0 || hasArea(corners[prev], corners[cur], corners[next])) {
                triangles.push_back({prev, cur, next});
            }
            left.erase(left.begin() + at);
            at %= static_cast<int>(left.size());
            tried = 0;
        } else if (++tried >= m) {
            // No ear left: not a simple polygon. Fan what remains.
            for (int k = 1; k + 1 < m; ++k) {
                triangles.push_back({left[0], left[k], left[k + 1]});
            }
            return triangles;
        } else {
            at = (at + 1) % m;
        }
    }
    if (hasArea(corners[left[0]], corners[left[1]], corners[left[2]])) {
        triangles.push_back({left[0], left[1], left[2]});
    }
    return triangles;
}
