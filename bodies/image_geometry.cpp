#include "bodies/image_geometry.h"

#include <algorithm>

point2 hull::vertexAverage() const {
    double sx = 0;
    double sy = 0;
    for (int i = 0; i < count; ++i) {
        sx += corners[i].x;
        sy += corners[i].y;
    }
    return {sx / count, sy / count};
}

void hull::clipToLine(const line2d& line) {
    const int n = count;
    if (n == 0) {
        return;
    }
    bool outside[kMaxHullCorners];
    int lastOutside = -1;
    int lastInside = -1;
    for (int i = 0; i < n; ++i) {
        outside[i] = line.valueAt(corners[i]) < 0;
        if (outside[i]) {
            lastOutside = i;
        } else {
            lastInside = i;
        }
    }
    if (lastOutside < 0) {
        return;
    }
    if (lastInside < 0) {
        count = 0;
        return;
    }
    const auto next = [n](int i) { return i + 1 == n ? 0 : i + 1; };
    // The point where the edge from p to the next corner meets the line.
    auto crossing = [&](int from) {
        const point2& p = corners[from];
        const point2& q = corners[next(from)];
        const point2 d = {q.x - p.x, q.y - p.y};
        const double f = line.valueAt(p);
        double s = -f / (line.a * d.x + line.b * d.y);
        if (!(s >= 0 && s <= 1)) {
            // An edge (nearly) along the line: the slope's rounding puts the crossing off the edge. The two
            // ends' values lie on either side of 0, so their ratio does not.
            const double g = line.valueAt(q);
            s = f / (f - g);
            s = s < 0 ? 0 : (s > 1 ? 1 : s);
        }
        return point2{p.x + s * d.x, p.y + s * d.y};
    };
    // Entry: the last outside corner before the inside run.
    int o = lastOutside;
    while (outside[next(o)]) {
        o = next(o);
    }
    const int first = next(o);
    // Exit: the last inside corner of the run.
    int last = first;
    while (!outside[next(last)]) {
        last = next(last);
    }
    const point2 entry = crossing(o);
    const point2 exit = crossing(last);

    // The corners are rearranged in place.
    if (first != 0 && last >= first) {
        // The run does not reach index 0: the entry point goes first, the run's points, the exit point last.
        const int runLength = last - first + 1;
        std::copy(corners + first, corners + last + 1, corners + 1); // moves towards the front
        corners[0] = entry;
        corners[runLength + 1] = exit;
        count = runLength + 2;
        return;
    }
    // The run holds index 0: its points from index 0 stay in place, then exit, entry and the run's points at
    // the end of the array.
    if (first == 0) {
        corners[last + 1] = exit;
        corners[last + 2] = entry;
        count = last + 3;
        return;
    }
    const int tail = n - first;
    const int to = last + 3;
    if (to > first) {
        std::copy_backward(corners + first, corners + n, corners + to + tail);
    } else {
        std::copy(corners + first, corners + n, corners + to);
    }
    corners[last + 1] = exit;
    corners[last + 2] = entry;
    count = to + tail;
}
