#pragma once

#include <cstdint>

#include "bodies/convex_groups.h"
#include "bodies/fcolor.h"
#include "bodies/geometry.h"
#include "bodies/growable.h"
#include "bodies/image_geometry.h"

class body;
class polyBody;
struct bodyList;

namespace viewer {

// The angle between two directions from its sine and cosine scaled alike (|a x b| >= 0 and a . b), in
// [0, pi]: what atan2(sine, cosine) gives, by a polynomial instead, within kEdgeAngleError radians of the
// exact angle of the two arguments.
double edgeAngle(double sine, double cosine);
// The largest error of edgeAngle, in radians, for finite arguments (sine >= 0; both zero give 0).
constexpr double kEdgeAngleError = 1e-15;

// The light that reaches a surface point past the ordinary bodies, for a light view that only hides,
// computed without a view. Each light triangle that the point sees is projected from the point onto its
// own plane; the part of every ordinary triangle between the point and that plane, inside the light's
// cone, is projected the same way and cut out of what is left of the light (convex pieces in plain
// doubles, the side of each corner decided exactly); and the form factor of what is left is one sum over
// the edges of its pieces (edges two pieces share cancel but for rounding; finding them costs more than
// their terms). There is no near plane: an occluder
// that touches the shaded surface is projected like any other. The scratch is kept between queries.
class shadowQuery {
  public:
    // The light reaching point (unit normal) from the list's lights past the ordinary bodies others, each
    // of which stands for itself or, when it belongs to a convex group, for its whole group (as the body
    // index's light-view search names them). False, with out untouched, where the query cannot be
    // answered this way: a light that is not a triangle body with a flat colour, or an ordinary body that
    // is not made of triangles.
    bool incoming(const bodyList& list, const vec3& point, const vec3& normal, const ::body* const* others,
                  int otherCount, fcolor& out);
    // The same as form factors, one for each light body of the list, in lightFactors.
    bool formFactors(const bodyList& list, const vec3& point, const vec3& normal, const ::body* const* others,
                     int otherCount);
    growable<double> lightFactors;

    // A convex piece of what is left of a light: corners first .. first + count - 1 of the corner list.
    struct piece {
        int first = 0;
        int count = 0;
        double low[2] = {0, 0};
        double high[2] = {0, 0};
    };
    // A projected occluder: corners first .. first + count - 1 of the occluder corner list,
    // counter-clockwise.
    struct outlineRef {
        int first = 0;
        int count = 0;
    };

  private:
    // The frame of one light's plane: unit axes e1, e2 in it and m towards the point, which lies height
    // above it; the normal in that frame; and the box outside which occluders are clipped.
    struct lightFrame {
        vec3 e1;
        vec3 e2;
        vec3 m;
        double height = 0;
        double nu = 0;
        double nv = 0;
        double nm = 0;
        double clipLow[2] = {0, 0};
        double clipHigh[2] = {0, 0};
    };

    // Gathers the occluder triangles (relative to the point) and the convex groups of the query.
    bool gatherOccluders(const bodyList& list, const ::body* const* others, int otherCount);
    void addTriangles(const polyBody& b, bool backsHidden);
    // One light triangle's form factor past the occluders (0 where the point does not see its front, or
    // either side of a two-sided light).
    double lightFormFactor(const vec3 (&corners)[3], bool twoSided);
    // The part of an occluder triangle (corners relative to the point) inside the cone of the frame's clip
    // box and between the point and the light's plane, projected into occluder_; false when nothing of it
    // is left.
    bool projectTriangle(const lightFrame& f, const vec3* w);
    // Cuts the pieces by convex group k of groups_ as a whole, by the hull of its projected outline; false,
    // having cut nothing, where that cannot be done (then its faces are cut one by one).
    bool projectGroupOutline(const lightFrame& f, int k);
    // Cuts every piece by the convex polygon occluder_.
    void subtract();
    // The sum of the Lambert edge terms of the pieces' edges.
    double edgeSum(const lightFrame& f) const;

    vec3 point_;
    vec3 normal_;
    ::plane tangent_;
    double flatHeight_ = 0; // occluders wholly within this of the tangent plane hide nothing
    const bodyList* list_ = nullptr;
    lightFrame frame_;
    double leftLow_[2] = {0, 0}; // the box of the light's projection
    double leftHigh_[2] = {0, 0};

    growable<vec3> triangles_; // occluder triangles, three corners each, relative to the point
    growable<int> groups_;     // convex groups cut by their outlines
    growable<std::uint8_t> groupStates_;
    growable<std::uint8_t> closedStates_;
    growable<vec3> outlineWs_; // outline corners of the groups, relative to the point
    growable<outlineRef>
        outlineOf_; // by entry of groups_: its outline corners in outlineWs_ (count -1: not yet found)
    growable<int> outline_;
    convexGroup::outlineScratch outlineScratch_;

    growable<vec3> clip3_; // a triangle while it is clipped, in frame coordinates
    growable<vec3> clip3Next_;
    growable<point2> clipped_; // a hull while it is clipped
    growable<point2> clipNext_;
    growable<point2> hullCorners_;
    growable<point2> occluder_; // the projected occluder being cut out
    struct edgeLine {
        line2d line;
        double terms[2];
    };
    growable<edgeLine> lines_; // its edges

    growable<point2> corners_; // the pieces' corners
    growable<piece> pieces_;
    growable<point2> corners2_; // the next pieces' corners, while they are cut
    growable<piece> nextPieces_;
    growable<point2> rest_; // the part of a piece not yet cut away, while it is cut
    growable<point2> restNext_;
    growable<int> signs_;
    growable<double> values_;
};

} // namespace viewer
