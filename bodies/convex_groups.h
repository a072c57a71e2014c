#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bodies/box_tree.h"
#include "bodies/geometry.h"
#include "bodies/growable.h"

class body;
struct bodyList;

// Ordinary bodies of a list whose triangles together bound one convex solid: every edge is shared by
// exactly two of the triangles, in opposite directions; the surface is connected and of a sphere's
// topology; and it is convex at every corner (the corner's neighbours lie on or behind the planes of its
// triangles), which makes such a closed surface the boundary of a convex solid. Seen from a point
// outside the solid, the triangles facing the point cover exactly the convex hull of the solid's
// outline, so a light view can cut its lights once by that hull instead of triangle by triangle.
struct convexGroup {
    struct edge {
        int from = 0;
        int to = 0;
        int left = 0; // the face in which the edge runs from -> to
        int right = 0;
    };
    std::vector<const ::body*> members; // in list order
    std::vector<vec3> corners;
    std::vector<::plane> faces; // each triangle's plane, its normal pointing out of the solid
    std::vector<edge> edges;
    boxTree cornerTree; // over the corners
    double extent = 0;  // the largest |coordinate| of a corner

    // Whether some corner c has p.valueAt(c) < threshold, computed as written, so that the answer is the
    // one a test of each corner gives; and whether some corner fails that test.
    bool anyCornerBelow(const ::plane& p, double threshold) const;
    bool anyCornerAtLeast(const ::plane& p, double threshold) const;
    // Faces close together, numbered first .. first + count - 1, whose normals lie within `spread` radians
    // of `axis` and whose corners lie within `radius` of `centre`: seen from afar they all face one way.
    struct cluster {
        vec3 axis; // unit
        double spreadCos = 0;
        double spreadSin = 0; // of spread plus a slack far above rounding; spreadCos <= 0: never one way
        vec3 centre;
        double radius = 0;
        int first = 0;
        int count = 0;
    };
    // The edges first .. first + count - 1 run between faces of clusters a and b (a <= b).
    struct edgeSpan {
        int a = 0;
        int b = 0;
        int first = 0;
        int count = 0;
    };
    // A node of a tree over the clusters: its bounds cover the faces of its leaves, the clusters
    // firstLeaf .. firstLeaf + leafCount - 1; its children are child and child + 1 (none: -1).
    struct clusterNode {
        cluster bounds;
        int child = -1;
        int firstLeaf = 0;
        int leafCount = 0;
        // The edge spans whose clusters this is the lowest node to hold both of.
        int firstSpan = 0;
        int spanCount = 0;
    };
    std::vector<cluster> clusters; // the leaves, in order
    std::vector<clusterNode> clusterTree;
    std::vector<int> clusterOf; // by face
    std::vector<edgeSpan> edgeSpans;

    // Scratch of outlineCorners, kept between calls.
    struct outlineScratch {
        growable<std::uint8_t> faceSides;
        growable<std::uint8_t> clusterSides;
        growable<std::uint8_t> marks; // by corner, all zero between calls
        growable<int> mixedNodes;     // the nodes that may face the eye both ways
    };
    // Appends the corners on the solid's outline seen from eye, each once: the ends of every edge between
    // a face that faces the eye and one that does not, or next to a face nearly in line with the eye. A
    // cluster that faces the eye (or away) as a whole, far beyond rounding, is not looked into.
    void outlineCorners(const vec3& eye, growable<int>& out, outlineScratch& scratch) const;
    // Orders the faces and edges by clusters and finds each cluster's bounds; faceCorners gives each
    // face's corners, in the order of faces.
    void makeClusters(const std::vector<std::array<int, 3>>& faceCorners);

    // |a x| + |b y| + |c z| + |d|: the size of the terms of p.valueAt(at), which its rounding is
    // relative to.
    static double planeTerms(const ::plane& p, const vec3& at);

  private:
    // Which way a face or a cluster faces the eye, as outlineCorners keeps it in its scratch.
    enum : std::uint8_t { kBack = 0, kFront = 1, kEdgeOn = 2, kMixed = 3 };
    // Which way cluster c faces eye as a whole, or kMixed where it may face both ways or the eye is too
    // near; reach is the larger of the eye's and the group's largest |coordinate|.
    static std::uint8_t clusterSide(const cluster& c, const vec3& eye, double reach);
};

// The convex groups of a list, found once when the list is complete.
class convexGroups {
  public:
    // A closed convex surface of fewer triangles is cut triangle by triangle as it is: as cheap, and the
    // images of scenes made of such bodies keep every byte.
    static constexpr int kMinFaces = 4;

    explicit convexGroups(const bodyList& list);
    int count() const { return static_cast<int>(groups_.size()); }
    const convexGroup& operator[](int g) const { return groups_[static_cast<size_t>(g)]; }
    // The group of body list index i, or -1.
    int groupOf(int i) const { return groupOf_[static_cast<size_t>(i)]; }

  private:
    std::vector<convexGroup> groups_;
    std::vector<int> groupOf_;
};
