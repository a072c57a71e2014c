/*
 * Finds what a frame shows at single image points by casting rays from the eye against the
 * triangles of the bodies. Single sights, the survey and the mask all go through sightOf, which
 * carries one rayQuery first through the lights and then through the other bodies; a drawn hit
 * lowers the query's nearest, and later faces and boxes have to beat it. Each ray has its own
 * query and the parallel loops write separate elements, so the threads need no locks here.
 */
#include "render/pixel_survey.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_index.h"
#include "bodies/body_list.h"
#include "bodies/box_tree.h"
#include "view/ray_camera.h"

namespace {

// A ray from the eye and what is known of its nearest hit so far.
struct rayQuery {
    vec3 origin;
    vec3 direction;
    vec3 viewDirection; // the near plane's unit normal
    // Compared with the depth along viewDirection, not with the distance along the ray, because
    // the near plane is flat.
    double nearDistance = 0;
    double nearest = HUGE_VAL; // ray parameter of the nearest face drawn
    pixelSubject subject = pixelSubject::nothing;
    double nearestBack = HUGE_VAL; // of the nearest undrawn back
    passedBack back = passedBack::none;
};

// The ray parameter where it meets the triangle (corners included), or a negative number.
double rayTriangle(const rayQuery& q, const vec3& p0, const vec3& p1, const vec3& p2) {
    // Solves origin + s * direction = p0 + u * e1 + v * e2 by Cramer's rule, with det as the
    // common denominator. The range checks on u and v are written negated so that a NaN counts as
    // a miss.
    const vec3 e1 = p1 - p0;
    const vec3 e2 = p2 - p0;
    const vec3 h = cross(q.direction, e2);
    const double det = dot(e1, h);
    if (det == 0 || !std::isfinite(det)) {
        return -1; // parallel to the triangle's plane, or degenerate
    }
    const double inv = 1 / det;
    const vec3 s = q.origin - p0;
    const double u = inv * dot(s, h);
    if (!(u >= 0 && u <= 1)) {
        return -1;
    }
    const vec3 qv = cross(s, e1);
    const double v = inv * dot(q.direction, qv);
    if (!(v >= 0 && u + v <= 1)) {
        return -1;
    }
    // This is negative too when the triangle lies behind the eye, so the caller's test for s > 0
    // covers both kinds of miss.
    return inv * dot(e2, qv);
}

// Tries every triangle of the body; lights count only from their fronts, as views keep them.
void tryBody(rayQuery& q, const body& b, bool light) {
    const polyBody* poly = b.asPolyBody();
    if (poly == nullptr) {
        return;
    }
    const int pointCount = static_cast<int>(poly->points.count);
    for (const indexTriple& t : poly->triangles) {
        // Has to stay ahead of the lookups below, which use the triple's three indices directly.
        if (!namesPoints(t, pointCount)) {
            continue;
        }
        const vec3& p0 = poly->points[t.i0];
        const vec3& p1 = poly->points[t.i1];
        const vec3& p2 = poly->points[t.i2];
        const double s = rayTriangle(q, p0, p1, p2);
        // Only a strictly nearer face replaces the hit, so of two faces at the same distance the
        // one tried first stays. Lights are tried before the other bodies and therefore win such
        // ties.
        if (!(s > 0) || !(s < q.nearest)) {
            continue;
        }
        // Views clip everything closer than the near plane.
        if (s * dot(q.direction, q.viewDirection) < q.nearDistance) {
            continue;
        }
        // The cross product is the face's normal by the winding of its points; the eye sees the
        // front when it lies on the side the normal points to.
        const bool front = dot(cross(p1 - p0, p2 - p0), q.origin - p0) > 0;
        if (light && !front) {
            continue; // lights are not drawn from behind, nor do they hide
        }
        if (!light && !front && !b.twoSided) {
            // An undrawn back is only noted. Lowering nearest here would hide the faces behind it,
            // which the view does draw.
            if (s < q.nearestBack) {
                q.nearestBack = s;
                q.back = b.closedSurface >= 0 ? passedBack::closed : passedBack::open;
            }
            continue;
        }
        q.nearest = s;
        q.subject = light ? pixelSubject::light : pixelSubject::front;
    }
}

// Whether the ray meets the box at a parameter below the nearest hit (the slab test).
bool rayMeetsBox(const rayQuery& q, const box3& box) {
    // The interval runs from the eye to the nearest hit so far, so boxes wholly behind the eye or
    // beyond that hit are skipped.
    double t0 = 0;
    double t1 = q.nearest;
    const double origin[3] = {q.origin.x, q.origin.y, q.origin.z};
    const double direction[3] = {q.direction.x, q.direction.y, q.direction.z};
    const double low[3] = {box.low.x, box.low.y, box.low.z};
    const double high[3] = {box.high.x, box.high.y, box.high.z};
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this pair of planes is decided by its origin alone; dividing by the
        // zero would give infinities or a NaN.
        if (direction[axis] == 0) {
            if (origin[axis] < low[axis] || origin[axis] > high[axis]) {
                return false;
            }
            continue;
        }
        double a = (low[axis] - origin[axis]) / direction[axis];
        double b = (high[axis] - origin[axis]) / direction[axis];
        // A negative direction meets the high plane first. With origin 5, direction -2 and the
        // slab [1, 3], a is 2 and b is 1; the swap makes the ray enter at 1 and leave at 2.
        if (a > b) {
            std::swap(a, b);
        }
        // A margin far above rounding, so that a face in the box's plane is never missed.
        const double margin = 1e-9 * (std::fabs(a) + std::fabs(b)) + 1e-300;
        t0 = std::max(t0, a - margin);
        t1 = std::min(t1, b + margin);
        if (t0 > t1) {
            return false;
        }
    }
    return true;
}

pixelSight sightOf(const bodyList& list, const rayCamera& camera, const vec3& viewDirection,
                   const point2& p) {
    rayQuery q;
    q.origin = camera.eye;
    // Left unnormalised, so parameter 1 is the image point itself. All parameters in q are
    // multiples of this one vector and can be compared directly.
    q.direction = camera.imagePoint(p) - camera.eye;
    q.viewDirection = viewDirection;
    q.nearDistance = list.nearDistance;
    // The lights fill the first lightCount places of the list and are tested without the index.
    // Going first, their hits already narrow the search below.
    for (int k = 0; k < list.lightCount; ++k) {
        tryBody(q, *list.bodies[k], true);
    }
    if (list.index != nullptr) {
        // Both callbacks hold q by reference, so a hit recorded by the second tightens the box
        // test of the first for the rest of the search.
        list.index->searchBodies([&](const box3& box) { return rayMeetsBox(q, box); },
                                 [&](int i) {
                                     tryBody(q, *list.bodies[i], false);
                                     return false;
                                 });
    } else {
        for (int k = list.lightCount; k < list.drawCount; ++k) {
            tryBody(q, *list.bodies[k], false);
        }
    }
    // The back has to be compared with the final nearest, since a closer face may turn up after it
    // was noted: a back at 3 followed by a face at 2 gives none. If no face is drawn, nearest is
    // still infinite and a noted back is reported.
    return {q.subject, q.nearestBack < q.nearest ? q.back : passedBack::none};
}

// A pixel's window starts at the pixel's lower left corner and reaches this many image pixels to
// the right and up.
double pixelSide(const frameSettings& settings) {
    return settings.wideFootprint ? 5 : 1;
}

} // namespace

pixelSight sightAt(const bodyList& list, const frameSettings& settings, int cols, int rows, double x,
                   double y) {
    return sightOf(list, frameCamera(settings, cols, rows), frameDirection(settings), {x, y});
}

int pixelSurvey::count(pixelSubject s) const {
    return static_cast<int>(
        std::count_if(sights.begin(), sights.end(), [s](const pixelSight& v) { return v.subject == s; }));
}

int pixelSurvey::count(passedBack b) const {
    return static_cast<int>(
        std::count_if(sights.begin(), sights.end(), [b](const pixelSight& v) { return v.back == b; }));
}

pixelSurvey surveyPixels(const bodyList& list, const frameSettings& settings, int cols, int rows,
                         int maxSamples) {
    pixelSurvey survey;
    if (cols <= 0 || rows <= 0 || maxSamples <= 0) {
        return survey;
    }
    const rayCamera camera = frameCamera(settings, cols, rows);
    const vec3 direction = frameDirection(settings);
    // With the wide footprint the window's centre is 2.5 from its corner, so pixel j = 10, i = 20
    // is looked at through (12.5, 22.5).
    const double half = 0.5 * pixelSide(settings);
    // The number of image pixels each sample stands for; its square root, rounded up, is the grid
    // step. For 256 x 192 pixels and 1000 samples the share is 49.152 and the step 8, which gives
    // 32 x 24 = 768 samples.
    const double share = static_cast<double>(cols) * rows / maxSamples;
    const int step = std::max(1, static_cast<int>(std::ceil(std::sqrt(share))));
    for (int i = step / 2; i < rows; i += step) {
        for (int j = step / 2; j < cols; j += step) {
            survey.pixels.push_back(i * cols + j);
        }
    }
    // Sized before the loop so that each task writes its own element and nothing is reallocated
    // while threads run.
    survey.sights.resize(survey.pixels.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, survey.pixels.size()), [&](const auto& range) {
        for (size_t k = range.begin(); k != range.end(); ++k) {
            const int j = survey.pixels[k] % cols;
            const int i = survey.pixels[k] / cols;
            survey.sights[k] = sightOf(list, camera, direction, {j + half, i + half});
        }
    });
    return survey;
}

std::vector<std::uint8_t> diffusePixelMask(const bodyList& list, const frameSettings& settings, int cols,
                                           int rows) {
    std::vector<std::uint8_t> mask(static_cast<size_t>(std::max(0, cols)) * std::max(0, rows), 0);
    if (cols <= 0 || rows <= 0) {
        return mask;
    }
    const rayCamera camera = frameCamera(settings, cols, rows);
    const vec3 direction = frameDirection(settings);
    const double side = pixelSide(settings);
    // The corners of the pixels' windows, on a grid of (cols + 1) x (rows + 1) points (wider with the wide
    // footprint, whose windows reach side pixels to the upper right).
    const int side0 = static_cast<int>(side);
    // The last pixel's right corner has index cols - 1 + side0, the last grid column: 256 columns
    // with side 5 need 261, indexed up to 260.
    const int gridCols = cols + side0;
    const int gridRows = rows + side0;
    // Neighbouring windows share corners, so each is traced once here and read by the second loop,
    // which starts after the first has finished. Bytes rather than vector<bool> keep neighbouring
    // entries in separate memory for the threads.
    std::vector<std::uint8_t> corners(static_cast<size_t>(gridCols) * gridRows, 0);
    tbb::parallel_for(tbb::blocked_range<int>(0, gridRows), [&](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) {
            for (int j = 0; j < gridCols; ++j) {
                corners[static_cast<size_t>(i) * gridCols + j] =
                    sightOf(list, camera, direction, {double(j), double(i)}).subject == pixelSubject::front;
            }
        }
    });
    tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) {
            for (int j = 0; j < cols; ++j) {
                const auto corner = [&](int dj, int di) {
                    return corners[static_cast<size_t>(i + di) * gridCols + j + dj] != 0;
                };
                // The corners are plain lookups and come first, so the centre's ray is traced only
                // for pixels whose four corners already passed.
                if (corner(0, 0) && corner(side0, 0) && corner(0, side0) && corner(side0, side0) &&
                    sightOf(list, camera, direction, {j + 0.5 * side, i + 0.5 * side}).subject ==
                        pixelSubject::front) {
                    mask[static_cast<size_t>(i) * cols + j] = 1;
                }
            }
        }
    });
    return mask;
}
