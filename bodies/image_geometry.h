#pragma once

// Geometry of the image plane shared by every floor: points, lines and the convex pieces that weighers
// weigh.

// A point of the image plane.
struct point2 {
    double x = 0;
    double y = 0;
};

inline bool operator==(const point2& p, const point2& q) {
    return p.x == q.x && p.y == q.y;
}

// a*x + b*y + c in image coordinates. The line of a directed edge P->Q is zero on the edge's line and
// positive to its left: its value is the doubled signed area of the triangle (P, Q, point).
//
// No default values: a line is always built from its two points, and every view holds hundreds of line
// slots in its split workspace that would otherwise be zeroed for each pixel. line2d{} is the zero line.
struct line2d {
    double a;
    double b;
    double c;

    template <class P> double valueAt(const P& p) const { return a * p.x + b * p.y + c; }

    template <class P, class Q> static line2d through(const P& p, const Q& q) {
        return {p.y - q.y, q.x - p.x, p.x * q.y - p.y * q.x};
    }
};

// A window of clip edges adds at most one corner per edge to a triangle's three.
constexpr int kMaxClipEdges = 8;
constexpr int kMaxHullCorners = 3 + kMaxClipEdges;

// A convex piece handed to a hull weigher and a shader: counter-clockwise image points and a weight.
struct hull {
    point2 corners[kMaxHullCorners];
    int count = 0;
    double weight = 0;

    void append(const point2& p) { corners[count++] = p; }
    // The mean of the corners (not the area centroid).
    point2 vertexAverage() const;
    // Keeps the part of the hull where the line's value is 0 or more.
    void clipToLine(const line2d& line);
};
