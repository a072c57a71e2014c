/*
 * Measures areas of polygon unions and intersections by two independent routes, so that a caller
 * can hold one result against the other. The slab route works on convex pieces with plain
 * arithmetic: it gathers the x-coordinates where the outline can change, then adds up covered
 * length times width. The other route folds the polygons one at a time into a Boost multi-polygon.
 * Intersections come from cutting one convex polygon by each edge of another. Corner lists do not
 * repeat their first corner, so loops close with an index modulo the size, and no state is kept
 * between calls.
 */
#include "tests/oracles/union_area.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

namespace unionArea {

namespace {

// Positive for counter-clockwise corners, negative for clockwise ones, and 0 for an empty list.
// For (0,0), (1,0), (0,1) the terms are 0, 1 and 0, which gives 0.5.
double signedArea(const polygon2& a) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const point2& p = a[i];
        const point2& q = a[(i + 1) % a.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return 0.5 * sum;
}

polygon2 counterClockwise(polygon2 a) {
    if (signedArea(a) < 0) {
        std::reverse(a.begin(), a.end());
    }
    return a;
}

namespace bg = boost::geometry;
using bpoint = bg::model::d2::point_xy<double>;
using bpolygon = bg::model::polygon<bpoint, false>; // counter-clockwise, closed
using bmulti = bg::model::multi_polygon<bpolygon>;

// The Boost ring type is a closed one, so the first corner is appended again at the end.
bpolygon toBoost(const polygon2& corners) {
    bpolygon result;
    for (const point2& p : corners) {
        bg::append(result.outer(), bpoint(p.x, p.y));
    }
    if (!corners.empty()) {
        bg::append(result.outer(), bpoint(corners.front().x, corners.front().y));
    }
    // Reverses a clockwise ring, so that its area is positive and passes the test in
    // areaOfUnionByBoost.
    bg::correct(result);
    return result;
}

} // namespace

double areaOf(const polygon2& a) {
    return std::fabs(signedArea(a));
}

polygon2 clipLeftOf(const polygon2& poly, point2 a, point2 b) {
    auto side = [&](const point2& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
    polygon2 out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const point2& p = poly[i];
        const point2& q = poly[(i + 1) % poly.size()];
        double sp = side(p);
        double sq = side(q);
        if (sp >= 0) {
            out.push_back(p);
        }
        if ((sp >= 0) != (sq >= 0)) {
            // One of the two values is negative and the other is not, so the divisor cannot be
            // zero. With sp = 1 and sq = -3, t is 0.25. When sp is 0 the corner p is entered
            // twice, which adds nothing to the area.
            double t = sp / (sp - sq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

polygon2 clipToConvex(const polygon2& poly, const polygon2& window) {
    // clipLeftOf keeps the left side, which is the inside only for a counter-clockwise window.
    const polygon2 w = counterClockwise(window);
    polygon2 result = poly;
    for (size_t i = 0; i < w.size() && !result.empty(); ++i) {
        result = clipLeftOf(result, w[i], w[(i + 1) % w.size()]);
    }
    return result;
}

bool strictlyInside(const polygon2& t, const point2& p) {
    for (int k = 0; k < 3; ++k) {
        const point2& a = t[k];
        const point2& b = t[(k + 1) % 3];
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) <= 0) {
            return false;
        }
    }
    return true;
}

double areaOfConvexIntersection(const polygon2& a, const polygon2& b) {
    return areaOf(clipToConvex(a, b));
}

double areaOfUnionBySlabs(const std::vector<polygon2>& convex) {
    struct edge {
        point2 p, q;
    };
    std::vector<std::vector<edge>> edges;
    std::vector<double> xs;
    for (const polygon2& poly : convex) {
        // Drops pieces that were clipped away to nothing or to a line. The area is unsigned, so
        // clockwise polygons stay in.
        if (areaOf(poly) <= 0) {
            continue;
        }
        edges.emplace_back();
        for (size_t i = 0; i < poly.size(); ++i) {
            edges.back().push_back({poly[i], poly[(i + 1) % poly.size()]});
            xs.push_back(poly[i].x);
        }
    }
    // Crossings of edges of different polygons (edges of one convex polygon meet only at its corners).
    for (size_t i = 0; i < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            for (const edge& e : edges[i]) {
                for (const edge& f : edges[j]) {
                    point2 d1 = {e.q.x - e.p.x, e.q.y - e.p.y};
                    point2 d2 = {f.q.x - f.p.x, f.q.y - f.p.y};
                    double den = d1.x * d2.y - d1.y * d2.x;
                    // Parallel edges have no single crossing. Where they overlap, the overlap ends
                    // at corners, whose x-coordinates are already listed.
                    if (den == 0) {
                        continue;
                    }
                    point2 w = {f.p.x - e.p.x, f.p.y - e.p.y};
                    double s = (w.x * d2.y - w.y * d2.x) / den;
                    double t = (w.x * d1.y - w.y * d1.x) / den;
                    // For (0,0)-(2,2) and (0,2)-(2,0), den is -8 and s and t are both 0.5, so x =
                    // 1 is added.
                    if (s >= 0 && s <= 1 && t >= 0 && t <= 1) {
                        xs.push_back(e.p.x + s * d1.x);
                    }
                }
            }
        }
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    double area = 0;
    std::vector<std::pair<double, double>> spans;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        const double x = 0.5 * (xs[k] + xs[k + 1]);
        spans.clear();
        for (const std::vector<edge>& poly : edges) {
            double lo = INFINITY;
            double hi = -INFINITY;
            for (const edge& e : poly) {
                // Vertical edges have both ends on one side and are skipped, which also keeps the
                // division below from meeting a zero.
                if ((e.p.x < x) != (e.q.x < x)) {
                    double y = e.p.y + (x - e.p.x) * (e.q.y - e.p.y) / (e.q.x - e.p.x);
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
            }
            if (lo < hi) {
                spans.push_back({lo, hi});
            }
        }
        std::sort(spans.begin(), spans.end());
        double length = 0;
        double top = -INFINITY;
        for (const auto& s : spans) {
            // Spans are sorted by lower end, so only the part above top is new. {0,2}, {1,3},
            // {5,6} add 2, 1 and 1; a span that ends at or below top adds nothing.
            if (s.second > top) {
                length += s.second - std::max(s.first, top);
                top = s.second;
            }
        }
        area += length * (xs[k + 1] - xs[k]);
    }
    return area;
}

double areaOfUnionByBoost(const std::vector<polygon2>& polygons) {
    bmulti acc;
    for (const polygon2& p : polygons) {
        bpolygon next = toBoost(p);
        if (bg::area(next) <= 0) {
            continue;
        }
        bmulti merged;
        bg::union_(acc, next, merged);
        acc = std::move(merged);
    }
    return bg::area(acc);
}

} // namespace unionArea
