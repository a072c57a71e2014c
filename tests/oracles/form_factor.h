#pragma once

#include <cmath>

// Closed-form configuration factors from a point to axis-aligned rectangles in the plane at unit distance
// along the point's normal, with the image origin on the normal. They share nothing with the edge-by-edge
// form-factor weigher and serve as its oracle.
namespace formFactor {

constexpr double kPi = 3.14159265358979323846;

// The rectangle [0, a] x [0, b] (a, b >= 0), one corner on the normal:
// F = 1/(2 pi) [a/sqrt(1+a^2) atan(b/sqrt(1+a^2)) + b/sqrt(1+b^2) atan(a/sqrt(1+b^2))].
inline double cornerRectangle(double a, double b) {
    const double ra = std::sqrt(1 + a * a);
    const double rb = std::sqrt(1 + b * b);
    return (a / ra * std::atan(b / ra) + b / rb * std::atan(a / rb)) / (2 * kPi);
}

// The factor of the rectangle spanned by the origin and (x, y) as an oriented integral from 0 to x and from
// 0 to y: the integrand is even in both coordinates, so its sign is that of x*y.
inline double signedCornerRectangle(double x, double y) {
    const double f = cornerRectangle(std::fabs(x), std::fabs(y));
    return (x < 0) != (y < 0) ? -f : f;
}

// The rectangle [x0, x1] x [y0, y1] (x0 <= x1, y0 <= y1) anywhere in the plane, by inclusion and exclusion
// of the four rectangles its corners span with the origin.
inline double rectangle(double x0, double y0, double x1, double y1) {
    return signedCornerRectangle(x1, y1) - signedCornerRectangle(x0, y1) - signedCornerRectangle(x1, y0) +
           signedCornerRectangle(x0, y0);
}

} // namespace formFactor
