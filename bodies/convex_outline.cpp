/*
 * Finds a convex solid's silhouette from an eye point without testing every face where whole
 * clusters can be settled at once. A descent of the cluster tree writes a side for each cluster,
 * and for single faces only in clusters left mixed. The edge spans of the mixed nodes are then
 * compared side against side, and the ends of outline edges are appended. The tree, spans and
 * face-to-cluster table must already be built, and calls running at once need separate scratch.
 */
#include "bodies/convex_groups.h"

#include <algorithm>
#include <cmath>

namespace {

// A face whose plane passes this close to the eye (relative to its terms) may face either way: its corners
// count as on the outline.
constexpr double kOutlineFaceTolerance = 1e-9;
// Deeper than a tree of clusters over 2^31 faces.
constexpr int kMaxClusterDepth = 64;

} // namespace

void convexGroup::outlineCorners(const vec3& eye, growable<int>& out, outlineScratch& scratch) const {
    const int faceCount = static_cast<int>(faces.size());
    const int clusterCount = static_cast<int>(clusters.size());
    // Setting the count directly leaves old or unset values in place; a face's entry means
    // something only if this call finds its cluster mixed.
    scratch.faceSides.reserveExact(faceCount);
    scratch.faceSides.count = faceCount;
    scratch.clusterSides.reserveExact(clusterCount);
    scratch.clusterSides.count = clusterCount;
    const double reach = std::max({extent, std::fabs(eye.x), std::fabs(eye.y), std::fabs(eye.z)});
    // Down the tree of clusters: a node facing one way as a whole settles all its leaves.
    int stack[2 * kMaxClusterDepth];
    int depth = 0;
    stack[depth++] = 0;
    scratch.mixedNodes.clear();
    while (depth > 0 && !clusterTree.empty()) {
        const int n = stack[--depth];
        const clusterNode& node = clusterTree[static_cast<size_t>(n)];
        const std::uint8_t side = clusterSide(node.bounds, eye, reach);
        if (side != kMixed) {
            for (int l = node.firstLeaf; l < node.firstLeaf + node.leafCount; ++l) {
                scratch.clusterSides[l] = side;
            }
            continue;
        }
        scratch.mixedNodes.append(n);
        if (node.child >= 0) {
            // Each level adds at most one waiting node, so the stack's 128 slots suffice for 64
            // levels.
            stack[depth++] = node.child + 1;
            stack[depth++] = node.child;
            continue;
        }
        scratch.clusterSides[node.firstLeaf] = kMixed;
        const cluster& c = clusters[static_cast<size_t>(node.firstLeaf)];
        for (int f = c.first; f < c.first + c.count; ++f) {
            const ::plane& p = faces[static_cast<size_t>(f)];
            const double value = p.valueAt(eye);
            // Relative to the terms' size: terms of 1000 give 1e-6, so a value of 5e-7 is edge-on
            // and 0.002 is front.
            const double tolerance = kOutlineFaceTolerance * planeTerms(p, eye);
            scratch.faceSides[f] = value > tolerance ? kFront : value < -tolerance ? kBack : kEdgeOn;
        }
    }
    const int cornerCount = static_cast<int>(corners.size());
    growable<std::uint8_t>& marks = scratch.marks;
    // Marks only grow, so one scratch serves groups of different sizes.
    if (marks.count < cornerCount) {
        marks.reserveExact(cornerCount);
        while (marks.count < cornerCount) {
            marks.append(0);
        }
    }
    const int start = out.count;
    const auto mark = [&](const edge& e) {
        for (int c : {e.from, e.to}) {
            if (marks[c] == 0) {
                marks[c] = 1;
                out.append(c);
            }
        }
    };
    const auto sideOf = [&](int f) {
        const std::uint8_t side = scratch.clusterSides[clusterOf[static_cast<size_t>(f)]];
        return side == kMixed ? scratch.faceSides[f] : side;
    };
    // Spans of other nodes can be skipped: both their clusters lie under a node facing one way, so
    // their sides agree.
    for (int n : scratch.mixedNodes) {
        const clusterNode& node = clusterTree[static_cast<size_t>(n)];
        for (int k = node.firstSpan; k < node.firstSpan + node.spanCount; ++k) {
            const edgeSpan& span = edgeSpans[static_cast<size_t>(k)];
            const std::uint8_t a = scratch.clusterSides[span.a];
            const std::uint8_t b = scratch.clusterSides[span.b];
            if (a != kMixed && b != kMixed) {
                if (a != b) {
                    for (int e = span.first; e < span.first + span.count; ++e) {
                        mark(edges[static_cast<size_t>(e)]);
                    }
                }
                continue;
            }
            for (int e = span.first; e < span.first + span.count; ++e) {
                const edge& x = edges[static_cast<size_t>(e)];
                const std::uint8_t l = sideOf(x.left);
                const std::uint8_t r = sideOf(x.right);
                // The second test catches two edge-on faces, whose sides are equal.
                if (l != r || l == kEdgeOn) {
                    mark(x);
                }
            }
        }
    }
    // Clearing just the corners appended here costs the outline's size, not the solid's; a mark
    // left set would drop that corner from the next call.
    for (int k = start; k < out.count; ++k) {
        marks[out[k]] = 0;
    }
}
