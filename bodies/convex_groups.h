#pragma once

#include <cstdint>
#include <vector>

#include "bodies/box_tree.h"
#include "bodies/geometry.h"
#include "bodies/growable.h"

class body;
struct bodyList;

// Ordinary bodies of a list whose triangles together bound one convex solid: every edge is shared by
// exactly two of the triangles, in opposite directions; the surface is connected and of a sphere's
// topology; and every corner lies on or behind every triangle's plane. Seen from a point outside the
// solid, the triangles facing the point cover exactly the convex hull of the solid's outline, so a light
// view can cut its lights once by that hull instead of triangle by triangle.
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
    // Appends the corners on the solid's outline seen from eye, each once: the ends of every edge between
    // a face that faces the eye and one that does not, or next to a face nearly in line with the eye.
    // marks is scratch of one byte per corner, left all zero.
    void outlineCorners(const vec3& eye, growable<int>& out, growable<std::uint8_t>& faceSides,
                        growable<std::uint8_t>& marks) const;
};

// The convex groups of a list, found once when the list is complete.
class convexGroups {
  public:
    // A closed convex surface of fewer triangles is cut triangle by triangle as it is: as cheap, and the
    // images of scenes made of such bodies keep every byte.
    static constexpr int kMinFaces = 8;

    explicit convexGroups(const bodyList& list);
    int count() const { return static_cast<int>(groups_.size()); }
    const convexGroup& operator[](int g) const { return groups_[static_cast<size_t>(g)]; }
    // The group of body list index i, or -1.
    int groupOf(int i) const { return groupOf_[static_cast<size_t>(i)]; }
    int largestOutline() const { return largestCornerCount_; }

  private:
    std::vector<convexGroup> groups_;
    std::vector<int> groupOf_;
    int largestCornerCount_ = 0;
};
