#include "bodies/convex_groups.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace {

// Faces of a cluster: the outline looks into a cluster only where it may face both ways.
constexpr int kClusterFaces = 32;
// The angles and radius of a cluster are widened by this (radians; relative), far above their rounding,
// so that a cluster found facing one way has every face's value far from zero.
constexpr double kClusterSlack = 1e-3;
// ...and the eye lies at least this much of the larger of its and the group's coordinates beyond the
// cluster's ball: then each face's value exceeds the edge-on tolerance many times.
constexpr double kClusterClearance = 1e-4;

using cluster = convexGroup::cluster;
using clusterNode = convexGroup::clusterNode;
using edge = convexGroup::edge;
using edgeSpan = convexGroup::edgeSpan;
using faceCornerList = std::vector<std::array<int, 3>>;

// The faces in the order of the clusters, and the faces each node of the tree covers.
struct clusterOrder {
    std::vector<int> order;                  // order[k]: the face that becomes face k
    std::vector<std::pair<int, int>> ranges; // of the nodes, by node: the first of order and the count
};

std::vector<vec3> faceCentroids(const std::vector<vec3>& corners, const faceCornerList& faceCorners) {
    const int faceCount = static_cast<int>(faceCorners.size());
    std::vector<vec3> centroid(static_cast<size_t>(faceCount));
    for (int f = 0; f < faceCount; ++f) {
        const auto& c = faceCorners[static_cast<size_t>(f)];
        centroid[static_cast<size_t>(f)] =
            (corners[static_cast<size_t>(c[0])] + corners[static_cast<size_t>(c[1])] +
             corners[static_cast<size_t>(c[2])]) *
            (1.0 / 3);
    }
    return centroid;
}

// A tree of clusters: the faces split at the median of their centroids along the longest side, in
// halves, down to clusters of kClusterFaces; the leaves are numbered in order. Sets each node's child and
// first leaf and appends the leaves, each with its faces (in the order returned).
clusterOrder splitAtMedians(const std::vector<vec3>& centroid, std::vector<clusterNode>& tree,
                            std::vector<cluster>& clusters) {
    const int faceCount = static_cast<int>(centroid.size());
    clusterOrder split;
    std::vector<int>& order = split.order;
    order.resize(static_cast<size_t>(faceCount));
    std::iota(order.begin(), order.end(), 0);
    struct range {
        int node;
        int first;
        int count;
    };
    tree.resize(1);
    std::vector<range> pending = {{0, 0, faceCount}};
    std::vector<std::pair<int, int>>& ranges = split.ranges;
    ranges.resize(1);
    while (!pending.empty()) {
        const range r = pending.back();
        pending.pop_back();
        ranges[static_cast<size_t>(r.node)] = {r.first, r.count};
        clusterNode& node = tree[static_cast<size_t>(r.node)];
        node.firstLeaf = static_cast<int>(clusters.size());
        if (r.count <= kClusterFaces) {
            cluster leaf;
            leaf.first = r.first;
            leaf.count = r.count;
            clusters.push_back(leaf);
            continue;
        }
        box3 box;
        for (int k = r.first; k < r.first + r.count; ++k) {
            box.add(centroid[static_cast<size_t>(order[static_cast<size_t>(k)])]);
        }
        const vec3 size = box.high - box.low;
        const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
        const auto along = [&](int f) {
            const vec3& p = centroid[static_cast<size_t>(f)];
            return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        };
        const int half = r.count / 2;
        const auto begin = order.begin() + r.first;
        std::nth_element(begin, begin + half, begin + r.count, [&](int x, int y) {
            return along(x) < along(y) || (along(x) == along(y) && x < y);
        });
        const int child = static_cast<int>(tree.size());
        tree[static_cast<size_t>(r.node)].child = child;
        tree.resize(tree.size() + 2);
        ranges.resize(tree.size());
        pending.push_back({child + 1, r.first + half, r.count - half});
        pending.push_back({child, r.first, half});
    }
    return split;
}

// Each node's leaves: children come after their parents, so the nodes are counted from the last.
void countLeaves(std::vector<clusterNode>& tree) {
    for (int n = static_cast<int>(tree.size()) - 1; n >= 0; --n) {
        clusterNode& node = tree[static_cast<size_t>(n)];
        node.leafCount = node.child < 0 ? 1
                                        : tree[static_cast<size_t>(node.child)].leafCount +
                                              tree[static_cast<size_t>(node.child + 1)].leafCount;
    }
}

// Faces renumbered cluster by cluster: face order[k] becomes face k, in the planes and in the edges.
void renumberFaces(const std::vector<int>& order, std::vector<::plane>& faces, std::vector<edge>& edges) {
    const int faceCount = static_cast<int>(faces.size());
    std::vector<int> renumbered(static_cast<size_t>(faceCount));
    for (int k = 0; k < faceCount; ++k) {
        renumbered[static_cast<size_t>(order[static_cast<size_t>(k)])] = k;
    }
    std::vector<::plane> ordered(static_cast<size_t>(faceCount));
    for (int f = 0; f < faceCount; ++f) {
        ordered[static_cast<size_t>(renumbered[static_cast<size_t>(f)])] = faces[static_cast<size_t>(f)];
    }
    faces = ordered;
    for (edge& e : edges) {
        e.left = renumbered[static_cast<size_t>(e.left)];
        e.right = renumbered[static_cast<size_t>(e.right)];
    }
}

// The bounds of the faces first .. first + count - 1 (renumbered; face k was face order[k], whose
// corners faceCorners gives): the direction of the sum of their unit normals, the widest angle of a
// normal from it, and the ball about the centre of their corners' box, widened by kClusterSlack.
cluster boundsOf(const std::vector<::plane>& faces, const std::vector<vec3>& corners,
                 const faceCornerList& faceCorners, const std::vector<int>& order, int first, int count) {
    cluster c;
    c.first = first;
    c.count = count;
    vec3 sum;
    box3 box;
    for (int k = first; k < first + count; ++k) {
        const ::plane& p = faces[static_cast<size_t>(k)];
        const double length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        sum = sum + vec3{p.a / length, p.b / length, p.c / length};
        for (int corner : faceCorners[static_cast<size_t>(order[static_cast<size_t>(k)])]) {
            box.add(corners[static_cast<size_t>(corner)]);
        }
    }
    c.axis = sum * (1 / std::sqrt(dot(sum, sum)));
    double spread = 0;
    for (int k = first; k < first + count; ++k) {
        const ::plane& p = faces[static_cast<size_t>(k)];
        const double length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        const double cosine = dot(c.axis, vec3{p.a, p.b, p.c}) / length;
        spread = std::max(spread, std::acos(std::max(-1.0, std::min(1.0, cosine))));
    }
    spread += kClusterSlack;
    c.spreadCos = std::isfinite(spread) ? std::cos(spread) : 0;
    c.spreadSin = std::isfinite(spread) ? std::sin(spread) : 1;
    c.centre = (box.low + box.high) * 0.5;
    for (int k = first; k < first + count; ++k) {
        for (int corner : faceCorners[static_cast<size_t>(order[static_cast<size_t>(k)])]) {
            const vec3 d = corners[static_cast<size_t>(corner)] - c.centre;
            c.radius = std::max(c.radius, std::sqrt(dot(d, d)));
        }
    }
    c.radius *= 1 + kClusterSlack;
    return c;
}

// Edges ordered by the clusters of their faces; appends to `spans` the runs of edges between the same
// two clusters.
void spanEdges(const std::vector<int>& clusterOf, std::vector<edge>& edges, std::vector<edgeSpan>& spans) {
    const auto key = [&](const edge& e) {
        const int a = clusterOf[static_cast<size_t>(e.left)];
        const int b = clusterOf[static_cast<size_t>(e.right)];
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    std::stable_sort(edges.begin(), edges.end(),
                     [&](const edge& x, const edge& y) { return key(x) < key(y); });
    for (int k = 0; k < static_cast<int>(edges.size()); ++k) {
        const auto [a, b] = key(edges[static_cast<size_t>(k)]);
        if (spans.empty() || spans.back().a != a || spans.back().b != b) {
            spans.push_back({a, b, k, 0});
        }
        ++spans.back().count;
    }
}

// The lowest node of the tree that holds both clusters a <= b.
int lowestCommon(const std::vector<clusterNode>& tree, int a, int b) {
    int n = 0;
    for (;;) {
        const clusterNode& node = tree[static_cast<size_t>(n)];
        if (node.child < 0) {
            return n;
        }
        const clusterNode& left = tree[static_cast<size_t>(node.child)];
        const int split = left.firstLeaf + left.leafCount;
        if (b < split) {
            n = node.child;
        } else if (a >= split) {
            n = node.child + 1;
        } else {
            return n;
        }
    }
}

// Each span belongs to the lowest node of the tree that holds both its clusters: spans below a node that
// faces one way as a whole join faces of that one side. Orders the spans by node and gives each node its
// own.
void giveSpansToNodes(std::vector<clusterNode>& tree, std::vector<edgeSpan>& edgeSpans) {
    std::vector<int> owner(edgeSpans.size());
    for (size_t k = 0; k < edgeSpans.size(); ++k) {
        owner[k] = lowestCommon(tree, edgeSpans[k].a, edgeSpans[k].b);
    }
    std::vector<int> byOwner(edgeSpans.size());
    std::iota(byOwner.begin(), byOwner.end(), 0);
    std::stable_sort(byOwner.begin(), byOwner.end(), [&](int x, int y) {
        return owner[static_cast<size_t>(x)] < owner[static_cast<size_t>(y)];
    });
    std::vector<edgeSpan> spans;
    for (size_t k = 0; k < byOwner.size(); ++k) {
        const int n = owner[static_cast<size_t>(byOwner[k])];
        clusterNode& node = tree[static_cast<size_t>(n)];
        if (node.spanCount == 0) {
            node.firstSpan = static_cast<int>(k);
        }
        ++node.spanCount;
        spans.push_back(edgeSpans[static_cast<size_t>(byOwner[k])]);
    }
    edgeSpans = spans;
}

} // namespace

void convexGroup::makeClusters(const std::vector<std::array<int, 3>>& faceCorners) {
    const int faceCount = static_cast<int>(faces.size());
    const clusterOrder split = splitAtMedians(faceCentroids(corners, faceCorners), clusterTree, clusters);
    countLeaves(clusterTree);
    renumberFaces(split.order, faces, edges);
    // The bounds of the leaves and of the nodes.
    clusterOf.assign(static_cast<size_t>(faceCount), 0);
    for (int l = 0; l < static_cast<int>(clusters.size()); ++l) {
        cluster& c = clusters[static_cast<size_t>(l)];
        c = boundsOf(faces, corners, faceCorners, split.order, c.first, c.count);
        for (int k = c.first; k < c.first + c.count; ++k) {
            clusterOf[static_cast<size_t>(k)] = l;
        }
    }
    for (size_t n = 0; n < clusterTree.size(); ++n) {
        clusterTree[n].bounds =
            boundsOf(faces, corners, faceCorners, split.order, split.ranges[n].first, split.ranges[n].second);
    }
    spanEdges(clusterOf, edges, edgeSpans);
    giveSpansToNodes(clusterTree, edgeSpans);
}

// Which way a cluster faces the eye as a whole: every face normal within spread of the axis, every point
// of the cluster within radius of its centre, so the directions from those points to the eye lie within
// phi = asin(radius / distance) of the direction from the centre. All faces face the eye when the angle
// alpha between axis and that direction has alpha + spread + phi < pi / 2, and all face away when
// alpha - spread - phi > pi / 2: cos alpha above sin beta, or below -sin beta, for beta = spread + phi
// (spread holding the slack). The eye must also lie far enough out that every face's value stays far
// above the edge-on tolerance.
std::uint8_t convexGroup::clusterSide(const cluster& c, const vec3& eye, double reach) {
    if (!(c.spreadCos > 0)) {
        return kMixed;
    }
    const vec3 w = eye - c.centre;
    const double distance = std::sqrt(dot(w, w));
    if (!(distance - c.radius > kClusterClearance * reach)) {
        return kMixed;
    }
    const double sinPhi = c.radius / distance;
    const double cosPhi = std::sqrt(1 - sinPhi * sinPhi);
    // cos and sin of beta = spread + phi; beta < pi / 2 when its cosine is positive.
    const double cosBeta = c.spreadCos * cosPhi - c.spreadSin * sinPhi;
    const double sinBeta = c.spreadSin * cosPhi + c.spreadCos * sinPhi;
    if (!(cosBeta > 0)) {
        return kMixed;
    }
    const double cosAlpha = dot(c.axis, w) / distance;
    if (cosAlpha > sinBeta) {
        return kFront;
    }
    if (cosAlpha < -sinBeta) {
        return kBack;
    }
    return kMixed;
}
