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

// A triangle of an ordinary body, by the numbers of its corners among all the list's corners.
struct face {
    int corner[3];
    int bodyIndex;
};

// The triangles of the list's ordinary bodies, in list order, and their corners, each point once.
struct faceSet {
    std::vector<face> faces;
    std::vector<vec3> corners;
};

// How the faces meet: the face in which each directed edge runs, the faces that cannot belong to a
// group, and a forest of the faces whose trees are the connected components.
struct faceLinks {
    std::unordered_map<std::uint64_t, int> edgeFace;
    std::vector<char> broken; // by face
    std::vector<int> parent;  // by face
};

// The corners next to each corner v (the other ends of its edges): neighbours[start[v]] ..
// neighbours[start[v + 1] - 1].
struct cornerStars {
    std::vector<int> start;
    std::vector<int> neighbours;
};

using faceCornerList = std::vector<std::array<int, 3>>;

// Whether every triangle names points of the body and has a finite plane with a direction.
bool usableTriangles(const polyBody& poly) {
    for (const indexTriple& t : poly.triangles) {
        if (!namesPoints(t, poly.points.count)) {
            return false;
        }
        const vec3& a = poly.points[t.i0];
        const vec3& b = poly.points[t.i1];
        const vec3& c = poly.points[t.i2];
        const ::plane p = planeFromPoints(a, b, c);
        if (!(std::isfinite(convexGroup::planeTerms(p, a) + convexGroup::planeTerms(p, b) +
                            convexGroup::planeTerms(p, c)) &&
              !(p.a == 0 && p.b == 0 && p.c == 0))) {
            return false;
        }
    }
    return true;
}

// The faces of the list's usable ordinary bodies; corners of equal coordinates are one corner.
faceSet collectFaces(const bodyList& list) {
    faceSet set;
    std::unordered_map<cornerKey, int, cornerKeyHash> cornerIndex;
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        const polyBody* poly = list.bodies[i]->asPolyBody();
        if (poly == nullptr || poly->triangles.count == 0 || !usableTriangles(*poly)) {
            continue;
        }
        for (const indexTriple& t : poly->triangles) {
            face f;
            f.bodyIndex = i;
            const int index[3] = {t.i0, t.i1, t.i2};
            for (int k = 0; k < 3; ++k) {
                const vec3& p = poly->points[index[k]];
                const auto found = cornerIndex.emplace(keyOf(p), static_cast<int>(set.corners.size()));
                if (found.second) {
                    set.corners.push_back(p);
                }
                f.corner[k] = found.first->second;
            }
            set.faces.push_back(f);
        }
    }
    return set;
}

// Records the face of each directed edge. A face with two corners alike is broken, and so are both
// faces of a directed edge used twice. Faces of one body are joined.
void recordEdges(const std::vector<face>& faces, faceLinks& links) {
    const int faceCount = static_cast<int>(faces.size());
    for (int f = 0; f < faceCount; ++f) {
        const face& fc = faces[static_cast<size_t>(f)];
        if (fc.corner[0] == fc.corner[1] || fc.corner[1] == fc.corner[2] || fc.corner[2] == fc.corner[0]) {
            links.broken[static_cast<size_t>(f)] = 1;
            continue;
        }
        if (f > 0 && faces[static_cast<size_t>(f - 1)].bodyIndex == fc.bodyIndex) {
            unite(links.parent, f - 1, f);
        }
        for (int k = 0; k < 3; ++k) {
            const auto found = links.edgeFace.emplace(edgeKey(fc.corner[k], fc.corner[(k + 1) % 3]), f);
            if (!found.second) {
                links.broken[static_cast<size_t>(f)] = 1;
                links.broken[static_cast<size_t>(found.first->second)] = 1;
            }
        }
    }
}

// Joins each face to the faces across its edges; a face with an edge that no face runs in reverse is
// broken.
void joinAcrossEdges(const std::vector<face>& faces, faceLinks& links) {
    const int faceCount = static_cast<int>(faces.size());
    for (int f = 0; f < faceCount; ++f) {
        const face& fc = faces[static_cast<size_t>(f)];
        for (int k = 0; k < 3; ++k) {
            const auto reverse = links.edgeFace.find(edgeKey(fc.corner[(k + 1) % 3], fc.corner[k]));
            if (reverse == links.edgeFace.end()) {
                links.broken[static_cast<size_t>(f)] = 1;
            } else {
                unite(links.parent, f, reverse->second);
            }
        }
    }
}

// Faces meet along directed edges; a directed edge used twice, or without its reverse, makes its
// faces' group unusable. Faces of one body and faces sharing an edge are one component.
faceLinks linkFaces(const std::vector<face>& faces) {
    const int faceCount = static_cast<int>(faces.size());
    faceLinks links;
    links.edgeFace.reserve(static_cast<size_t>(3 * faceCount));
    links.broken.assign(static_cast<size_t>(faceCount), 0);
    links.parent.resize(static_cast<size_t>(faceCount));
    std::iota(links.parent.begin(), links.parent.end(), 0);
    recordEdges(faces, links);
    joinAcrossEdges(faces, links);
    return links;
}

// The components of the forest, each as its faces in increasing order, in the order of their first
// faces.
std::vector<std::vector<int>> componentsOf(std::vector<int>& parent) {
    const int faceCount = static_cast<int>(parent.size());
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
    return components;
}

// Whether a component has faces enough and none of them broken.
bool usableComponent(const std::vector<int>& component, const std::vector<char>& broken) {
    const int count = static_cast<int>(component.size());
    bool usable = count >= convexGroups::kMinFaces;
    for (int f : component) {
        usable = usable && broken[static_cast<size_t>(f)] == 0;
    }
    return usable;
}

// Numbers the component's corners from 0 in the order its faces name them, appending each to `corners`;
// returns the numbers by the list's corner numbers.
std::unordered_map<int, int> numberCorners(const std::vector<int>& component, const faceSet& set,
                                           std::vector<vec3>& corners) {
    std::unordered_map<int, int> local;
    for (int f : component) {
        const face& fc = set.faces[static_cast<size_t>(f)];
        for (int c : fc.corner) {
            if (local.emplace(c, static_cast<int>(corners.size())).second) {
                corners.push_back(set.corners[static_cast<size_t>(c)]);
            }
        }
    }
    return local;
}

// A closed surface of a sphere's topology: corners - edges + faces = 2, each face with 3 edges shared by
// 2 faces.
bool hasSphereTopology(int cornerCount, int faceCount) {
    return 2 * cornerCount - faceCount == 4;
}

// Each face's plane, its normal pointing out of the solid, in the component's order.
std::vector<::plane> facePlanes(const std::vector<int>& component, const faceSet& set) {
    std::vector<::plane> planes;
    for (int f : component) {
        const face& fc = set.faces[static_cast<size_t>(f)];
        planes.push_back(planeFromPoints(set.corners[static_cast<size_t>(fc.corner[0])],
                                         set.corners[static_cast<size_t>(fc.corner[1])],
                                         set.corners[static_cast<size_t>(fc.corner[2])]));
    }
    return planes;
}

// A tree over the corners, each its own box.
boxTree cornerTreeOf(const std::vector<vec3>& corners) {
    std::vector<box3> cornerBoxes(corners.size());
    for (size_t c = 0; c < corners.size(); ++c) {
        cornerBoxes[c].add(corners[c]);
    }
    return boxTree(cornerBoxes);
}

// The largest |coordinate| of a corner.
double largestCoordinate(const std::vector<vec3>& corners) {
    double size = 0;
    for (const vec3& c : corners) {
        size = std::max({size, std::fabs(c.x), std::fabs(c.y), std::fabs(c.z)});
    }
    return size;
}

// Each face's corners by their numbers in the component, in the component's order.
faceCornerList localFaceCorners(const std::vector<int>& component, const faceSet& set,
                                std::unordered_map<int, int>& local) {
    faceCornerList faceCorners;
    for (int f : component) {
        const face& fc = set.faces[static_cast<size_t>(f)];
        faceCorners.push_back({local[fc.corner[0]], local[fc.corner[1]], local[fc.corner[2]]});
    }
    return faceCorners;
}

// Each corner's star, from the faces' directed edges.
cornerStars starsOf(const faceCornerList& faceCorners, int cornerCount) {
    cornerStars stars;
    stars.start.assign(static_cast<size_t>(cornerCount) + 1, 0);
    for (const auto& c : faceCorners) {
        for (int v : c) {
            ++stars.start[static_cast<size_t>(v) + 1];
        }
    }
    std::partial_sum(stars.start.begin(), stars.start.end(), stars.start.begin());
    stars.neighbours.resize(static_cast<size_t>(stars.start.back()));
    std::vector<int> filled(stars.start.begin(), stars.start.end() - 1);
    for (const auto& c : faceCorners) {
        for (int e = 0; e < 3; ++e) {
            // Each directed edge v -> w lies in one face only, so w is listed once for v.
            stars.neighbours[static_cast<size_t>(filled[static_cast<size_t>(c[e])]++)] = c[(e + 1) % 3];
        }
    }
    return stars;
}

// Convex where every corner's star is: each face's neighbouring corners (the other ends of its corners'
// edges) lie on or behind its plane. A closed, connected surface that is locally convex at every corner
// bounds a convex solid; some neighbour clearly behind shows it is not flat. `size` is the largest
// |coordinate| of a corner.
bool boundsConvexSolid(const std::vector<::plane>& planes, const std::vector<vec3>& corners,
                       const faceCornerList& faceCorners, double size) {
    const int count = static_cast<int>(planes.size());
    const vec3 far = {size, size, size};
    const cornerStars stars = starsOf(faceCorners, static_cast<int>(corners.size()));
    bool convex = true;
    bool solid = false;
    for (int k = 0; k < count && convex; ++k) {
        const ::plane& p = planes[static_cast<size_t>(k)];
        const double tolerance = kConvexTolerance * convexGroup::planeTerms(p, far);
        for (int v : faceCorners[static_cast<size_t>(k)]) {
            for (int n = stars.start[static_cast<size_t>(v)]; n < stars.start[static_cast<size_t>(v) + 1];
                 ++n) {
                const double value =
                    p.valueAt(corners[static_cast<size_t>(stars.neighbours[static_cast<size_t>(n)])]);
                convex = convex && !(value > tolerance);
                solid = solid || value < -tolerance;
            }
        }
    }
    return convex && solid;
}

// Each edge of the component once, listed by the face in which it runs from the lower corner number to
// the higher; corners and faces by their numbers in the component.
std::vector<convexGroup::edge> sharedEdges(const std::vector<int>& component, const faceSet& set,
                                           std::unordered_map<int, int>& local,
                                           std::unordered_map<std::uint64_t, int>& edgeFace) {
    const int count = static_cast<int>(component.size());
    std::vector<convexGroup::edge> edges;
    std::unordered_map<int, int> faceIndex;
    for (int k = 0; k < count; ++k) {
        faceIndex.emplace(component[static_cast<size_t>(k)], k);
    }
    for (int k = 0; k < count; ++k) {
        const face& fc = set.faces[static_cast<size_t>(component[static_cast<size_t>(k)])];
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
            edges.push_back(edge);
        }
    }
    return edges;
}

} // namespace

double convexGroup::planeTerms(const ::plane& p, const vec3& at) {
    return std::fabs(p.a * at.x) + std::fabs(p.b * at.y) + std::fabs(p.c * at.z) + std::fabs(p.d);
}

bool convexGroup::anyCornerBelow(const ::plane& p, double threshold) const {
    return cornerTree.search([&](const box3& b) { return !boxWhollyAtLeast(p, b, threshold); },
                             [&](int c) { return p.valueAt(corners[static_cast<size_t>(c)]) < threshold; });
}

bool convexGroup::anyCornerAtLeast(const ::plane& p, double threshold) const {
    return cornerTree.search(
        [&](const box3& b) { return !boxWhollyBelow(p, b, threshold); },
        [&](int c) { return !(p.valueAt(corners[static_cast<size_t>(c)]) < threshold); });
}

convexGroups::convexGroups(const bodyList& list) : groupOf_(static_cast<size_t>(list.bodies.count), -1) {
    const faceSet set = collectFaces(list);
    faceLinks links = linkFaces(set.faces);
    for (const std::vector<int>& component : componentsOf(links.parent)) {
        if (!usableComponent(component, links.broken)) {
            continue;
        }
        convexGroup g;
        std::unordered_map<int, int> local = numberCorners(component, set, g.corners);
        if (!hasSphereTopology(static_cast<int>(g.corners.size()), static_cast<int>(component.size()))) {
            continue;
        }
        g.faces = facePlanes(component, set);
        g.cornerTree = cornerTreeOf(g.corners);
        const double size = largestCoordinate(g.corners);
        const faceCornerList faceCorners = localFaceCorners(component, set, local);
        if (!boundsConvexSolid(g.faces, g.corners, faceCorners, size)) {
            continue;
        }
        g.extent = size;
        g.edges = sharedEdges(component, set, local, links.edgeFace);
        g.makeClusters(faceCorners);
        const int index = static_cast<int>(groups_.size());
        for (int f : component) {
            const int b = set.faces[static_cast<size_t>(f)].bodyIndex;
            if (groupOf_[static_cast<size_t>(b)] < 0) {
                groupOf_[static_cast<size_t>(b)] = index;
                g.members.push_back(list.bodies[b]);
            }
        }
        groups_.push_back(std::move(g));
    }
}
