#pragma once

#include <cmath>

#include "bodies/image_geometry.h"

namespace tri2d {

// Relative rounding bound of a line value a*x + b*y + c whose line was built from its two points by
// line2d::through: each of the value's terms carries at most a few roundings of 2^-53, counted generously.
constexpr double kLineValueErrorFactor = 8.0 * 1.1102230246251565e-16;

// The sign of a comparison whose operands are not ordered (a NaN): below, above and at-most all fail.
constexpr int kUnordered = 2;

inline bool signBelow(int sign) {
    return sign == -1;
}
inline bool signAbove(int sign) {
    return sign == 1;
}
inline bool signAtMost(int sign) {
    return sign == -1 || sign == 0;
}

// The sign of a plain difference, kUnordered for a NaN.
inline int plainSign(double difference) {
    if (difference > 0) {
        return 1;
    }
    if (difference < 0) {
        return -1;
    }
    return difference == 0 ? 0 : kUnordered;
}

// The exact sign of orient(p, q, x) - threshold, where orient is the doubled signed area of the triangle
// (p, q, x) computed from the coordinates without rounding: -1, 0 or +1.
int exactSideSign(double px, double py, double qx, double qy, double xx, double xy, double threshold);

// The sign of (the doubled signed area of p, q, x) - threshold, for the line through p and q: -1, 0, +1, or
// kUnordered when the line's value is not a number. The line's
// rounded value decides whenever its error bound allows, so results are those of the plain value except
// where rounding could have put the point on the wrong side of the threshold; those are decided exactly.
// Coordinates far from the origin (the projections of points near the eye) lose the digits that the
// plain value needs, and corners shared by two triangles get exactly 0 on their common edge.
//
// This form takes the corner terms |p.x * q.y| and |p.y * q.x| of the bound already computed (a triangle
// keeps them for its edges): the same arithmetic as the form below, so the same results; p and q are read
// only when the sign is decided exactly.
template <class P, class Q, class X>
int sideSign(const line2d& line, const double (&terms)[2], const P& p, const Q& q, const X& x,
             double threshold) {
    const double ax = line.a * x.x;
    const double by = line.b * x.y;
    const double value = ax + by + line.c;
    const double bound =
        kLineValueErrorFactor * (std::fabs(ax) + std::fabs(by) + terms[0] + terms[1] + std::fabs(threshold));
    const double difference = value - threshold;
    if (!(bound < HUGE_VAL)) {
        return plainSign(difference); // infinite or NaN operands: the plain comparison
    }
    if (difference > bound) {
        return 1;
    }
    if (difference < -bound) {
        return -1;
    }
    return exactSideSign(p.x, p.y, q.x, q.y, x.x, x.y, threshold);
}

// The same, computing the corner terms.
template <class P, class Q, class X>
int sideSign(const line2d& line, const P& p, const Q& q, const X& x, double threshold) {
    const double terms[2] = {std::fabs(p.x * q.y), std::fabs(p.y * q.x)};
    return sideSign(line, terms, p, q, x, threshold);
}

// The sign for edge k of a set-up triangle (see sideSign).
template <class T, class X> int edgeSign(const T& t, int k, const X& x, double threshold) {
    return sideSign(t.edges[k], t.edgeTerms[k], *t.v[k], *t.v[k == 2 ? 0 : k + 1], x, threshold);
}

// The exact sign of the doubled signed area of (p, q, r) (kUnordered for a NaN), decided from its rounded
// value when its error bound allows.
template <class P> int orientationSign(const P& p, const P& q, const P& r) {
    const double left = (q.x - p.x) * (r.y - p.y);
    const double right = (r.x - p.x) * (q.y - p.y);
    const double det = left - right;
    // Each difference and product rounds once, the final difference once more.
    const double bound = kLineValueErrorFactor * (std::fabs(left) + std::fabs(right));
    if (!(bound < HUGE_VAL)) {
        return plainSign(det);
    }
    if (det > bound) {
        return 1;
    }
    if (det < -bound) {
        return -1;
    }
    return exactSideSign(p.x, p.y, q.x, q.y, r.x, r.y, 0);
}

} // namespace tri2d
