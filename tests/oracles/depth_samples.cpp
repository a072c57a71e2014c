/*
 * Samples one window of the image in two passes over the triangles that are two-sided or face the
 * eye. The first clips each triangle to the near plane, projects what is left and marks the grid
 * cells its outline touches; the second casts a ray through each cell's centre and records the
 * nearest triangle. Both passes use the same near plane and the same cells, so crossed and nearest
 * can be read side by side.
 */
#include "tests/oracles/depth_samples.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tests/oracles/near_clip.h"

namespace depthSamples {

namespace {

// The ray parameter of the hit of o + t*d with the triangle (Moller-Trumbore), or a negative value.
double hitParameter(const vec3& o, const vec3& d, const coverage::worldTriangle& tri) {
    const vec3 e1 = tri.p[1] - tri.p[0];
    const vec3 e2 = tri.p[2] - tri.p[0];
    const vec3 p = cross(d, e2);
    const double det = dot(e1, p);
    // A zero determinant means the ray runs parallel to the triangle's plane or the triangle has
    // no area.
    if (det == 0) {
        return -1;
    }
    const vec3 s = o - tri.p[0];
    const double u = dot(s, p) / det;
    if (u < 0 || u > 1) {
        return -1;
    }
    const vec3 q = cross(s, e1);
    const double v = dot(d, q) / det;
    if (v < 0 || u + v > 1) {
        return -1;
    }
    // The result counts in lengths of d, which need not be unit; it is negative when the triangle
    // lies behind o, so callers must test the sign.
    return dot(e2, q) / det;
}

// Whether the segment a-b meets the closed box [x0, x1] x [y0, y1] (Liang-Barsky).
bool segmentMeetsBox(point2 a, point2 b, double x0, double y0, double x1, double y1) {
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this side, so there is no crossing to divide for: it is
        // either outside for its whole length or not limited by this side.
        if (p[k] == 0) {
            if (q[k] < 0) {
                return false;
            }
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

} // namespace

windowSamples sampleWindow(const rayCamera& camera, const vec3& direction,
                           const std::vector<coverage::worldTriangle>& scene, double x0, double y0,
                           double side, int n) {
    windowSamples result;
    result.n = n;
    result.nearest.assign(static_cast<size_t>(n) * n, -1);
    result.crossed.assign(static_cast<size_t>(n) * n, false);
    // The near distance is the built-in constant, not a parameter, so the samples describe scenes
    // that use that distance.
    const plane nearPlane = nearClip::nearPlaneOf(camera.eye, direction, coverage::kBuiltInNearDistance);
    const double h = side / n;

    // Holds indices into scene rather than copies, so that nearest can report the caller's own
    // numbering.
    std::vector<int> visible;
    for (size_t k = 0; k < scene.size(); ++k) {
        if (scene[k].twoSided || coverage::facesEye(scene[k], camera.eye)) {
            visible.push_back(static_cast<int>(k));
        }
    }

    // The cells that projected edges pass through. A cell's box is widened by a little more than the
    // projection's rounding, so that an edge through a cell's corner marks every cell it touches.
    const double margin = 1e-6 * side;
    for (int k : visible) {
        // Clipping has to come before projection, because a corner level with or behind the eye
        // has no usable image point. A triangle wholly behind the plane leaves no corners and
        // marks nothing.
        const std::vector<vec3> front = nearClip::clipToNearPlane(scene[k].p, nearPlane);
        std::vector<point2> corners;
        for (const vec3& q : front) {
            const vec3 r = camera.project(q);
            corners.push_back({r.x, r.y});
        }
        for (size_t e = 0; e < corners.size(); ++e) {
            const point2 a = corners[e];
            const point2 b = corners[(e + 1) % corners.size()];
            const auto cellOf = [&](double v, double origin) {
                // An edge may reach beyond the window, so its cell range is cut to the grid: with
                // origin 0, h = 0.5 and n = 4, a coordinate of -3 falls in cell -6 and becomes 0.
                return std::clamp(static_cast<int>(std::floor((v - origin) / h)), 0, n - 1);
            };
            if (std::max(a.x, b.x) < x0 - margin || std::min(a.x, b.x) > x0 + side + margin ||
                std::max(a.y, b.y) < y0 - margin || std::min(a.y, b.y) > y0 + side + margin) {
                continue;
            }
            const int c0 = cellOf(std::min(a.x, b.x), x0);
            const int c1 = cellOf(std::max(a.x, b.x), x0);
            const int r0 = cellOf(std::min(a.y, b.y), y0);
            const int r1 = cellOf(std::max(a.y, b.y), y0);
            for (int i = r0; i <= r1; ++i) {
                for (int j = c0; j <= c1; ++j) {
                    const size_t cell = static_cast<size_t>(i) * n + j;
                    // The range is only the edge's bounding box, so each cell is tested against
                    // the edge itself. Cells already marked are passed over, which keeps
                    // crossedCount equal to the number of marked cells.
                    if (!result.crossed[cell] &&
                        segmentMeetsBox(a, b, x0 + j * h - margin, y0 + i * h - margin,
                                        x0 + (j + 1) * h + margin, y0 + (i + 1) * h + margin)) {
                        result.crossed[cell] = true;
                        ++result.crossedCount;
                    }
                }
            }
        }
    }

    // One ray per cell centre; the nearest hit in front of the near plane wins.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const vec3 through = camera.imagePoint({x0 + (j + 0.5) * h, y0 + (i + 0.5) * h});
            const vec3 d = through - camera.eye;
            double best = std::numeric_limits<double>::infinity();
            int nearest = -1;
            for (int k : visible) {
                const double t = hitParameter(camera.eye, d, scene[k]);
                // The near-plane test is made at the hit point, so a triangle that straddles the
                // plane still counts where its front part is hit. On equal distances the triangle
                // with the lower index stays.
                if (t > 0 && t < best && nearPlane.valueAt(camera.eye + t * d) >= 0) {
                    best = t;
                    nearest = k;
                }
            }
            result.nearest[static_cast<size_t>(i) * n + j] = nearest;
        }
    }
    return result;
}

} // namespace depthSamples
