#include "bodies/hull_weigher.h"

#include <cmath>

#include "bodies/image_geometry.h"

namespace {

constexpr double kOneOverTwoPi = 0.1591549430918955;

} // namespace

void area_hullWeigher::weigh(hull& piece) const {
    const point2* p = piece.corners;
    double sum = 0;
    for (int k = piece.count - 2; k >= 1; --k) {
        double ux = p[k].x - p[0].x;
        double uy = p[k].y - p[0].y;
        double vx = p[k + 1].x - p[0].x;
        double vy = p[k + 1].y - p[0].y;
        sum += ux * vy - vx * uy;
    }
    piece.weight = 0.5 * sum;
}

// Edge by edge: the angle the edge subtends at the eye times the cosine between the normal and the
// normal of the plane through the eye and the edge.
void lambertian_hullWeigher::weigh(hull& piece) const {
    const int n = piece.count;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const point2& p = piece.corners[i];
        const point2& q = piece.corners[(i + 1) % n];
        double dx = p.x - q.x;
        double dy = p.y - q.y;
        double g = dx * dx + dy * dy;
        if (g == 0) {
            continue;
        }
        double t = (p.x * dx + p.y * dy) / g;
        double mx = p.x - t * dx;
        double my = p.y - t * dy;
        double h2 = mx * mx + my * my;
        if (h2 == 0) {
            continue; // the edge's line passes through the image origin
        }
        double s = h2 / std::sqrt(h2 * (h2 + 1));
        double aP = std::atan2(s * (mx * p.y - my * p.x), mx * p.x + my * p.y);
        double aQ = std::atan2(s * (mx * q.y - my * q.x), mx * q.x + my * q.y);
        sum += s * (aQ - aP);
    }
    piece.weight = sum * kOneOverTwoPi;
}
