#pragma once

#include <cmath>
#include <vector>

#include "bodies/geometry.h"

// An axis-aligned box; empty until a point is added.
struct box3 {
    vec3 low = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    vec3 high = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

    void add(const vec3& p);
    void add(const box3& b);
    bool meets(const box3& o) const {
        return low.x <= o.high.x && o.low.x <= high.x && low.y <= o.high.y && o.low.y <= high.y &&
               low.z <= o.high.z && o.low.z <= high.z;
    }
};

// The plane's largest value over the box (its smallest with lowest), computed at the box's corner where
// it is reached; and the sum of the sizes of the value's terms at the box's farthest corner, which bounds
// the rounding of that value and of the value at any point of the box (a few 2^-53 of it).
double planeBoundOverBox(const ::plane& p, const box3& b, bool lowest, double& terms);

// A bound, relative to those terms, of how far the rounded value at a box's corner lies from the exact
// bound over the box, and that from the rounded value at a point inside: far above a few roundings.
constexpr double kBoxBoundRounding = 1e-12;

// Whether the plane's value, rounded at any point of the box, lies below the threshold; and whether it
// lies at or above it.
bool boxWhollyBelow(const ::plane& p, const box3& b, double threshold);
bool boxWhollyAtLeast(const ::plane& p, const box3& b, double threshold);

// A tree of boxes over numbered items (a bounding volume hierarchy), split at the median of the longest
// side of each node's box. Searches visit only the nodes whose boxes a test lets through.
class boxTree {
  public:
    static constexpr int kLeafItems = 4;

    boxTree() = default;
    // Items with empty boxes are left out of the tree.
    explicit boxTree(const std::vector<box3>& boxes);
    bool empty() const { return nodes_.empty(); }

    // Calls item(i) for every item whose box, and whose ancestors' boxes, pass enter(box), until item
    // answers true; the answer is whether one did. Items come in no particular order.
    template <class Enter, class Item> bool search(const Enter& enter, const Item& item) const {
        if (nodes_.empty()) {
            return false;
        }
        int stack[kMaxDepth];
        int depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const node& n = nodes_[static_cast<size_t>(stack[--depth])];
            if (!enter(n.box)) {
                continue;
            }
            if (n.count == 0) {
                stack[depth++] = n.first + 1;
                stack[depth++] = n.first;
                continue;
            }
            for (int k = n.first; k < n.first + n.count; ++k) {
                const int i = order_[static_cast<size_t>(k)];
                if (enter(boxes_[static_cast<size_t>(i)]) && item(i)) {
                    return true;
                }
            }
        }
        return false;
    }

  private:
    // Twice the depth of a tree of 2^31 items, each node leaving one sibling on the stack.
    static constexpr int kMaxDepth = 128;
    struct node {
        box3 box;
        int first = 0; // count 0: the children first and first + 1; else the items order_[first ..]
        int count = 0;
    };
    void build(int nodeIndex, int first, int count);

    std::vector<box3> boxes_;
    std::vector<node> nodes_;
    std::vector<int> order_;
};
