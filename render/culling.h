#pragma once

#include <vector>

#include "bodies/box_tree.h"
#include "bodies/geometry.h"

class body;
struct bodyList;
struct rayCamera;

namespace viewer {

class preparedBodies;

// What every pixel window inside an image window sees, when that is known without running a view.
struct windowCover {
    enum class kind {
        unknown, // a view must run
        nothing, // no triangle reaches any of the windows: each gathers what a view with nothing in it does
        whole,   // each window's one visible triangle, of owner, covers it whole
    };
    kind what = kind::unknown;
    const ::body* owner = nullptr;
    double doubledArea = 0; // the covering triangle's, as gather computes it
};

// The bodies whose near-clipped triangles can reach some pixel window of a tile of one frame's image.
//
// A pixel view drops a body's triangles when all their corners lie outside one of its window's edge
// planes. The corners of a body's near-clipped triangles lie in the convex hull of its corners in front
// of the near plane and of its edges' crossings with it; when all of those lie outside one side of a
// tile, by a margin far above the rounding of the planes and crossings, every pixel window of the tile
// drops the body, and leaving it out changes no pixel. The bodies kept stay in list order.
class tileCulling {
  public:
    tileCulling(const bodyList& list, const rayCamera& camera, const vec3& direction);

    // The lights and the ordinary bodies, by list index and each in list order, that may reach the image
    // window [x0, x1] x [y0, y1] (the union of a tile's pixel windows).
    void select(double x0, double y0, double x1, double y1, std::vector<int>& lights,
                std::vector<int>& others) const;
    // The same for a window inside the tile's, choosing from the tile's bodies.
    void refine(double x0, double y0, double x1, double y1, const std::vector<int>& tileLights,
                const std::vector<int>& tileOthers, std::vector<int>& lights, std::vector<int>& others) const;
    // What the pixel windows inside the image window [x0, x1] x [y0, y1] see of the given bodies (as
    // select or refine chose them for that window), prepared for the frame. A triangle that the clipper
    // hands on is left out when its corners all lie outside one side of the window by the culling margin,
    // or the window lies outside one of its edges by set-up's exact side test: every pixel window inside
    // drops it. When none is left, nothing is seen. When one is left, or one lies in front of all the
    // others left by their depth planes at its corners, and it covers the window (every corner of the
    // window inside each of its edges by the side test gather uses, and by the culling margin some corner
    // of it outside each side), each pixel window keeps that triangle alone and gather weighs it as the
    // whole window (given a doubled area at least the window's). Anything else, or a body rendered by its
    // own renderInto, is unknown.
    windowCover cover(double x0, double y0, double x1, double y1, const std::vector<int>& lights,
                      const std::vector<int>& others, const preparedBodies& prepared) const;

  private:
    struct entry {
        int index = 0; // in the body list
        bool light = false;
        bool bounded = false; // false: its points are not known or not finite; it is always kept
        int first = 0;        // its near-clipped points in points_
        int count = 0;
    };
    struct boundPoint {
        vec3 p;
        double size = 0; // |x| + |y| + |z|
    };
    // The window's sides as planes through the eye, and the scales of their margins.
    struct sides {
        ::plane planes[4];
        double scale[4];
    };
    sides sidesOf(double x0, double y0, double x1, double y1) const;
    bool outside(const entry& e, const sides& s) const;
    // Whether p lies outside side k by the margin.
    bool outsideSide(const sides& s, int k, const vec3& p, double pointSize) const;

    const bodyList* list_;
    std::vector<int> entryOf_;       // by list index: its entry, or -1
    std::vector<int> unbounded_;     // the entries that are always kept
    std::vector<entry> entries_;     // the bodies not wholly behind the near plane, in list order
    std::vector<boundPoint> points_; // corners in front of the near plane and edge crossings with it
    const rayCamera* camera_;
    double eyeSize_ = 0;
};

} // namespace viewer
