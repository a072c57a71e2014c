#include "bodies/body_index.h"

#include <algorithm>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/convex_groups.h"

namespace {

// A box counts as outside a plane of a light's cone only when the plane's largest value over it lies
// below this fraction of the value's terms: far above the rounding of the projections and depths that
// would otherwise find the box's bodies apart from every piece of the light.
constexpr double kLightViewMargin = 1e-6;

bool outside(const ::plane& p, const box3& b) {
    double terms = 0;
    return planeBoundOverBox(p, b, false, terms) < -kLightViewMargin * terms;
}

::plane negated(const ::plane& p) {
    return {-p.a, -p.b, -p.c, -p.d};
}

// The plane, turned so that it is positive at x; the zero plane, which keeps every box, when x lies on
// it (or gives no number).
::plane facing(const ::plane& p, const vec3& x) {
    const double side = p.valueAt(x);
    if (side > 0) {
        return p;
    }
    if (side < 0) {
        return negated(p);
    }
    return {0, 0, 0, 0};
}

} // namespace

bodyIndex::bodyIndex(const bodyList& list, const convexGroups& groups) {
    std::vector<box3> bodyBoxes(static_cast<size_t>(list.bodies.count));
    std::vector<box3> itemBoxes;
    std::vector<char> groupSeen(static_cast<size_t>(groups.count()), 0);
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        const polyBody* poly = list.bodies[i]->asPolyBody();
        box3 box;
        bool bounded = poly != nullptr;
        if (poly != nullptr) {
            for (const vec3& p : poly->points) {
                bounded = bounded && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
                box.add(p);
            }
        }
        if (bounded) {
            bodyBoxes[static_cast<size_t>(i)] = box;
        } else {
            unbounded_.push_back(i);
        }
        const int g = groups.groupOf(i);
        if (g >= 0) {
            if (groupSeen[static_cast<size_t>(g)] != 0) {
                continue;
            }
            groupSeen[static_cast<size_t>(g)] = 1;
            box = box3();
            for (const vec3& c : groups[g].corners) {
                box.add(c);
            }
        }
        if (!bounded && g < 0) {
            unboundedItems_.push_back(static_cast<int>(itemBodies_.size()));
            box = box3();
        }
        itemBodies_.push_back(list.bodies[i]);
        itemBoxes.push_back(box);
    }
    searched_ = static_cast<int>(itemBodies_.size()) >= kSearchedItems || groups.count() > 0;
    bodyTree_ = boxTree(bodyBoxes);
    itemTree_ = boxTree(itemBoxes);
}

bool bodyIndex::lightViewBodies(const bodyList& list, const vec3& point, const vec3& normal,
                                growable<const ::body*>& out, lightViewScratch& scratch) const {
    if (!searched_) {
        return false; // a view rejects so few plain bodies as fast as a search would
    }
    // Four planes per light triangle, each positive inside the triangle's cone from the point.
    scratch.planes.clear();
    for (int i = 0; i < list.lightCount; ++i) {
        const polyBody* light = list.bodies[i]->asPolyBody();
        if (light == nullptr) {
            return false;
        }
        for (const indexTriple& t : light->triangles) {
            if (!namesPoints(t, light->points.count)) {
                continue; // the views drop such a triple too
            }
            const vec3& a = light->points[t.i0];
            const vec3& b = light->points[t.i1];
            const vec3& c = light->points[t.i2];
            scratch.planes.append(facing(planeFromPoints(point, a, b), c));
            scratch.planes.append(facing(planeFromPoints(point, b, c), a));
            scratch.planes.append(facing(planeFromPoints(point, c, a), b));
            scratch.planes.append(facing(planeFromPoints(a, b, c), point));
        }
    }
    const ::plane ahead = {normal.x, normal.y, normal.z, -dot(normal, point)};
    const auto needed = [&](const box3& box) {
        if (outside(ahead, box)) {
            return false;
        }
        for (int k = 0; k + 3 < scratch.planes.count; k += 4) {
            if (!outside(scratch.planes[k], box) && !outside(scratch.planes[k + 1], box) &&
                !outside(scratch.planes[k + 2], box) && !outside(scratch.planes[k + 3], box)) {
                return true;
            }
        }
        return false;
    };
    scratch.items.clear();
    for (int item : unboundedItems_) {
        scratch.items.append(item);
    }
    itemTree_.search(needed, [&](int item) {
        scratch.items.append(item);
        return false;
    });
    std::sort(scratch.items.begin(), scratch.items.end());
    out.clear();
    for (int item : scratch.items) {
        out.append(itemBodies_[static_cast<size_t>(item)]);
    }
    return true;
}
