#include "view/convex_shadow.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/convex_groups.h"
#include "view/view.h"
#include "visibility/predicates.h"

namespace viewer {

using tri2d::vertex;

void convexShadow::begin(int groupCount) {
    groupStates.reserveExact(groupCount);
    groupStates.count = groupCount;
    std::fill(groupStates.begin(), groupStates.end(), kUnseen);
    lightPlanesReady = false;
}

bool convexShadow::firstMeeting(int group) {
    std::uint8_t& state = groupStates[group];
    if (state != kUnseen) {
        return false;
    }
    state = kCut;
    return true;
}

namespace {

// A convex group counts as wholly in front of a light only when its every corner lies on the eye's side
// of the light's plane by this much, relative to the plane's terms at the farther of the eye and the
// group: the cut by its outline then takes nothing of the light that lies in front of the group.
constexpr double kLightClearance = 1e-9;
// Projected corners beyond this size make the outline's cut unsafe (its side tests could overflow).
constexpr double kModerateCoordinate = 1e150;

double terms(const ::plane& p, double size) {
    return (std::fabs(p.a) + std::fabs(p.b) + std::fabs(p.c)) * size + std::fabs(p.d);
}

// Orders projected corners by x, then y.
bool leftOf(const vertex* p, const vertex* q) {
    return p->x < q->x || (p->x == q->x && p->y < q->y);
}

} // namespace

bool convexShadow::cut(view& v, const convexGroup& g, const ::body* const* lights, int lightCount) {
    // The near plane as the clipper tests corners: every corner behind it drops every face.
    const viewer_clip& clip = v.clip;
    if (clip.planeCount != 1) {
        return false; // clip planes besides the near plane: face by face
    }
    const ::plane& near = clip.planes[0];
    const double tolerance = clip.planeTolerance;
    if (!g.anyCornerAtLeast(near, -tolerance)) {
        return true;
    }
    if (g.anyCornerBelow(near, -tolerance) || !lightsBehind(v.eye, g, lights, lightCount) ||
        !outlineHull(v, g)) {
        return false;
    }
    v.visible.insertConvexShadow(hullChain.items.get(), hullLines.items.get(), hullChain.count, v.placeSink);
    return true;
}

bool convexShadow::lightsBehind(const vec3& eye, const convexGroup& g, const ::body* const* lights,
                                int lightCount) {
    // The lights' planes, turned to face the eye, once per run.
    if (!lightPlanesReady) {
        lightPlanesReady = true;
        lightPlanesUsable = true;
        lightPlanes.clear();
        for (int i = 0; i < lightCount && lightPlanesUsable; ++i) {
            const polyBody* poly = lights[i]->asPolyBody();
            if (poly == nullptr) {
                lightPlanesUsable = false;
                break;
            }
            for (const indexTriple& t : poly->triangles) {
                if (!namesPoints(t, poly->points.count)) {
                    continue; // dropped by the views too
                }
                ::plane p = planeFromPoints(poly->points[t.i0], poly->points[t.i1], poly->points[t.i2]);
                const double side = p.valueAt(eye);
                if (!(side != 0)) {
                    lightPlanesUsable = false; // the eye in the light's plane, or no number
                    break;
                }
                if (side < 0) {
                    p = {-p.a, -p.b, -p.c, -p.d};
                }
                lightPlanes.append(p);
            }
        }
    }
    if (!lightPlanesUsable) {
        return false;
    }
    const double size = std::max({g.extent, std::fabs(eye.x), std::fabs(eye.y), std::fabs(eye.z)});
    for (const ::plane& p : lightPlanes) {
        if (g.anyCornerBelow(p, kLightClearance * terms(p, size))) {
            return false;
        }
    }
    return true;
}

bool convexShadow::outlineHull(view& v, const convexGroup& g) {
    const vec3& eye = v.eye;
    // The outline's corners, projected, and their convex hull (Andrew's monotone chain, exact turns).
    outline.clear();
    g.outlineCorners(eye, outline, outlineScratch);
    hullCorners.clear();
    for (int c : outline) {
        const vertex* p = v.projectSink.take(g.corners[static_cast<size_t>(c)]);
        if (!(std::fabs(p->x) < kModerateCoordinate && std::fabs(p->y) < kModerateCoordinate)) {
            return false;
        }
        hullCorners.append(p);
    }
    const int n = hullCorners.count;
    if (n < 3) {
        return false;
    }
    std::sort(hullCorners.begin(), hullCorners.end(), leftOf);
    hullChain.reserveExact(2 * n);
    int m = 0;
    const auto extend = [&](const vertex* p, int floor) {
        while (m >= floor && orientationSign(*hullChain[m - 2], *hullChain[m - 1], *p) != 1) {
            --m;
        }
        hullChain[m++] = p;
    };
    for (int i = 0; i < n; ++i) {
        extend(hullCorners[i], 2);
    }
    const int lowerCount = m;
    for (int i = n - 2; i >= 0; --i) {
        extend(hullCorners[i], lowerCount + 1);
    }
    hullChain.count = m - 1; // the last corner is the first again
    if (hullChain.count < 3) {
        return false;
    }
    hullLines.reserveExact(hullChain.count);
    hullLines.count = hullChain.count;
    for (int k = 0; k < hullChain.count; ++k) {
        hullLines[k] = line2d::through(*hullChain[k], *hullChain[k + 1 == hullChain.count ? 0 : k + 1]);
    }
    return true;
}

} // namespace viewer
