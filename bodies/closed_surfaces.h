#pragma once

#include <cstddef>
#include <vector>

#include "bodies/geometry.h"

struct bodyList;

// The ordinary bodies whose triangles close surfaces: corners matched by their exact coordinates, every
// edge of a surface run once in each direction by its triangles. Seen from a point outside such a
// surface, its back faces lie behind its front faces along every ray, so a light view whose near plane
// leaves the surface whole need not add them.
class closedSurfaces {
  public:
    explicit closedSurfaces(const bodyList& list);

    int count() const { return static_cast<int>(corners_.size()); }
    // The closed surface of body i of the list, or -1.
    int surfaceOf(int i) const { return surfaceOfBody_[static_cast<size_t>(i)]; }
    // Whether every corner of surface s has a value above the margin in the plane.
    bool whollyAbove(int s, const ::plane& p, double margin) const;

  private:
    std::vector<int> surfaceOfBody_;
    std::vector<std::vector<vec3>> corners_; // by surface, each corner once
};
