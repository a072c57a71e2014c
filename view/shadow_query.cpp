#include "view/shadow_query.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/closed_surfaces.h"
#include "bodies/convex_groups.h"
#include "bodies/shader.h"
#include "visibility/predicates.h"

namespace viewer {

namespace {

constexpr double kOneOverTwoPi = 0.1591549430918955;
// Occluder triangles wholly within this fraction of the near distance of the shaded point's tangent
// plane hide nothing: the shaded surface itself, and faces that lie in its plane up to rounding.
constexpr double kFlatFraction = 1e-6;
// Occluders are clipped to the box of the light's projection widened on every side by this fraction of
// its larger side, so that the clip's edges stay well clear of the light's.
constexpr double kClipWidening = 0.25;
// ... and to the part at least this fraction of the light's height ahead of the point towards the light
// (2^-40): nearer parts, whose directions are lost to the rounding of the point, would divide by zero.
constexpr double kNearestFraction = 9.094947017729282e-13;
// A convex group is cut by its outline only when every corner lies between the point and the light's
// plane by this much, relative to the size of the plane's terms: then its projection is the hull of its
// outline's.
constexpr double kGroupClearance = 1e-9;

// A convex group of at most this many corners is cut by the hull of all its corners, which its outline's
// hull is, found faster than its outline.
constexpr int kAllCornersUpTo = 12;

// By closed surface, in a query: not yet looked at, wholly above the tangent plane, or not.
enum : std::uint8_t { kUnseen = 0, kAbove = 1, kNotAbove = 2 };
// By convex group, in a query: not yet met, or met.
enum : std::uint8_t { kGroupUnmet = 0, kGroupMet = 1 };

vec3 unitOf(const vec3& v) {
    return v * (1.0 / std::sqrt(dot(v, v)));
}

bool lexLess(const vec3& a, const vec3& b) {
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z < b.z)));
}

bool lexLess(const point2& a, const point2& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// The point where the segment a-b crosses the zero of a linear function with values va and vb at its ends,
// computed from the smaller end, so that two polygons sharing the segment get the same point.
template <class P> P crossingOf(const P& a, double va, const P& b, double vb);

template <> vec3 crossingOf(const vec3& a, double va, const vec3& b, double vb) {
    if (lexLess(b, a)) {
        return crossingOf(b, vb, a, va);
    }
    double t = va / (va - vb);
    t = t >= 0 ? (t <= 1 ? t : 1) : 0; // also for a NaN
    return {(b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y, (b.z - a.z) * t + a.z};
}

template <> point2 crossingOf(const point2& a, double va, const point2& b, double vb) {
    if (lexLess(b, a)) {
        return crossingOf(b, vb, a, va);
    }
    double t = va / (va - vb);
    t = t >= 0 ? (t <= 1 ? t : 1) : 0;
    return {(b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y};
}

// Twice the signed area of a polygon.
double doubledArea(const point2* p, int n) {
    double sum = 0;
    for (int k = 1; k + 1 < n; ++k) {
        sum += (p[k].x - p[0].x) * (p[k + 1].y - p[0].y) - (p[k + 1].x - p[0].x) * (p[k].y - p[0].y);
    }
    return sum;
}

} // namespace

namespace {

// atan(x) = x + x z q(z), z = x^2, on 0 <= x <= tan(pi/8): q is the Chebyshev fit of degree 9 to
// (atan(x)/x - 1)/z, within 8.7e-16 of it over the interval (checked at 60 digits on a dense grid).
constexpr double kAtanFit[10] = {0.02275052699336167,  -0.04483334622272886, 0.05736332165907643,
                                 -0.06649613695291669, 0.0769105515839315,   -0.09090852557176049,
                                 0.11111109636534361,  -0.1428571426609662,  0.19999999999898407,
                                 -0.3333333333333325};
constexpr double kTanEighthPi = 0.41421356237309503;
constexpr double kQuarterPi = 0.78539816339744831;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.1415926535897931;

// atan(t) for 0 <= t <= 1; above tan(pi/8) by atan(t) = pi/4 + atan((t - 1)/(t + 1)).
inline double atanOfUnitRatio(double t) {
    const bool reduced = t > kTanEighthPi;
    const double x = reduced ? (t - 1) / (t + 1) : t;
    const double z = x * x;
    double q = kAtanFit[0];
    for (int k = 1; k < 10; ++k) {
        q = q * z + kAtanFit[k];
    }
    const double r = x + x * (z * q);
    return reduced ? kQuarterPi + r : r;
}

// Scratch grows at least to this many items and then by doubling, so that a worker's arrays settle after
// a few queries whatever the frame's size.
constexpr int kFirstRoom = 256;

template <class T> void makeRoom(growable<T>& g, int n) {
    if (n > g.capacity) {
        g.reserveExact(std::max({n, 2 * g.capacity, kFirstRoom}));
    }
}

} // namespace

// The error, bounded term by term: the fit's 8.7e-16 times z |x| <= 0.0711 (6.2e-17); the ratio's rounding,
// relative 2^-53, moves atan by at most half of that absolutely (5.6e-17); the reduced argument's rounding,
// relative 3 * 2^-53 at most, moves it by 1.4e-16; the sum x + x z q and the polynomial, 1.1e-16 with
// the rounding of the small correction; adding pi/4, half an ulp of pi/2 and the constant's (1.7e-16); and
// pi/2 - r or pi - r, half an ulp of pi and the constant's (4.4e-16). In all below 1e-15.
double edgeAngle(double sine, double cosine) {
    const double a = std::fabs(cosine);
    double r;
    if (sine <= a) {
        if (!(a > 0)) {
            return 0; // both zero: no angle
        }
        r = atanOfUnitRatio(sine / a);
    } else {
        r = kHalfPi - atanOfUnitRatio(a / sine);
    }
    return cosine < 0 ? kPi - r : r;
}

bool shadowQuery::incoming(const bodyList& list, const vec3& point, const vec3& normal,
                           const ::body* const* others, int otherCount, fcolor& out) {
    if (!formFactors(list, point, normal, others, otherCount)) {
        return false;
    }
    fcolor acc = {0, 0, 0, 1};
    for (int i = 0; i < list.lightCount; ++i) {
        const fcolor& c = static_cast<const flatColorShader&>(*list.bodies[i]->surfaceShader).color;
        const double formFactor = lightFactors[i];
        acc.r += formFactor * c.r;
        acc.g += formFactor * c.g;
        acc.b += formFactor * c.b;
        acc.a += formFactor * c.a;
    }
    out = acc;
    return true;
}

bool shadowQuery::formFactors(const bodyList& list, const vec3& point, const vec3& normal,
                              const ::body* const* others, int otherCount) {
    for (int i = 0; i < list.lightCount; ++i) {
        const polyBody* light = list.bodies[i]->asPolyBody();
        const shader* s = light != nullptr ? light->surfaceShader.get() : nullptr;
        if (s == nullptr || typeid(*s) != typeid(flatColorShader)) {
            return false;
        }
    }
    point_ = point;
    normal_ = normal;
    list_ = &list;
    flatHeight_ = kFlatFraction * list.nearDistance;
    if (!gatherOccluders(list, others, otherCount)) {
        return false;
    }
    lightFactors.clear();
    for (int i = 0; i < list.lightCount; ++i) {
        const polyBody& light = *list.bodies[i]->asPolyBody();
        double formFactor = 0;
        for (const indexTriple& t : light.triangles) {
            if (!namesPoints(t, light.points.count)) {
                continue;
            }
            const vec3 corners[3] = {light.points[t.i0], light.points[t.i1], light.points[t.i2]};
            formFactor += lightFormFactor(corners, light.twoSided);
        }
        lightFactors.append(formFactor);
    }
    return true;
}

bool shadowQuery::gatherOccluders(const bodyList& list, const ::body* const* others, int otherCount) {
    triangles_.clear();
    groups_.clear();
    outlineOf_.clear();
    outlineWs_.clear();
    const convexGroups* groups = list.convex.get();
    const int groupCount = groups != nullptr ? groups->count() : 0;
    groupStates_.reserveExact(groupCount);
    groupStates_.count = groupCount;
    std::fill(groupStates_.begin(), groupStates_.end(), kGroupUnmet);
    const closedSurfaces* closed = list.closed.get();
    const int closedCount = closed != nullptr ? closed->count() : 0;
    closedStates_.reserveExact(closedCount);
    closedStates_.count = closedCount;
    std::fill(closedStates_.begin(), closedStates_.end(), kUnseen);
    tangent_ = {normal_.x, normal_.y, normal_.z, -dot(normal_, point_)};
    for (int i = 0; i < otherCount; ++i) {
        const ::body& b = *others[i];
        if (b.group >= 0 && b.group < groupCount) {
            if (groupStates_[b.group] == kGroupMet) {
                continue;
            }
            groupStates_[b.group] = kGroupMet;
            // The point's own group, and any other that lies behind the tangent plane, hides nothing.
            const convexGroup& g = (*groups)[b.group];
            bool above = false;
            if (static_cast<int>(g.corners.size()) <= kAllCornersUpTo) {
                for (const vec3& c : g.corners) {
                    above = above || !(tangent_.valueAt(c) < flatHeight_);
                }
            } else {
                above = g.anyCornerAtLeast(tangent_, flatHeight_);
            }
            if (above) {
                groups_.append(b.group);
                outlineOf_.append({0, -1});
            }
            continue;
        }
        const polyBody* p = b.asPolyBody();
        if (p == nullptr) {
            return false;
        }
        // The back faces of a closed surface wholly above the tangent plane lie behind its front faces
        // along every ray from the point, which lies outside it.
        bool backsHidden = false;
        const int s = b.closedSurface;
        if (s >= 0 && s < closedCount) {
            std::uint8_t& state = closedStates_[s];
            if (state == kUnseen) {
                state = closed->whollyAbove(s, tangent_, flatHeight_) ? kAbove : kNotAbove;
            }
            backsHidden = state == kAbove;
        }
        addTriangles(*p, backsHidden);
    }
    return true;
}

void shadowQuery::addTriangles(const polyBody& b, bool backsHidden) {
    for (const indexTriple& t : b.triangles) {
        if (!namesPoints(t, b.points.count)) {
            continue;
        }
        const vec3 w0 = b.points[t.i0] - point_;
        const vec3 w1 = b.points[t.i1] - point_;
        const vec3 w2 = b.points[t.i2] - point_;
        const double h = std::max({dot(normal_, w0), dot(normal_, w1), dot(normal_, w2)});
        if (!(h > flatHeight_)) {
            continue;
        }
        if (backsHidden && dot(cross(w1 - w0, w2 - w0), w0) > 0) {
            continue; // the point sees its back
        }
        triangles_.append(w0);
        triangles_.append(w1);
        triangles_.append(w2);
    }
}

double shadowQuery::lightFormFactor(const vec3 (&corners)[3], bool twoSided) {
    const ::plane lp = planeFromPoints(corners[0], corners[1], corners[2]);
    const vec3 axis = {lp.a, lp.b, lp.c};
    const double side = lp.valueAt(point_);
    if (!(side > 0) && !(twoSided && side < 0)) {
        return 0; // seen from behind, or edge on
    }
    lightFrame& f = frame_;
    f.m = side > 0 ? unitOf(axis) : unitOf(-axis);
    f.e1 = unitOf(corners[1] - corners[0]);
    f.e2 = cross(f.m, f.e1);
    f.height = -dot(corners[0] - point_, f.m);
    const double height = f.height;
    if (!(height > 0) || !std::isfinite(height)) {
        return 0;
    }
    f.nu = dot(normal_, f.e1);
    f.nv = dot(normal_, f.e2);
    f.nm = dot(normal_, f.m);

    // The light above the tangent plane, in frame coordinates (along e1, along e2, depth along -m).
    clip3_.clear();
    double above[3];
    vec3 q[3];
    for (int k = 0; k < 3; ++k) {
        const vec3 w = corners[k] - point_;
        above[k] = dot(normal_, w);
        q[k] = {dot(w, f.e1), dot(w, f.e2), -dot(w, f.m)};
    }
    for (int k = 0; k < 3; ++k) {
        const int next = k == 2 ? 0 : k + 1;
        if (above[k] >= 0) {
            clip3_.append(q[k]);
        }
        if ((above[k] >= 0) != (above[next] >= 0)) {
            clip3_.append(crossingOf(q[k], above[k], q[next], above[next]));
        }
    }
    if (clip3_.count < 3) {
        return 0;
    }
    occluder_.clear();
    for (const vec3& p : clip3_) {
        occluder_.append({height * p.x / p.z, height * p.y / p.z});
    }
    const double area = doubledArea(occluder_.items.get(), occluder_.count);
    if (!(area > 0)) {
        if (!(area < 0)) {
            return 0;
        }
        std::reverse(occluder_.begin(), occluder_.end());
    }
    corners_.clear();
    for (const point2& p : occluder_) {
        corners_.append(p);
    }
    piece whole;
    whole.first = 0;
    whole.count = corners_.count;
    whole.low[0] = whole.high[0] = corners_[0].x;
    whole.low[1] = whole.high[1] = corners_[0].y;
    for (const point2& c : corners_) {
        whole.low[0] = std::min(whole.low[0], c.x);
        whole.low[1] = std::min(whole.low[1], c.y);
        whole.high[0] = std::max(whole.high[0], c.x);
        whole.high[1] = std::max(whole.high[1], c.y);
    }
    if (!std::isfinite(whole.low[0]) || !std::isfinite(whole.low[1]) || !std::isfinite(whole.high[0]) ||
        !std::isfinite(whole.high[1])) {
        return 0;
    }
    const double widening =
        kClipWidening * std::max(whole.high[0] - whole.low[0], whole.high[1] - whole.low[1]);
    for (int k = 0; k < 2; ++k) {
        f.clipLow[k] = whole.low[k] - widening;
        f.clipHigh[k] = whole.high[k] + widening;
    }
    pieces_.clear();
    pieces_.append(whole);
    for (int k = 0; k < 2; ++k) {
        leftLow_[k] = whole.low[k];
        leftHigh_[k] = whole.high[k];
    }

    // Every occluder cuts what is left; once nothing is, nothing can change.
    const int triangleCount = triangles_.count / 3;
    for (int t = 0; t < triangleCount && pieces_.count > 0; ++t) {
        if (projectTriangle(f, &triangles_[3 * t])) {
            subtract();
        }
    }
    const convexGroups& groups = *list_->convex;
    for (int k = 0; k < groups_.count && pieces_.count > 0; ++k) {
        if (projectGroupOutline(f, k)) {
            continue;
        }
        // Faces one by one.
        for (const ::body* member : groups[groups_[k]].members) {
            const polyBody& b = *member->asPolyBody();
            for (const indexTriple& t : b.triangles) {
                if (pieces_.count == 0) {
                    break;
                }
                if (!namesPoints(t, b.points.count)) {
                    continue;
                }
                const vec3 w[3] = {b.points[t.i0] - point_, b.points[t.i1] - point_, b.points[t.i2] - point_};
                const double h = std::max({dot(normal_, w[0]), dot(normal_, w[1]), dot(normal_, w[2])});
                if (h > flatHeight_ && projectTriangle(f, w)) {
                    subtract();
                }
            }
        }
    }
    if (pieces_.count == 0) {
        return 0;
    }
    // Counter-clockwise about m, which points away from the light, is clockwise about the direction
    // towards it, in which Lambert's sum counts positive.
    return -edgeSum(f) * kOneOverTwoPi;
}

namespace {

// The six planes through which occluders are clipped, in frame coordinates p: inside the four sides of
// the clip box's cone, in front of the light's plane, and not nearer the point than the nearest depth.
inline double clipValue(int k, const vec3& p, double height, const double* low, const double* high,
                        double nearest) {
    switch (k) {
    case 0:
        return height * p.x - low[0] * p.z;
    case 1:
        return high[0] * p.z - height * p.x;
    case 2:
        return height * p.y - low[1] * p.z;
    case 3:
        return high[1] * p.z - height * p.y;
    case 4:
        return height - p.z;
    default:
        return p.z - nearest;
    }
}

constexpr int kClipPlanes = 6;

} // namespace

bool shadowQuery::projectTriangle(const lightFrame& f, const vec3* w) {
    const double height = f.height;
    const double nearest = kNearestFraction * height;
    vec3 q[3];
    unsigned outsideAll = (1u << kClipPlanes) - 1;
    unsigned outsideAny = 0;
    for (int k = 0; k < 3; ++k) {
        q[k] = {dot(w[k], f.e1), dot(w[k], f.e2), -dot(w[k], f.m)};
        unsigned outside = 0;
        for (int c = 0; c < kClipPlanes; ++c) {
            if (clipValue(c, q[k], height, f.clipLow, f.clipHigh, nearest) < 0) {
                outside |= 1u << c;
            }
        }
        outsideAll &= outside;
        outsideAny |= outside;
    }
    if (outsideAll != 0) {
        return false;
    }
    clip3_.clear();
    clip3_.append(q[0]);
    clip3_.append(q[1]);
    clip3_.append(q[2]);
    for (int c = 0; c < kClipPlanes && outsideAny != 0; ++c) {
        if ((outsideAny & (1u << c)) == 0) {
            continue;
        }
        clip3Next_.clear();
        const int n = clip3_.count;
        for (int k = 0; k < n; ++k) {
            const vec3& a = clip3_[k];
            const vec3& b = clip3_[k + 1 == n ? 0 : k + 1];
            const double va = clipValue(c, a, height, f.clipLow, f.clipHigh, nearest);
            const double vb = clipValue(c, b, height, f.clipLow, f.clipHigh, nearest);
            if (va >= 0) {
                clip3Next_.append(a);
            }
            if ((va >= 0) != (vb >= 0)) {
                clip3Next_.append(crossingOf(a, va, b, vb));
            }
        }
        std::swap(clip3_, clip3Next_);
        if (clip3_.count < 3) {
            return false;
        }
    }
    occluder_.clear();
    for (const vec3& p : clip3_) {
        occluder_.append({height * p.x / p.z, height * p.y / p.z});
    }
    const double area = doubledArea(occluder_.items.get(), occluder_.count);
    if (!(area > 0)) {
        if (!(area < 0)) {
            return false;
        }
        std::reverse(occluder_.begin(), occluder_.end());
    }
    return true;
}

bool shadowQuery::projectGroupOutline(const lightFrame& f, int k) {
    const convexGroup& g = (*list_->convex)[groups_[k]];
    const double height = f.height;
    // Every corner between the light's plane and the point's parallel plane, by a margin.
    const vec3& o = point_;
    const ::plane towards = {f.m.x, f.m.y, f.m.z, -dot(f.m, o) + height};
    const double size = std::max({g.extent, std::fabs(o.x), std::fabs(o.y), std::fabs(o.z)});
    const double margin = kGroupClearance * convexGroup::planeTerms(towards, {size, size, size});
    const double farthest = height - std::max(margin, kNearestFraction * height);
    const int cornerCount = static_cast<int>(g.corners.size());
    const bool small = cornerCount <= kAllCornersUpTo;
    if (small) {
        for (const vec3& c : g.corners) {
            const double value = towards.valueAt(c);
            if (value < margin || !(value < farthest)) {
                return false;
            }
        }
    } else if (g.anyCornerBelow(towards, margin) || g.anyCornerAtLeast(towards, farthest)) {
        return false;
    }
    outlineRef& ref = outlineOf_[k];
    if (ref.count < 0) {
        outline_.clear();
        if (small) {
            for (int c = 0; c < cornerCount; ++c) {
                outline_.append(c);
            }
        } else {
            g.outlineCorners(point_, outline_, outlineScratch_);
        }
        ref.first = outlineWs_.count;
        ref.count = outline_.count;
        for (int c : outline_) {
            outlineWs_.append(g.corners[static_cast<size_t>(c)] - point_);
        }
    }
    if (ref.count < 3) {
        return false;
    }
    makeRoom(hullCorners_, ref.count);
    hullCorners_.count = ref.count;
    point2* projected = hullCorners_.items.get();
    double least[2] = {HUGE_VAL, HUGE_VAL};
    double most[2] = {-HUGE_VAL, -HUGE_VAL};
    for (int c = 0; c < ref.count; ++c) {
        const vec3& w = outlineWs_[ref.first + c];
        const double depth = -dot(w, f.m);
        const point2 p = {height * dot(w, f.e1) / depth, height * dot(w, f.e2) / depth};
        projected[c] = p;
        least[0] = std::min(least[0], p.x);
        least[1] = std::min(least[1], p.y);
        most[0] = std::max(most[0], p.x);
        most[1] = std::max(most[1], p.y);
    }
    // Beside what is left of the light: nothing to cut.
    if (most[0] < leftLow_[0] || least[0] > leftHigh_[0] || most[1] < leftLow_[1] ||
        least[1] > leftHigh_[1]) {
        return true;
    }
    // Their convex hull, counter-clockwise (Andrew's monotone chain, exact turns).
    const int n = hullCorners_.count;
    std::sort(hullCorners_.begin(), hullCorners_.end(),
              [](const point2& a, const point2& b) { return lexLess(a, b); });
    makeRoom(clipped_, 2 * n + 1);
    int top = 0;
    const auto extend = [&](const point2& p, int floor) {
        while (top >= floor && tri2d::orientationSign(clipped_[top - 2], clipped_[top - 1], p) != 1) {
            --top;
        }
        clipped_[top++] = p;
    };
    for (int i = 0; i < n; ++i) {
        extend(hullCorners_[i], 2);
    }
    const int lower = top;
    for (int i = n - 2; i >= 0; --i) {
        extend(hullCorners_[i], lower + 1);
    }
    clipped_.count = top - 1;
    if (clipped_.count < 3) {
        return true; // seen edge on: it hides nothing
    }
    // Clipped to the box, where it reaches out of it (the hull's box is its corners').
    for (int side = 0; side < 4; ++side) {
        const int axisIndex = side / 2;
        const bool low = side % 2 == 0;
        if (low ? least[axisIndex] >= f.clipLow[axisIndex] : most[axisIndex] <= f.clipHigh[axisIndex]) {
            continue;
        }
        clipNext_.clear();
        const double bound = low ? f.clipLow[axisIndex] : f.clipHigh[axisIndex];
        const int m = clipped_.count;
        for (int i = 0; i < m; ++i) {
            const point2& a = clipped_[i];
            const point2& b = clipped_[i + 1 == m ? 0 : i + 1];
            const double ca = axisIndex == 0 ? a.x : a.y;
            const double cb = axisIndex == 0 ? b.x : b.y;
            const double va = low ? ca - bound : bound - ca;
            const double vb = low ? cb - bound : bound - cb;
            if (va >= 0) {
                clipNext_.append(a);
            }
            if ((va >= 0) != (vb >= 0)) {
                clipNext_.append(crossingOf(a, va, b, vb));
            }
        }
        std::swap(clipped_, clipNext_);
        if (clipped_.count < 3) {
            return true;
        }
    }
    occluder_.clear();
    for (const point2& p : clipped_) {
        occluder_.append(p);
    }
    subtract();
    return true;
}

void shadowQuery::subtract() {
    const int n = occluder_.count;
    const point2* k = occluder_.items.get();
    double low[2] = {k[0].x, k[0].y};
    double high[2] = {k[0].x, k[0].y};
    for (int i = 1; i < n; ++i) {
        low[0] = std::min(low[0], k[i].x);
        low[1] = std::min(low[1], k[i].y);
        high[0] = std::max(high[0], k[i].x);
        high[1] = std::max(high[1], k[i].y);
    }
    bool linesReady = false;
    nextPieces_.clear();
    corners2_.clear();
    // Room for what one piece of m corners can become: at most n pieces, each of at most m + n corners.
    const auto reserveFor = [&](int m) {
        makeRoom(corners2_, corners2_.count + (n + 1) * (m + n + 2));
        makeRoom(nextPieces_, nextPieces_.count + n + 1);
    };
    const auto keep = [&](const point2* corners, int count) {
        piece kept;
        kept.first = corners2_.count;
        kept.count = count;
        kept.low[0] = kept.high[0] = corners[0].x;
        kept.low[1] = kept.high[1] = corners[0].y;
        point2* to = corners2_.items.get() + corners2_.count;
        for (int i = 0; i < count; ++i) {
            to[i] = corners[i];
            kept.low[0] = std::min(kept.low[0], corners[i].x);
            kept.low[1] = std::min(kept.low[1], corners[i].y);
            kept.high[0] = std::max(kept.high[0], corners[i].x);
            kept.high[1] = std::max(kept.high[1], corners[i].y);
        }
        corners2_.count += count;
        nextPieces_.items[nextPieces_.count++] = kept;
    };
    for (const piece& pc : pieces_) {
        reserveFor(pc.count);
        const point2* corners = &corners_[pc.first];
        if (pc.high[0] < low[0] || pc.low[0] > high[0] || pc.high[1] < low[1] || pc.low[1] > high[1]) {
            keep(corners, pc.count);
            continue;
        }
        if (!linesReady) {
            linesReady = true;
            makeRoom(lines_, n);
            for (int i = 0; i < n; ++i) {
                const point2& p = k[i];
                const point2& q = k[i + 1 == n ? 0 : i + 1];
                lines_[i] = {line2d::through(p, q), {std::fabs(p.x * q.y), std::fabs(p.y * q.x)}};
            }
        }
        const int keptPieces = nextPieces_.count;
        const int keptCorners = corners2_.count;
        const int room = pc.count + n + 2;
        makeRoom(rest_, room);
        makeRoom(restNext_, room);
        makeRoom(signs_, room);
        makeRoom(values_, room);
        point2* rest = rest_.items.get();
        int m = pc.count;
        std::copy(corners, corners + m, rest);
        int* signs = signs_.items.get();
        double* values = values_.items.get();
        bool meets = true;
        for (int e = 0; e < n; ++e) {
            const edgeLine& line = lines_[e];
            const point2& p = k[e];
            const point2& q = k[e + 1 == n ? 0 : e + 1];
            bool outside = false;
            bool inside = false;
            for (int i = 0; i < m; ++i) {
                const int s = tri2d::sideSign(line.line, line.terms, p, q, rest[i], 0);
                signs[i] = s;
                values[i] = line.line.valueAt(rest[i]);
                outside = outside || s == -1;
                inside = inside || s == 1;
            }
            if (!outside) {
                continue;
            }
            if (!inside) {
                meets = false;
                break;
            }
            // The part outside this edge is a piece of its own, written where the next pieces go; the rest
            // goes on.
            point2* out = corners2_.items.get() + corners2_.count;
            point2* next = restNext_.items.get();
            int outCount = 0;
            int nextCount = 0;
            for (int i = 0; i < m; ++i) {
                const int j = i + 1 == m ? 0 : i + 1;
                const int si = signs[i];
                const int sj = signs[j];
                if (si != 1) {
                    out[outCount++] = rest[i];
                }
                if (si != -1) {
                    next[nextCount++] = rest[i];
                }
                if (si * sj == -1) {
                    const point2 x = crossingOf(rest[i], values[i], rest[j], values[j]);
                    out[outCount++] = x;
                    next[nextCount++] = x;
                }
            }
            if (outCount >= 3) {
                // In place: keep copies the corners onto themselves.
                keep(out, outCount);
            }
            std::swap(rest_, restNext_);
            rest = rest_.items.get();
            m = nextCount;
            if (m < 3) {
                break; // what is inside is no more than a line: the outside pieces are the piece
            }
        }
        if (!meets) {
            nextPieces_.count = keptPieces;
            corners2_.count = keptCorners;
            keep(corners, pc.count);
        }
    }
    std::swap(pieces_, nextPieces_);
    std::swap(corners_, corners2_);
}

double shadowQuery::edgeSum(const lightFrame& f) const {
    const double h = f.height;
    double sum = 0;
    for (const piece& pc : pieces_) {
        const point2* p = &corners_[pc.first];
        for (int i = 0; i < pc.count; ++i) {
            const point2& a = p[i];
            const point2& b = p[i + 1 == pc.count ? 0 : i + 1];
            // The directions (u, v, -h) of the two ends, their cross product and dot product.
            const double cx = h * (b.y - a.y);
            const double cy = h * (a.x - b.x);
            const double cz = a.x * b.y - a.y * b.x;
            const double sine = std::sqrt(cx * cx + cy * cy + cz * cz);
            if (!(sine > 0)) {
                continue;
            }
            const double cosine = a.x * b.x + a.y * b.y + h * h;
            sum += edgeAngle(sine, cosine) * ((f.nu * cx + f.nv * cy + f.nm * cz) / sine);
        }
    }
    return sum;
}

} // namespace viewer
