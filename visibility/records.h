#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "bodies/geometry.h"
#include "bodies/image_geometry.h"

class body;

namespace tri2d {

class trianglePool;

// Outcode bits: bit k (k < 8) outside clip edge k; bit 24 + k behind 3-D clip plane k.
constexpr std::uint32_t kEdgeBits = 0x000000ffu;
constexpr std::uint32_t kPlaneBits = 0xff000000u;
constexpr std::uint32_t kNearPlaneBit = 1u << 24;
constexpr std::uint32_t kSecondPlaneBit = 1u << 25;

// One projected point: image coordinates and inverse depth (larger is nearer the eye). Vertices are
// compared by address: two vertices at the same place are still different vertices.
struct vertex {
    double x = 0;
    double y = 0;
    double z = 0;
    std::uint32_t outcode = 0;
};

// A projected triangle, counter-clockwise in the image, with the depth plane of its source triangle.
struct triangle {
    line2d edges[3]; // edge k runs from corner k to corner (k + 1) mod 3
    // |p.x * q.y| and |p.y * q.x| for edge k from p to q: the corner terms of the rounding bound of its
    // values.
    double edgeTerms[3][2];
    const vertex* v[3] = {};
    ::plane plane;
    std::uint32_t outcodeAnd = 0;
    std::uint32_t outcodeOr = 0;
    const ::body* body = nullptr;

    void setEdges() {
        for (int k = 0; k < 3; ++k) {
            const vertex& p = *v[k];
            const vertex& q = *v[k == 2 ? 0 : k + 1];
            edges[k] = line2d::through(p, q);
            edgeTerms[k][0] = std::fabs(p.x * q.y);
            edgeTerms[k][1] = std::fabs(p.y * q.x);
        }
    }

    // The plane of inverse depth over the image through the corners, from the corner opposite the longest
    // edge: a near-clipped corner far across the image then lies at the end of both edge vectors, which
    // stay far from parallel, so the depths near the other corners keep their digits.
    void setDepthPlane() {
        int base = 0;
        double longest = -1;
        for (int k = 0; k < 3; ++k) {
            const vertex& p = *v[(k + 1) % 3];
            const vertex& q = *v[(k + 2) % 3];
            const double length = std::fabs(q.x - p.x) + std::fabs(q.y - p.y);
            if (length > longest) {
                longest = length;
                base = k;
            }
        }
        const vertex& o = *v[base];
        const vertex& p = *v[(base + 1) % 3];
        const vertex& q = *v[(base + 2) % 3];
        plane = planeFromPoints({o.x, o.y, o.z}, {p.x, p.y, p.z}, {q.x, q.y, q.z});
    }

    // Whether the bounding boxes of two triangles are apart (false when a coordinate is not a number). Two
    // such triangles do not meet, so a line through an edge of one has the other strictly outside it: the
    // side tests of tri2d::separated then find them apart, whatever their tolerance.
    bool boxApart(const triangle& u) const {
        // Every corner of a below every corner of b along coordinate c; a NaN answers false.
        const auto below = [](const triangle& a, const triangle& b, double vertex::*c) {
            for (const vertex* p : a.v) {
                for (const vertex* q : b.v) {
                    if (!((*p).*c < (*q).*c)) {
                        return false;
                    }
                }
            }
            return true;
        };
        return below(*this, u, &vertex::x) || below(u, *this, &vertex::x) || below(*this, u, &vertex::y) ||
               below(u, *this, &vertex::y);
    }

    // Depth of the plane at (x, y): z = -(a*x + b*y + d) / c.
    double depthAt(double x, double y) const { return -(plane.a * x + plane.b * y + plane.d) / plane.c; }

    // `new triangle` takes its memory from the heap, `new (pool) triangle` from a worker's pool (the heap
    // when the pool is null); deleting a triangle returns the memory to where it came from.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, trianglePool* pool);
    static void operator delete(void* p);
    static void operator delete(void* p, trianglePool* pool);
};

// Each cutter edge adds its start corner and at most one crossing per victim edge to a split's boundary,
// so a boundary never holds more than 3 + 3 * 3 points, even for near-degenerate input.
constexpr int kMaxBoundaryPoints = 12;

// A small convex polygon used while splitting; sized for the largest boundary a split can build.
struct convexPoly {
    const vertex* corners[kMaxBoundaryPoints]; // set with the edges by setCorners
    line2d edges[kMaxBoundaryPoints];
    int count = 0;

    void setCorners(const vertex* const* points, int n);
    // Whether the segment a-b reaches into the polygon's angle at corner k.
    bool wedgeOverlap(int k, const vertex& a, const vertex& b) const;
};

// A visible triangle that a new triangle hides in part, while one insertion runs.
struct pendingCut {
    triangle* victim = nullptr; // owned while listed
    std::uint32_t victimEdgeMask = 0;
    std::uint32_t cutterEdgeMask = 0;
};

} // namespace tri2d
