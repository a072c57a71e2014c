#include "tests/oracles/light_oracle.h"

#include <cmath>
#include <iterator>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_set_2.h>
#include <CGAL/convex_hull_2.h>

// Includes the polygon library, like the coverage oracle: heavy to compile, so kept to itself.
namespace lightOracle {

namespace {

using kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using exactPoint = kernel::Point_2;
using exactPolygon = CGAL::Polygon_2<kernel>;
using exactPolygonSet = CGAL::Polygon_set_2<kernel>;
using exactPolygonWithHoles = CGAL::Polygon_with_holes_2<kernel>;

constexpr double kTwoPi = 6.28318530717958647692;

vec3 unit(const vec3& v) {
    return v * (1.0 / std::sqrt(dot(v, v)));
}

// An orthonormal right-handed frame (e1, e2, n) of the point's own choosing.
struct frame {
    vec3 origin;
    vec3 e1;
    vec3 e2;
    vec3 n;
};

frame frameAt(const vec3& point, const vec3& n) {
    // The axis least aligned with n keeps the cross product well away from zero.
    const vec3 axis = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? vec3{1, 0, 0}
                      : std::fabs(n.y) <= std::fabs(n.z)                                   ? vec3{0, 1, 0}
                                                                                           : vec3{0, 0, 1};
    const vec3 e1 = unit(cross(n, axis));
    return {point, e1, cross(n, e1), n};
}

// A point in the frame's coordinates (along e1, e2 and n), exactly: the frame's rounded axes are a fixed
// linear map, and nothing after them rounds.
struct framePoint {
    kernel::FT x;
    kernel::FT y;
    kernel::FT z;
};

framePoint inFrame(const frame& f, const vec3& q) {
    const kernel::FT dx = kernel::FT(q.x) - kernel::FT(f.origin.x);
    const kernel::FT dy = kernel::FT(q.y) - kernel::FT(f.origin.y);
    const kernel::FT dz = kernel::FT(q.z) - kernel::FT(f.origin.z);
    const auto along = [&](const vec3& e) { return dx * e.x + dy * e.y + dz * e.z; };
    return {along(f.e1), along(f.e2), along(f.n)};
}

// The part of t at least nearDistance above the tangent plane, projected centrally onto the plane at unit
// distance along n, as a convex counter-clockwise polygon, all in exact arithmetic; false when nothing with
// area is left.
bool projectedPolygon(const frame& f, double nearDistance, const coverage::worldTriangle& t,
                      exactPolygon& result) {
    const framePoint c[3] = {inFrame(f, t.p[0]), inFrame(f, t.p[1]), inFrame(f, t.p[2])};
    const kernel::FT cut(nearDistance);
    std::vector<exactPoint> corners;
    const auto project = [&](const kernel::FT& x, const kernel::FT& y, const kernel::FT& z) {
        corners.emplace_back(x / z, y / z);
    };
    for (int i = 0; i < 3; ++i) {
        const framePoint& a = c[i];
        const framePoint& b = c[(i + 1) % 3];
        const kernel::FT fa = a.z - cut;
        const kernel::FT fb = b.z - cut;
        if (fa >= 0) {
            project(a.x, a.y, a.z);
        }
        if ((fa >= 0) != (fb >= 0)) {
            const kernel::FT s = fa / (fa - fb);
            project(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z));
        }
    }
    std::vector<exactPoint> hull;
    CGAL::convex_hull_2(corners.begin(), corners.end(), std::back_inserter(hull));
    if (hull.size() < 3) {
        return false;
    }
    result = exactPolygon(hull.begin(), hull.end());
    return true;
}

// Lambert's sum over the directions (x, y, 1) of plane points, each edge's cross and dot products taken
// exactly before they are rounded: corners of parts just above the cut lie far out in the plane, where
// products of rounded coordinates would cancel.
template <typename iterator> double lambertOfPlanePoints(iterator first, iterator last) {
    std::vector<exactPoint> points(first, last);
    double sum = 0;
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        const exactPoint& u = points[i];
        const exactPoint& v = points[(i + 1) % count];
        const double cx = CGAL::to_double(u.y() - v.y());
        const double cy = CGAL::to_double(v.x() - u.x());
        const double cz = CGAL::to_double(u.x() * v.y() - u.y() * v.x());
        const double dotProduct = CGAL::to_double(u.x() * v.x() + u.y() * v.y() + 1);
        const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
        if (length == 0) {
            continue; // no angle, or a corner repeated
        }
        sum += std::atan2(length, dotProduct) * cz / length;
    }
    return sum / kTwoPi;
}

} // namespace

double lambertFormFactor(const std::vector<vec3>& directions, const vec3& n) {
    double sum = 0;
    const size_t count = directions.size();
    for (size_t i = 0; i < count; ++i) {
        const vec3& u = directions[i];
        const vec3& v = directions[(i + 1) % count];
        const vec3 c = cross(u, v);
        const double length = std::sqrt(dot(c, c));
        if (length == 0) {
            continue; // no angle, or a corner repeated
        }
        sum += std::atan2(length, dot(u, v)) * dot(n, c) / length;
    }
    return sum / kTwoPi;
}

double visibleFormFactor(const vec3& point, const vec3& normal, const coverage::worldTriangle& light,
                         const std::vector<coverage::worldTriangle>& occluders, double nearDistance) {
    if (!coverage::visibleFrom(light, point)) {
        return 0;
    }
    const frame f = frameAt(point, normal);
    exactPolygon lit;
    if (!projectedPolygon(f, nearDistance, light, lit)) {
        return 0;
    }
    exactPolygonSet visible(lit);
    for (const coverage::worldTriangle& o : occluders) {
        exactPolygon shadow;
        // An occluder hides from either side; only the light must face the point.
        if (projectedPolygon(f, nearDistance, o, shadow)) {
            visible.difference(shadow);
        }
    }
    std::vector<exactPolygonWithHoles> pieces;
    visible.polygons_with_holes(std::back_inserter(pieces));
    double sum = 0;
    for (const exactPolygonWithHoles& piece : pieces) {
        // The outer boundary runs counter-clockwise and the holes clockwise, so holes count negative.
        sum += lambertOfPlanePoints(piece.outer_boundary().vertices_begin(),
                                    piece.outer_boundary().vertices_end());
        for (auto hole = piece.holes_begin(); hole != piece.holes_end(); ++hole) {
            sum += lambertOfPlanePoints(hole->vertices_begin(), hole->vertices_end());
        }
    }
    return sum;
}

} // namespace lightOracle
