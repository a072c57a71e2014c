/*
 * Computes how much of a pixel window a set of triangles covers, using exact arithmetic where
 * rounding could change the answer. The constructor does the work that depends on the camera: it
 * drops triangles the eye cannot see, clips the rest at the near plane, projects their corners and
 * stores each as a convex polygon with its bounding box. coveredArea then only reads those
 * polygons, so one oracle can serve many windows. Depth plays no part after clipping, because a
 * union does not depend on which triangle is in front.
 */
#include "tests/oracles/coverage_oracle.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_set_2.h>
#include <CGAL/convex_hull_2.h>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "tests/oracles/near_clip.h"

// The only translation unit that includes the polygon library: it is heavy to compile.
namespace coverage {

namespace {

using kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using exactPoint = kernel::Point_2;
using exactPolygon = CGAL::Polygon_2<kernel>;
using exactPolygonSet = CGAL::Polygon_set_2<kernel>;
using exactPolygonWithHoles = CGAL::Polygon_with_holes_2<kernel>;

// Holes run clockwise and so have negative area; taking the absolute value makes the subtraction
// independent of that. An outer area of 4 with a hole of -1 gives 3.
kernel::FT exactArea(const exactPolygonWithHoles& p) {
    kernel::FT sum = p.outer_boundary().area();
    for (auto hole = p.holes_begin(); hole != p.holes_end(); ++hole) {
        sum -= CGAL::abs(hole->area());
    }
    return sum;
}

} // namespace

point2 exactImagePoint(const rayCamera& camera, const vec3& q) {
    using FT = kernel::FT;
    // The coordinates are converted before subtracting, so the difference is exact, not a rounded
    // double.
    const auto column = [](const vec3& a, const vec3& b) {
        return std::array<FT, 3>{FT(a.x) - FT(b.x), FT(a.y) - FT(b.y), FT(a.z) - FT(b.z)};
    };
    const auto det = [](const std::array<FT, 3>& a, const std::array<FT, 3>& b, const std::array<FT, 3>& c) {
        return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    };
    const vec3 origin = {0, 0, 0};
    const std::array<FT, 3> u = column(q, camera.eye);
    const std::array<FT, 3> x = column(origin, camera.xAxis); // -xAxis
    const std::array<FT, 3> y = column(origin, camera.yAxis); // -yAxis
    const std::array<FT, 3> t = column(camera.target, camera.eye);
    // Zero when the line from the eye to q is parallel to the image plane, so q must not lie
    // there. With the eye at the origin, target (0,0,-1), axes x and y, and q = (2,4,-2), d is -2
    // and the two numerators are -2 and -4, giving the image point (1, 2).
    const FT d = det(u, x, y);
    // Forcing the exact value first makes to_double round the true quotient and not a lazy
    // approximation of it.
    return {CGAL::to_double(CGAL::exact(det(u, t, y) / d)), CGAL::to_double(CGAL::exact(det(u, x, t) / d))};
}

// The bounds are taken from the same rounded corners as the polygon, so rejecting by them is
// exact.
struct oracle::projected {
    exactPolygon polygon; // convex, counter-clockwise
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;
};

// Callers may index the result by counting triangles body by body, as directLight does, so the
// order must stay; bodies that are not a polyBody add nothing.
std::vector<worldTriangle> trianglesOf(const bodyList& list) {
    std::vector<worldTriangle> result;
    for (int i = 0; i < list.bodies.count; ++i) {
        const auto* b = dynamic_cast<const polyBody*>(list.bodies.items[i]);
        if (b == nullptr) {
            continue;
        }
        for (int k = 0; k < b->triangles.count; ++k) {
            const indexTriple& t = b->triangles.items[k];
            worldTriangle w;
            w.p[0] = b->points.items[t.i0];
            w.p[1] = b->points.items[t.i1];
            w.p[2] = b->points.items[t.i2];
            w.twoSided = b->twoSided;
            result.push_back(w);
        }
    }
    return result;
}

namespace {

// Positive on the side from which the corners run counter-clockwise, negative on the other, zero
// in the plane. Corners (0,0,0), (1,0,0), (0,1,0) seen from (0.2, 0.2, 1) give positive.
CGAL::Orientation sideOfEye(const worldTriangle& t, const vec3& eye) {
    using point3 = kernel::Point_3;
    return CGAL::orientation(point3(t.p[0].x, t.p[0].y, t.p[0].z), point3(t.p[1].x, t.p[1].y, t.p[1].z),
                             point3(t.p[2].x, t.p[2].y, t.p[2].z), point3(eye.x, eye.y, eye.z));
}

} // namespace

bool facesEye(const worldTriangle& t, const vec3& eye) {
    return sideOfEye(t, eye) == CGAL::POSITIVE;
}

bool visibleFrom(const worldTriangle& t, const vec3& eye) {
    const CGAL::Orientation side = sideOfEye(t, eye);
    return side == CGAL::POSITIVE || (t.twoSided && side == CGAL::NEGATIVE);
}

oracle::oracle(const rayCamera& camera, const vec3& direction, const std::vector<worldTriangle>& scene,
               double nearDistance) {
    const plane nearPlane = nearClip::nearPlaneOf(camera.eye, direction, nearDistance);
    for (const worldTriangle& t : scene) {
        // Rounding in the projection would give a triangle seen edge-on an area.
        if (!visibleFrom(t, camera.eye)) {
            continue;
        }
        // Clipping must come before projecting: a corner behind the eye would project through it
        // to a misleading image point.
        const std::vector<vec3> front = nearClip::clipToNearPlane(t.p, nearPlane);
        if (front.size() < 3) {
            continue;
        }
        // The convex hull of the projected corners: rounding in the projection may bend a clipped
        // quadrilateral by a few units in the last place, and a hull is always a simple polygon.
        std::vector<exactPoint> corners;
        auto p = std::make_unique<projected>();
        p->minX = p->minY = std::numeric_limits<double>::infinity();
        p->maxX = p->maxY = -std::numeric_limits<double>::infinity();
        for (const vec3& q : front) {
            const point2 r = exactImagePoint(camera, q);
            corners.emplace_back(r.x, r.y);
            p->minX = std::min(p->minX, r.x);
            p->minY = std::min(p->minY, r.y);
            p->maxX = std::max(p->maxX, r.x);
            p->maxY = std::max(p->maxY, r.y);
        }
        std::vector<exactPoint> hull;
        // The hull comes out counter-clockwise, as the polygon set requires, even for a two-sided
        // triangle seen from behind, whose corners project clockwise.
        CGAL::convex_hull_2(corners.begin(), corners.end(), std::back_inserter(hull));
        if (hull.size() < 3) {
            continue; // seen edge-on: no area
        }
        p->polygon = exactPolygon(hull.begin(), hull.end());
        polygons_.push_back(std::move(p));
    }
}

// Defined here because destroying the stored pointers needs the complete type projected, which the
// header only declares.
oracle::~oracle() = default;

int oracle::polygonCount() const {
    return static_cast<int>(polygons_.size());
}

double oracle::coveredArea(double x0, double y0, double side) const {
    const double x1 = x0 + side;
    const double y1 = y0 + side;
    const exactPoint window[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::vector<const projected*> candidates;
    for (const auto& p : polygons_) {
        // The comparisons include equality: for the window [8, 9], a polygon starting at x = 9
        // shares only an edge and adds no area.
        if (p->maxX <= x0 || p->minX >= x1 || p->maxY <= y0 || p->minY >= y1) {
            continue; // touches the window at most along its boundary
        }
        // A polygon holding the whole window: the union within the window is the window.
        bool holdsWindow = true;
        for (const exactPoint& c : window) {
            // A corner on the polygon's boundary counts as held. Since the polygon is convex,
            // holding the four corners means holding the whole window.
            if (p->polygon.bounded_side(c) == CGAL::ON_UNBOUNDED_SIDE) {
                holdsWindow = false;
                break;
            }
        }
        if (holdsWindow) {
            return side * side;
        }
        candidates.push_back(p.get());
    }
    if (candidates.empty()) {
        return 0;
    }
    exactPolygonSet covered;
    for (const projected* p : candidates) {
        // Joining counts overlaps once: [8, 8.5] x [8, 9] and [8, 9] x [8, 8.5] have area 0.5 each
        // but cover 0.75.
        covered.join(p->polygon);
    }
    covered.intersection(exactPolygon(std::begin(window), std::end(window)));
    std::vector<exactPolygonWithHoles> pieces;
    covered.polygons_with_holes(std::back_inserter(pieces));
    kernel::FT area = 0;
    // The pieces of a polygon set do not overlap, so their areas can simply be added; the sum
    // stays exact until the return.
    for (const exactPolygonWithHoles& piece : pieces) {
        area += exactArea(piece);
    }
    return CGAL::to_double(CGAL::exact(area));
}

} // namespace coverage
