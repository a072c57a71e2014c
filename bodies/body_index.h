#pragma once

#include <vector>

#include "bodies/box_tree.h"
#include "bodies/geometry.h"
#include "bodies/growable.h"

class body;
struct bodyList;
class convexGroups;

// Boxes and trees over a complete list's ordinary bodies, so that a query looks only at the bodies near
// what it asks about.
//
// A light view's items are the ordinary bodies outside convex groups, each alone, and each convex group
// as one item, placed where its first member is in the list.
// What a light view's search for its bodies keeps between queries.
struct lightViewScratch {
    growable<::plane> planes;
    growable<int> items;
};

class bodyIndex {
  public:
    bodyIndex(const bodyList& list, const convexGroups& groups);

    // The bodies a light view from point (its near plane facing along normal) needs, in list order: every
    // item whose box may meet the part of some light triangle's cone between the point and the light, ahead
    // of the point's plane, with a margin far above rounding; for a group, its first member. Every body
    // left out lies wholly behind the point's plane or outside every cone: it would cut nothing of a light.
    // False when the lights are not all made of triangles, or when there are too few items and no convex
    // group (whose outline costs more than a search) for a search to pay: then the view runs on every body.
    static constexpr int kSearchedItems = 256;
    bool lightViewBodies(const bodyList& list, const vec3& point, const vec3& normal,
                         growable<const ::body*>& out, lightViewScratch& scratch) const;

    // Calls visit(i) for the list index i of every ordinary body whose box meets the box, or whose points
    // are not known, until visit answers true; the answer is whether it did.
    template <class Visit> bool bodiesMeeting(const box3& box, const Visit& visit) const {
        for (int i : unbounded_) {
            if (visit(i)) {
                return true;
            }
        }
        return bodyTree_.search([&](const box3& b) { return b.meets(box); }, visit);
    }

    // Calls visit(i) for the list index i of every ordinary body whose box, and whose tree nodes' boxes,
    // pass enter(box), and of every body whose points are not known; visit answers true to stop.
    template <class Enter, class Visit> bool searchBodies(const Enter& enter, const Visit& visit) const {
        for (int i : unbounded_) {
            if (visit(i)) {
                return true;
            }
        }
        return bodyTree_.search(enter, visit);
    }

  private:
    std::vector<int> unbounded_; // ordinary bodies without a box of known, finite points
    boxTree bodyTree_;           // over the ordinary bodies, by list index
    std::vector<const ::body*> itemBodies_;
    std::vector<int> unboundedItems_;
    boxTree itemTree_; // over the items
    bool searched_ = false;
};
