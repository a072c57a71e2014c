/*
 * Bounds plane values over axis-aligned boxes and builds a median-split tree of boxes. The
 * constructor keeps the numbers of the non-empty boxes in order_, and build reorders that array in
 * place, so that every node covers one contiguous run of it. Nodes refer to each other by index,
 * because nodes_ grows during the recursion.
 */
#include "bodies/box_tree.h"

#include <algorithm>

namespace {

double coordinate(const vec3& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

} // namespace

void box3::add(const vec3& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

void box3::add(const box3& b) {
    // The box must not be empty: its infinite corners would stretch this one without limit, so the
    // tree filters such boxes out before build.
    add(b.low);
    add(b.high);
}

double planeBoundOverBox(const ::plane& p, const box3& b, bool lowest, double& terms) {
    // Picks the corner by the sign of each coefficient: with a = 2 and x from -1 to 3, the largest
    // term is 6 at x = 3 and the smallest -2 at x = -1, while terms counts 6 for both.
    const bool lowX = (p.a >= 0) == lowest;
    const bool lowY = (p.b >= 0) == lowest;
    const bool lowZ = (p.c >= 0) == lowest;
    const double x = p.a * (lowX ? b.low.x : b.high.x);
    const double y = p.b * (lowY ? b.low.y : b.high.y);
    const double z = p.c * (lowZ ? b.low.z : b.high.z);
    terms = std::fabs(p.a) * std::max(std::fabs(b.low.x), std::fabs(b.high.x)) +
            std::fabs(p.b) * std::max(std::fabs(b.low.y), std::fabs(b.high.y)) +
            std::fabs(p.c) * std::max(std::fabs(b.low.z), std::fabs(b.high.z)) + std::fabs(p.d);
    return x + y + z + p.d;
}

bool boxWhollyBelow(const ::plane& p, const box3& b, double threshold) {
    double terms = 0;
    // The rounding allowance works against a true answer here and in boxWhollyAtLeast, so near the
    // threshold both may be false.
    return planeBoundOverBox(p, b, false, terms) + kBoxBoundRounding * terms < threshold;
}

bool boxWhollyAtLeast(const ::plane& p, const box3& b, double threshold) {
    double terms = 0;
    return planeBoundOverBox(p, b, true, terms) - kBoxBoundRounding * terms >= threshold;
}

boxTree::boxTree(const std::vector<box3>& boxes) : boxes_(boxes) {
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        const box3& b = boxes[static_cast<size_t>(i)];
        if (b.low.x <= b.high.x && b.low.y <= b.high.y && b.low.z <= b.high.z) {
            order_.push_back(i);
        }
    }
    if (order_.empty()) {
        return;
    }
    nodes_.resize(1);
    build(0, 0, static_cast<int>(order_.size()));
}

void boxTree::build(int nodeIndex, int first, int count) {
    node n;
    for (int k = first; k < first + count; ++k) {
        n.box.add(boxes_[static_cast<size_t>(order_[static_cast<size_t>(k)])]);
    }
    if (count <= kLeafItems) {
        n.first = first;
        n.count = count;
        nodes_[static_cast<size_t>(nodeIndex)] = n;
        return;
    }
    const vec3 extent = n.box.high - n.box.low;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    const int half = count / 2;
    const auto begin = order_.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](int a, int b) {
        const box3& p = boxes_[static_cast<size_t>(a)];
        const box3& q = boxes_[static_cast<size_t>(b)];
        const double pc = coordinate(p.low, axis) + coordinate(p.high, axis);
        const double qc = coordinate(q.low, axis) + coordinate(q.high, axis);
        // Comparing low + high orders by box centre without halving; the index breaks ties, so
        // equal centres still have a definite order.
        return pc < qc || (pc == qc && a < b);
    });
    const int child = static_cast<int>(nodes_.size());
    // Both children are reserved together, since search expects them side by side; five items
    // split into two and three.
    nodes_.resize(nodes_.size() + 2);
    n.first = child;
    n.count = 0;
    nodes_[static_cast<size_t>(nodeIndex)] = n;
    build(child, first, half);
    build(child + 1, first + half, count - half);
}
