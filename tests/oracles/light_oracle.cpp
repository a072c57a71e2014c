#include "tests/oracles/light_oracle.h"

#include <cmath>
#include <iterator>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_set_2.h>
#include <CGAL/convex_hull_2.h>

#include "tests/oracles/near_clip.h"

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

    // The central projection onto the plane at unit distance along n, in (e1, e2) coordinates.
    exactPoint project(const vec3& q) const {
        const vec3 d = q - origin;
        const double w = dot(d, n);
        return {dot(d, e1) / w, dot(d, e2) / w};
    }
};

frame frameAt(const vec3& point, const vec3& n) {
    // The axis least aligned with n keeps the cross product well away from zero.
    const vec3 axis = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? vec3{1, 0, 0}
                      : std::fabs(n.y) <= std::fabs(n.z)                                   ? vec3{0, 1, 0}
                                                                                           : vec3{0, 0, 1};
    const vec3 e1 = unit(cross(n, axis));
    return {point, e1, cross(n, e1), n};
}

// The projection of the part of t in front of the near plane as a convex counter-clockwise polygon;
// false when nothing with area is left.
bool projectedPolygon(const frame& f, const plane& nearPlane, const coverage::worldTriangle& t,
                      exactPolygon& result) {
    std::vector<exactPoint> corners;
    for (const vec3& q : nearClip::clipToNearPlane(t.p, nearPlane)) {
        corners.push_back(f.project(q));
    }
    std::vector<exactPoint> hull;
    CGAL::convex_hull_2(corners.begin(), corners.end(), std::back_inserter(hull));
    if (hull.size() < 3) {
        return false;
    }
    result = exactPolygon(hull.begin(), hull.end());
    return true;
}

template <typename iterator> double lambertOfPlanePoints(iterator first, iterator last) {
    std::vector<vec3> directions;
    for (iterator p = first; p != last; ++p) {
        directions.push_back({CGAL::to_double(p->x()), CGAL::to_double(p->y()), 1});
    }
    return lambertFormFactor(directions, {0, 0, 1});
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
    const plane nearPlane = nearClip::nearPlaneOf(point, normal, nearDistance);
    exactPolygon lit;
    if (!projectedPolygon(f, nearPlane, light, lit)) {
        return 0;
    }
    exactPolygonSet visible(lit);
    for (const coverage::worldTriangle& o : occluders) {
        exactPolygon shadow;
        // An occluder hides from either side; only the light must face the point.
        if (projectedPolygon(f, nearPlane, o, shadow)) {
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
