#pragma once

#include <cstdint>

#include "bodies/convex_groups.h"
#include "bodies/geometry.h"
#include "bodies/growable.h"
#include "bodies/image_geometry.h"
#include "visibility/records.h"

class body;

namespace viewer {

class view;

// A light view's cut of what is left of its lights by a convex group all at once, through the convex hull
// of the group's projected outline, instead of face by face; and which groups a run has met. The scratch
// is kept from run to run.
class convexShadow {
  public:
    // Starts a run over a list of groupCount groups: none met yet, the lights' planes still to be found.
    void begin(int groupCount);
    // True the first time the group is met in the run.
    bool firstMeeting(int group);
    // True when the group's faces need not be added one by one (the group is wholly behind the near plane,
    // or its outline has been cut away); false, having changed nothing, where the near plane cuts the group
    // or a light lies in front of some of it.
    bool cut(view& v, const convexGroup& g, const ::body* const* lights, int lightCount);

  private:
    // Whether every corner of the group lies on the eye's side of every light triangle's plane, by a
    // margin: then along every ray the group lies in front of the lights.
    bool lightsBehind(const vec3& eye, const convexGroup& g, const ::body* const* lights, int lightCount);
    // Makes hullChain and hullLines the convex hull of the group's outline projected in v; false when it
    // cannot be made (a coordinate far too large, or fewer than three corners).
    bool outlineHull(view& v, const convexGroup& g);

    enum : std::uint8_t { kUnseen = 0, kCut = 1 };
    growable<std::uint8_t> groupStates;
    growable<::plane> lightPlanes; // of the lights' triangles, facing the eye; built once per run
    bool lightPlanesReady = false;
    bool lightPlanesUsable = false;
    growable<int> outline;
    convexGroup::outlineScratch outlineScratch;
    growable<const tri2d::vertex*> hullCorners; // the outline's projected corners
    growable<const tri2d::vertex*> hullChain;   // their convex hull, counter-clockwise
    growable<line2d> hullLines;                 // its edges
};

} // namespace viewer
