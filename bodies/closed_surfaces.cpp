/*
 * Finds sets of ordinary bodies whose triangles together leave no open edge, and keeps the corners
 * of each set. Triangles become directed edges between numbered corners, and a union-find joins
 * bodies that run the same edge in opposite directions. Sets with an unusable body or an unmatched
 * edge are then marked open, and the others get surface numbers. whollyAbove later tests a whole
 * surface through its stored corners.
 */
#include "bodies/closed_surfaces.h"

#include <map>
#include <numeric>
#include <tuple>
#include <utility>

#include "bodies/body.h"
#include "bodies/body_list.h"

namespace {

using cornerKey = std::tuple<double, double, double>;

int findRoot(std::vector<int>& parent, int i) {
    while (parent[static_cast<size_t>(i)] != i) {
        // Points each visited entry at its grandparent, which shortens later walks without
        // changing any root.
        parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
        i = parent[static_cast<size_t>(i)];
    }
    return i;
}

} // namespace

closedSurfaces::closedSurfaces(const bodyList& list)
    : surfaceOfBody_(static_cast<size_t>(list.bodies.count), -1) {
    // Corners by their coordinates, and each body's directed edges between them.
    std::map<cornerKey, int> cornerIds;
    std::vector<vec3> cornerPoints;
    std::map<std::pair<int, int>, std::vector<int>> edgeBodies; // directed edge -> bodies running it
    std::vector<bool> usable(static_cast<size_t>(list.bodies.count), false);
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        const polyBody* poly = list.bodies[i]->asPolyBody();
        if (poly == nullptr || poly->triangles.count == 0) {
            continue;
        }
        usable[static_cast<size_t>(i)] = true;
        for (const indexTriple& t : poly->triangles) {
            if (!namesPoints(t, poly->points.count)) {
                usable[static_cast<size_t>(i)] = false;
                break;
            }
            const int c[3] = {t.i0, t.i1, t.i2};
            int id[3] = {-1, -1, -1};
            for (int k = 0; k < 3; ++k) {
                const vec3& p = poly->points[c[k]];
                // Corners match only when their coordinates compare equal, with no tolerance. A
                // new corner's id is its place in cornerPoints, so the push below must follow
                // every successful insertion.
                const auto found =
                    cornerIds.emplace(cornerKey{p.x, p.y, p.z}, static_cast<int>(cornerPoints.size()));
                if (found.second) {
                    cornerPoints.push_back(p);
                }
                id[k] = found.first->second;
            }
            if (id[0] == id[1] || id[1] == id[2] || id[2] == id[0]) {
                usable[static_cast<size_t>(i)] = false; // a corner repeated: no surface of it is closed
                break;
            }
            for (int k = 0; k < 3; ++k) {
                // A body is entered once per triangle, so one that runs the same directed edge
                // twice appears twice and fails the size test below.
                edgeBodies[{id[k], id[(k + 1) % 3]}].push_back(i);
            }
        }
    }
    // Bodies joined across edges run both ways; a set is closed when each of its directed edges is run by
    // exactly one triangle and its reverse by exactly one.
    std::vector<int> parent(static_cast<size_t>(list.bodies.count));
    std::iota(parent.begin(), parent.end(), 0);
    for (const auto& [edge, bodies] : edgeBodies) {
        const auto reverse = edgeBodies.find({edge.second, edge.first});
        if (reverse == edgeBodies.end()) {
            continue;
        }
        for (int a : bodies) {
            for (int b : reverse->second) {
                parent[static_cast<size_t>(findRoot(parent, a))] = findRoot(parent, b);
            }
        }
    }
    // Openness is recorded at the root, so this must wait until all joins are done: a later join
    // could move a set to another root and lose the mark.
    std::vector<bool> open(static_cast<size_t>(list.bodies.count), false);
    for (int i = 0; i < list.bodies.count; ++i) {
        if (!usable[static_cast<size_t>(i)]) {
            // An unusable body may have left edges in the map before its loop broke off, and
            // through them joined others; its whole set is given up.
            open[static_cast<size_t>(findRoot(parent, i))] = true;
        }
    }
    for (const auto& [edge, bodies] : edgeBodies) {
        const auto reverse = edgeBodies.find({edge.second, edge.first});
        // The four faces of a pyramid run 12 directed edges, each once and each with its reverse,
        // so they pass; a lone triangle has three edges without a reverse and is open.
        if (bodies.size() != 1 || reverse == edgeBodies.end() || reverse->second.size() != 1) {
            for (int b : bodies) {
                open[static_cast<size_t>(findRoot(parent, b))] = true;
            }
        }
    }
    // Each closed set a surface, numbered in list order, with its corners.
    std::map<int, int> surfaceOfRoot;
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        const int root = findRoot(parent, i);
        if (!usable[static_cast<size_t>(i)] || open[static_cast<size_t>(root)]) {
            continue;
        }
        // The proposed number is the current size of corners_, used only if the root is new;
        // growing corners_ at once keeps numbers and entries in step.
        const auto found = surfaceOfRoot.emplace(root, static_cast<int>(corners_.size()));
        if (found.second) {
            corners_.emplace_back();
        }
        surfaceOfBody_[static_cast<size_t>(i)] = found.first->second;
    }
    std::vector<int> lastSurface(cornerPoints.size(), -1);
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        const int s = surfaceOfBody_[static_cast<size_t>(i)];
        if (s < 0) {
            continue;
        }
        const polyBody* poly = list.bodies[i]->asPolyBody();
        for (const vec3& p : poly->points) {
            const auto found = cornerIds.find(cornerKey{p.x, p.y, p.z});
            if (found == cornerIds.end()) {
                corners_[static_cast<size_t>(s)].push_back(p); // a point no triangle names
                continue;
            }
            const int id = found->second;
            // Skips a corner the same surface took last. When surfaces sharing a corner alternate
            // in the list it may be stored again, which does not change whollyAbove's answer.
            if (lastSurface[static_cast<size_t>(id)] != s) {
                lastSurface[static_cast<size_t>(id)] = s;
                corners_[static_cast<size_t>(s)].push_back(p);
            }
        }
    }
}

bool closedSurfaces::whollyAbove(int s, const ::plane& p, double margin) const {
    for (const vec3& c : corners_[static_cast<size_t>(s)]) {
        // Corners suffice because a plane's value over a triangle is least at one of them. The
        // negated test makes a NaN answer false, and a value equal to margin fails too. The caller
        // must pass a real surface number, not the -1 of a body without one.
        if (!(p.valueAt(c) > margin)) {
            return false;
        }
    }
    return true;
}
