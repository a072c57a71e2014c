#include "bodies/convex_groups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "bodies/body.h"
#include "bodies/body_list.h"

namespace {

// A corner may lie this far outside a face's plane, relative to the size of the plane's terms, and still
// count as on it: a finely cut sphere's neighbouring faces are within rounding of one plane.
constexpr double kConvexTolerance = 1e-9;
// A face whose plane passes this close to the eye (relative to its terms) may face either way: its corners
// count as on the outline.
constexpr double kOutlineFaceTolerance = 1e-9;
// Faces of a cluster: the outline looks into a cluster only where it may face both ways.
constexpr int kClusterFaces = 32;
// Deeper than a tree of clusters over 2^31 faces.
constexpr int kMaxClusterDepth = 64;
// The angles and radius of a cluster are widened by this (radians; relative), far above their rounding,
// so that a cluster found facing one way has every face's value far from zero.
constexpr double kClusterSlack = 1e-3;
// ...and the eye lies at least this much of the larger of its and the group's coordinates beyond the
// cluster's ball: then each face's value exceeds the edge-on tolerance many times.
constexpr double kClusterClearance = 1e-4;

struct cornerKey {
    std::uint64_t bits[3];
    bool operator==(const cornerKey& o) const {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
};

struct cornerKeyHash {
    size_t operator()(const cornerKey& k) const {
        std::uint64_t h = k.bits[0] * 0x9e3779b97f4a7c15ull;
        h ^= k.bits[1] + 0x7f4a7c159e3779b9ull + (h << 6) + (h >> 2);
        h ^= k.bits[2] + 0x94d049bb133111ebull + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

cornerKey keyOf(const vec3& p) {
    // Adding 0 turns -0 into +0, so that equal coordinates give equal keys.
    const double c[3] = {p.x + 0.0, p.y + 0.0, p.z + 0.0};
    cornerKey k;
    std::memcpy(k.bits, c, sizeof(c));
    return k;
}

std::uint64_t edgeKey(int from, int to) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(from)) << 32) |
           static_cast<std::uint32_t>(to);
}

int findRoot(std::vector<int>& parent, int i) {
    while (parent[static_cast<size_t>(i)] != i) {
        parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
        i = parent[static_cast<size_t>(i)];
    }
    return i;
}

void unite(std::vector<int>& parent, int a, int b) {
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a != b) {
        parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
}

double planeTerms(const ::plane& p, const vec3& at) {
    return std::fabs(p.a * at.x) + std::fabs(p.b * at.y) + std::fabs(p.c * at.z) + std::fabs(p.d);
}

} // namespace

bool convexGroup::anyCornerBelow(const ::plane& p, double threshold) const {
    return cornerTree.search([&](const box3& b) { return !boxWhollyAtLeast(p, b, threshold); },
                             [&](int c) { return p.valueAt(corners[static_cast<size_t>(c)]) < threshold; });
}

bool convexGroup::anyCornerAtLeast(const ::plane& p, double threshold) const {
    return cornerTree.search(
        [&](const box3& b) { return !boxWhollyBelow(p, b, threshold); },
        [&](int c) { return !(p.valueAt(corners[static_cast<size_t>(c)]) < threshold); });
}

namespace {

enum : std::uint8_t { kBack = 0, kFront = 1, kEdgeOn = 2, kMixed = 3 };

// Which way a cluster faces the eye as a whole: every face normal within spread of the axis, every point
// of the cluster within radius of its centre, so the directions from those points to the eye lie within
// phi = asin(radius / distance) of the direction from the centre. All faces face the eye when the angle
// alpha between axis and that direction has alpha + spread + phi < pi / 2, and all face away when
// alpha - spread - phi > pi / 2: cos alpha above sin beta, or below -sin beta, for beta = spread + phi
// (spread holding the slack). The eye must also lie far
// enough out that every face's value stays far above the edge-on tolerance.
std::uint8_t clusterSide(const convexGroup::cluster& c, const vec3& eye, double reach) {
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

} // namespace

void convexGroup::outlineCorners(const vec3& eye, growable<int>& out, outlineScratch& scratch) const {
    const int faceCount = static_cast<int>(faces.size());
    const int clusterCount = static_cast<int>(clusters.size());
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
            stack[depth++] = node.child + 1;
            stack[depth++] = node.child;
            continue;
        }
        scratch.clusterSides[node.firstLeaf] = kMixed;
        const cluster& c = clusters[static_cast<size_t>(node.firstLeaf)];
        for (int f = c.first; f < c.first + c.count; ++f) {
            const ::plane& p = faces[static_cast<size_t>(f)];
            const double value = p.valueAt(eye);
            const double tolerance = kOutlineFaceTolerance * planeTerms(p, eye);
            scratch.faceSides[f] = value > tolerance ? kFront : value < -tolerance ? kBack : kEdgeOn;
        }
    }
    const int cornerCount = static_cast<int>(corners.size());
    growable<std::uint8_t>& marks = scratch.marks;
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
                if (l != r || l == kEdgeOn) {
                    mark(x);
                }
            }
        }
    }
    for (int k = start; k < out.count; ++k) {
        marks[out[k]] = 0;
    }
}

void convexGroup::makeClusters(const std::vector<std::array<int, 3>>& faceCorners) {
    const int faceCount = static_cast<int>(faces.size());
    std::vector<vec3> centroid(static_cast<size_t>(faceCount));
    for (int f = 0; f < faceCount; ++f) {
        const auto& c = faceCorners[static_cast<size_t>(f)];
        centroid[static_cast<size_t>(f)] =
            (corners[static_cast<size_t>(c[0])] + corners[static_cast<size_t>(c[1])] +
             corners[static_cast<size_t>(c[2])]) *
            (1.0 / 3);
    }
    // A tree of clusters: the faces split at the median of their centroids along the longest side, in
    // halves, down to clusters of kClusterFaces; the leaves are numbered in order.
    std::vector<int> order(static_cast<size_t>(faceCount));
    std::iota(order.begin(), order.end(), 0);
    struct range {
        int node;
        int first;
        int count;
    };
    clusterTree.resize(1);
    std::vector<range> pending = {{0, 0, faceCount}};
    std::vector<std::pair<int, int>> ranges; // of the nodes, by node
    ranges.resize(1);
    while (!pending.empty()) {
        const range r = pending.back();
        pending.pop_back();
        ranges[static_cast<size_t>(r.node)] = {r.first, r.count};
        clusterNode& node = clusterTree[static_cast<size_t>(r.node)];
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
        const int child = static_cast<int>(clusterTree.size());
        clusterTree[static_cast<size_t>(r.node)].child = child;
        clusterTree.resize(clusterTree.size() + 2);
        ranges.resize(clusterTree.size());
        pending.push_back({child + 1, r.first + half, r.count - half});
        pending.push_back({child, r.first, half});
    }
    for (int n = static_cast<int>(clusterTree.size()) - 1; n >= 0; --n) {
        clusterNode& node = clusterTree[static_cast<size_t>(n)];
        node.leafCount = node.child < 0 ? 1
                                        : clusterTree[static_cast<size_t>(node.child)].leafCount +
                                              clusterTree[static_cast<size_t>(node.child + 1)].leafCount;
    }
    // Faces renumbered cluster by cluster.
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
    // The bounds of the faces first .. first + count - 1 (renumbered).
    const auto boundsOf = [&](int first, int count) {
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
    };
    clusterOf.assign(static_cast<size_t>(faceCount), 0);
    for (int l = 0; l < static_cast<int>(clusters.size()); ++l) {
        cluster& c = clusters[static_cast<size_t>(l)];
        c = boundsOf(c.first, c.count);
        for (int k = c.first; k < c.first + c.count; ++k) {
            clusterOf[static_cast<size_t>(k)] = l;
        }
    }
    for (size_t n = 0; n < clusterTree.size(); ++n) {
        clusterTree[n].bounds = boundsOf(ranges[n].first, ranges[n].second);
    }
    // Edges ordered by the clusters of their faces.
    const auto key = [&](const edge& e) {
        const int a = clusterOf[static_cast<size_t>(e.left)];
        const int b = clusterOf[static_cast<size_t>(e.right)];
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    std::stable_sort(edges.begin(), edges.end(),
                     [&](const edge& x, const edge& y) { return key(x) < key(y); });
    for (int k = 0; k < static_cast<int>(edges.size()); ++k) {
        const auto [a, b] = key(edges[static_cast<size_t>(k)]);
        if (edgeSpans.empty() || edgeSpans.back().a != a || edgeSpans.back().b != b) {
            edgeSpans.push_back({a, b, k, 0});
        }
        ++edgeSpans.back().count;
    }
    // Each span belongs to the lowest node of the tree that holds both its clusters: spans below a node
    // that faces one way as a whole join faces of that one side.
    const auto lowestCommon = [&](int a, int b) {
        int n = 0;
        for (;;) {
            const clusterNode& node = clusterTree[static_cast<size_t>(n)];
            if (node.child < 0) {
                return n;
            }
            const clusterNode& left = clusterTree[static_cast<size_t>(node.child)];
            const int split = left.firstLeaf + left.leafCount;
            if (b < split) {
                n = node.child;
            } else if (a >= split) {
                n = node.child + 1;
            } else {
                return n;
            }
        }
    };
    std::vector<int> owner(edgeSpans.size());
    for (size_t k = 0; k < edgeSpans.size(); ++k) {
        owner[k] = lowestCommon(edgeSpans[k].a, edgeSpans[k].b);
    }
    std::vector<int> byOwner(edgeSpans.size());
    std::iota(byOwner.begin(), byOwner.end(), 0);
    std::stable_sort(byOwner.begin(), byOwner.end(), [&](int x, int y) {
        return owner[static_cast<size_t>(x)] < owner[static_cast<size_t>(y)];
    });
    std::vector<edgeSpan> spans;
    for (size_t k = 0; k < byOwner.size(); ++k) {
        const int n = owner[static_cast<size_t>(byOwner[k])];
        clusterNode& node = clusterTree[static_cast<size_t>(n)];
        if (node.spanCount == 0) {
            node.firstSpan = static_cast<int>(k);
        }
        ++node.spanCount;
        spans.push_back(edgeSpans[static_cast<size_t>(byOwner[k])]);
    }
    edgeSpans = spans;
}

convexGroups::convexGroups(const bodyList& list) : groupOf_(static_cast<size_t>(list.bodies.count), -1) {
    struct face {
        int corner[3];
        int bodyIndex;
    };
    std::vector<face> faces;
    std::vector<vec3> corners;
    std::unordered_map<cornerKey, int, cornerKeyHash> cornerIndex;
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        const polyBody* poly = list.bodies[i]->asPolyBody();
        if (poly == nullptr || poly->triangles.count == 0) {
            continue;
        }
        bool usable = true;
        for (const indexTriple& t : poly->triangles) {
            usable = namesPoints(t, poly->points.count);
            if (!usable) {
                break;
            }
            const vec3& a = poly->points[t.i0];
            const vec3& b = poly->points[t.i1];
            const vec3& c = poly->points[t.i2];
            const ::plane p = planeFromPoints(a, b, c);
            usable = std::isfinite(planeTerms(p, a) + planeTerms(p, b) + planeTerms(p, c)) &&
                     !(p.a == 0 && p.b == 0 && p.c == 0);
            if (!usable) {
                break;
            }
        }
        if (!usable) {
            continue;
        }
        for (const indexTriple& t : poly->triangles) {
            face f;
            f.bodyIndex = i;
            const int index[3] = {t.i0, t.i1, t.i2};
            for (int k = 0; k < 3; ++k) {
                const vec3& p = poly->points[index[k]];
                const auto found = cornerIndex.emplace(keyOf(p), static_cast<int>(corners.size()));
                if (found.second) {
                    corners.push_back(p);
                }
                f.corner[k] = found.first->second;
            }
            faces.push_back(f);
        }
    }

    // Faces meet along directed edges; a directed edge used twice, or without its reverse, makes its
    // faces' group unusable. Faces of one body and faces sharing an edge are one component.
    const int faceCount = static_cast<int>(faces.size());
    std::unordered_map<std::uint64_t, int> edgeFace;
    edgeFace.reserve(static_cast<size_t>(3 * faceCount));
    std::vector<char> broken(static_cast<size_t>(faceCount), 0);
    std::vector<int> parent(static_cast<size_t>(faceCount));
    std::iota(parent.begin(), parent.end(), 0);
    for (int f = 0; f < faceCount; ++f) {
        const face& fc = faces[static_cast<size_t>(f)];
        if (fc.corner[0] == fc.corner[1] || fc.corner[1] == fc.corner[2] || fc.corner[2] == fc.corner[0]) {
            broken[static_cast<size_t>(f)] = 1;
            continue;
        }
        if (f > 0 && faces[static_cast<size_t>(f - 1)].bodyIndex == fc.bodyIndex) {
            unite(parent, f - 1, f);
        }
        for (int k = 0; k < 3; ++k) {
            const auto found = edgeFace.emplace(edgeKey(fc.corner[k], fc.corner[(k + 1) % 3]), f);
            if (!found.second) {
                broken[static_cast<size_t>(f)] = 1;
                broken[static_cast<size_t>(found.first->second)] = 1;
            }
        }
    }
    for (int f = 0; f < faceCount; ++f) {
        const face& fc = faces[static_cast<size_t>(f)];
        for (int k = 0; k < 3; ++k) {
            const auto reverse = edgeFace.find(edgeKey(fc.corner[(k + 1) % 3], fc.corner[k]));
            if (reverse == edgeFace.end()) {
                broken[static_cast<size_t>(f)] = 1;
            } else {
                unite(parent, f, reverse->second);
            }
        }
    }
    std::vector<std::vector<int>> components;
    std::unordered_map<int, int> componentOf;
    for (int f = 0; f < faceCount; ++f) {
        const int root = findRoot(parent, f);
        const auto found = componentOf.emplace(root, static_cast<int>(components.size()));
        if (found.second) {
            components.emplace_back();
        }
        components[static_cast<size_t>(found.first->second)].push_back(f);
    }

    for (const std::vector<int>& component : components) {
        const int count = static_cast<int>(component.size());
        bool usable = count >= kMinFaces;
        for (int f : component) {
            usable = usable && broken[static_cast<size_t>(f)] == 0;
        }
        if (!usable) {
            continue;
        }
        convexGroup g;
        std::unordered_map<int, int> local;
        for (int f : component) {
            const face& fc = faces[static_cast<size_t>(f)];
            for (int c : fc.corner) {
                if (local.emplace(c, static_cast<int>(g.corners.size())).second) {
                    g.corners.push_back(corners[static_cast<size_t>(c)]);
                }
            }
        }
        // A closed surface of a sphere's topology: corners - edges + faces = 2, each face with 3 edges
        // shared by 2 faces.
        const int cornerCount = static_cast<int>(g.corners.size());
        if (2 * cornerCount - count != 4) {
            continue;
        }
        for (int f : component) {
            const face& fc = faces[static_cast<size_t>(f)];
            g.faces.push_back(planeFromPoints(corners[static_cast<size_t>(fc.corner[0])],
                                              corners[static_cast<size_t>(fc.corner[1])],
                                              corners[static_cast<size_t>(fc.corner[2])]));
        }
        std::vector<box3> cornerBoxes(g.corners.size());
        for (size_t c = 0; c < g.corners.size(); ++c) {
            cornerBoxes[c].add(g.corners[c]);
        }
        g.cornerTree = boxTree(cornerBoxes);

        double size = 0;
        for (const vec3& c : g.corners) {
            size = std::max({size, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
        }
        const vec3 far = {size, size, size};
        // Convex where every corner's star is: each face's neighbouring corners (the other ends of its
        // corners' edges) lie on or behind its plane. A closed, connected surface that is locally convex
        // at every corner bounds a convex solid; some neighbour clearly behind shows it is not flat.
        std::vector<std::array<int, 3>> faceCorners;
        for (int f : component) {
            const face& fc = faces[static_cast<size_t>(f)];
            faceCorners.push_back({local[fc.corner[0]], local[fc.corner[1]], local[fc.corner[2]]});
        }
        std::vector<int> neighbourStart(static_cast<size_t>(cornerCount) + 1, 0);
        for (const auto& c : faceCorners) {
            for (int v : c) {
                ++neighbourStart[static_cast<size_t>(v) + 1];
            }
        }
        std::partial_sum(neighbourStart.begin(), neighbourStart.end(), neighbourStart.begin());
        std::vector<int> neighbours(static_cast<size_t>(neighbourStart.back()));
        std::vector<int> filled(neighbourStart.begin(), neighbourStart.end() - 1);
        for (const auto& c : faceCorners) {
            for (int e = 0; e < 3; ++e) {
                // Each directed edge v -> w lies in one face only, so w is listed once for v.
                neighbours[static_cast<size_t>(filled[static_cast<size_t>(c[e])]++)] = c[(e + 1) % 3];
            }
        }
        bool convex = true;
        bool solid = false;
        for (int k = 0; k < count && convex; ++k) {
            const ::plane& p = g.faces[static_cast<size_t>(k)];
            const double tolerance = kConvexTolerance * planeTerms(p, far);
            for (int v : faceCorners[static_cast<size_t>(k)]) {
                for (int n = neighbourStart[static_cast<size_t>(v)];
                     n < neighbourStart[static_cast<size_t>(v) + 1]; ++n) {
                    const double value =
                        p.valueAt(g.corners[static_cast<size_t>(neighbours[static_cast<size_t>(n)])]);
                    convex = convex && !(value > tolerance);
                    solid = solid || value < -tolerance;
                }
            }
        }
        if (!convex || !solid) {
            continue;
        }
        g.extent = size;

        std::unordered_map<int, int> faceIndex;
        for (int k = 0; k < count; ++k) {
            faceIndex.emplace(component[static_cast<size_t>(k)], k);
        }
        for (int k = 0; k < count; ++k) {
            const face& fc = faces[static_cast<size_t>(component[static_cast<size_t>(k)])];
            for (int e = 0; e < 3; ++e) {
                const int from = fc.corner[e];
                const int to = fc.corner[(e + 1) % 3];
                if (from > to) {
                    continue; // the face on the other side lists it
                }
                convexGroup::edge edge;
                edge.from = local[from];
                edge.to = local[to];
                edge.left = k;
                edge.right = faceIndex[edgeFace[edgeKey(to, from)]];
                g.edges.push_back(edge);
            }
        }
        g.makeClusters(faceCorners);
        const int index = static_cast<int>(groups_.size());
        for (int f : component) {
            const int b = faces[static_cast<size_t>(f)].bodyIndex;
            if (groupOf_[static_cast<size_t>(b)] < 0) {
                groupOf_[static_cast<size_t>(b)] = index;
                g.members.push_back(list.bodies[b]);
            }
        }
        groups_.push_back(std::move(g));
    }
}
