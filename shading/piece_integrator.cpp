#include "shading/piece_integrator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bodies/body.h"
#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "shading/bounce_light.h"
#include "shading/light_query.h"
#include "view/view.h"
#include "visibility/records.h"

namespace {

// A first cell is cut at most this many times (into 4^8 cells): about 1.5e-5 of its area, where a
// shadow that is sharp at the pixel's scale (a contact shadow) no longer moves the pixel's level.
constexpr int kMaxCutDepth = 8;
// With bounces through light views that bounce (no meshes of bounced light), the bounced light is itself
// taken at one point per piece of each light view, so it jumps where those pieces change; cells are cut
// no deeper than this (1/64 of a first cell) to chase them.
constexpr int kMaxBounceCutDepth = 3;
// At most this many cells per piece, which bounds the light evaluations of one piece to about 2.7 times
// as many (a cut adds three cells and evaluates at most eight points). Pieces that reach it are those
// whose light is rough below the pixel's scale; in the default view 768 cells give the same bytes at
// 1.5 times the cost (with 768 the slowest tile, at the contact shadow, took 46 ms of a 330 ms frame).
constexpr size_t kMaxCells = 128;
// Stored point values: a power of two, and at most half of them in use, so that probes stay short.
constexpr size_t kStoreSize = 4096;
constexpr int kMaxStored = static_cast<int>(kStoreSize / 2);
// The corners' share of a cell's rule, the centre having the rest: the degree-2 rule on a triangle, and
// the degree-3 rule on a parallelogram.
constexpr double kTriangleCornerShare = 0.25;
constexpr double kParallelogramCornerShare = 1.0 / 3;

// Orders the heap of cells: the largest error on top.
struct smallerError {
    template <class cell> bool operator()(const cell& x, const cell& y) const { return x.error < y.error; }
};

} // namespace

pieceIntegrator::pieceIntegrator() : store_(kStoreSize) {
    heap_.reserve(kMaxCells + 4);
    leaves_.reserve(kMaxCells + 4);
}

void pieceIntegrator::forgetStored() {
    ++generation_;
    storedCount_ = 0;
}

void pieceIntegrator::matchView(const viewer::view& v) {
    const rayCamera& c = v.camera;
    if (c.eye == eye_ && c.target == target_ && c.xAxis == xAxis_ && c.yAxis == yAxis_ &&
        v.options.depth == depth_) {
        return;
    }
    forgetStored();
    eye_ = c.eye;
    target_ = c.target;
    xAxis_ = c.xAxis;
    yAxis_ = c.yAxis;
    depth_ = v.options.depth;
}

pieceIntegrator::sampleValue pieceIntegrator::light(const body& b, viewer::view& v, const point2& p) {
    surfaceHit hit;
    if (!locateSurfaceAt(b, v, p, hit)) {
        return {0, 0, 0, 1};
    }
    const fcolor c = pointLight(b, v, hit);
    return {c.r, c.g, c.b, c.a};
}

pieceIntegrator::sampleValue pieceIntegrator::storedLight(const body& b, viewer::view& v, const point2& p) {
    std::uint64_t bx = 0;
    std::uint64_t by = 0;
    std::memcpy(&bx, &p.x, sizeof bx);
    std::memcpy(&by, &p.y, sizeof by);
    std::uint64_t h = bx * 0x9e3779b97f4a7c15ull ^ (by + 0x632be59bd9b4e019ull) * 0xc2b2ae3d27d4eb4full ^
                      reinterpret_cast<std::uintptr_t>(&b) * 0x165667b19e3779f9ull;
    h ^= h >> 29;
    size_t slot = static_cast<size_t>(h) & (kStoreSize - 1);
    while (store_[slot].generation == generation_) {
        const storedValue& s = store_[slot];
        if (s.owner == &b && s.x == p.x && s.y == p.y) {
            return s.value;
        }
        slot = (slot + 1) & (kStoreSize - 1);
    }
    const sampleValue value = light(b, v, p);
    if (storedCount_ >= kMaxStored) {
        forgetStored(); // the values stay right; only the reuse starts again
        return value;
    }
    store_[slot] = {&b, p.x, p.y, generation_, value};
    ++storedCount_;
    return value;
}

void pieceIntegrator::weigh(const body& b, viewer::view& v, cell& c, const fcolor& scale) {
    const point2& p = c.corner[0];
    const point2& q = c.corner[1];
    const point2& s = c.corner[c.corners - 1];
    const double cross = (q.x - p.x) * (s.y - p.y) - (s.x - p.x) * (q.y - p.y);
    double cornerR = 0;
    double cornerG = 0;
    double cornerB = 0;
    for (int k = 0; k < c.corners; ++k) {
        cornerR += c.value[k].r;
        cornerG += c.value[k].g;
        cornerB += c.value[k].b;
    }
    point2 m;
    double share = 0; // of the corners in the rule, which the error estimate is
    if (c.corners == 3) {
        m = {(p.x + q.x + s.x) / 3, (p.y + q.y + s.y) / 3};
        c.area = 0.5 * std::fabs(cross);
        share = kTriangleCornerShare;
    } else {
        const point2& o = c.corner[2];
        m = {(p.x + o.x) * 0.5, (p.y + o.y) * 0.5};
        c.area = std::fabs(cross);
        share = kParallelogramCornerShare;
    }
    c.centre = light(b, v, m);
    // The rule less the centre alone: the corners' share of (their mean less the centre).
    const double n = c.corners;
    const double dr = scale.r * (cornerR / n - c.centre.r);
    const double dg = scale.g * (cornerG / n - c.centre.g);
    const double db = scale.b * (cornerB / n - c.centre.b);
    c.error = share * c.area * std::max({std::fabs(dr), std::fabs(dg), std::fabs(db)});
}

void pieceIntegrator::cut(const body& b, viewer::view& v, const cell& c, const fcolor& scale,
                          cell (&parts)[4]) {
    const int n = c.corners;
    point2 mid[4];
    sampleValue midValue[4];
    for (int k = 0; k < n; ++k) {
        const point2& p = c.corner[k];
        const point2& q = c.corner[k + 1 == n ? 0 : k + 1];
        mid[k] = {(p.x + q.x) * 0.5, (p.y + q.y) * 0.5};
        midValue[k] = storedLight(b, v, mid[k]);
    }
    const int depth = c.depth + 1;
    if (n == 3) {
        parts[0] = {3,    {c.corner[0], mid[0], mid[2]}, {c.value[0], midValue[0], midValue[2]}, {}, 0, 0,
                    depth};
        parts[1] = {3,    {mid[0], c.corner[1], mid[1]}, {midValue[0], c.value[1], midValue[1]}, {}, 0, 0,
                    depth};
        parts[2] = {3,    {mid[2], mid[1], c.corner[2]}, {midValue[2], midValue[1], c.value[2]}, {}, 0, 0,
                    depth};
        parts[3] = {3, {mid[1], mid[2], mid[0]}, {midValue[1], midValue[2], midValue[0]}, {}, 0, 0, depth};
    } else {
        // The centre's value is the parent's; the four parts meet there.
        const point2 m = {(c.corner[0].x + c.corner[2].x) * 0.5, (c.corner[0].y + c.corner[2].y) * 0.5};
        const sampleValue& f = c.centre;
        for (int k = 0; k < 4; ++k) {
            const int before = k == 0 ? 3 : k - 1;
            parts[k] = {4,
                        {c.corner[k], mid[k], m, mid[before]},
                        {c.value[k], midValue[k], f, midValue[before]},
                        {},
                        0,
                        0,
                        depth};
        }
    }
    for (cell& part : parts) {
        weigh(b, v, part, scale);
    }
}

void pieceIntegrator::push(const cell& c) {
    heap_.push_back(c);
    std::push_heap(heap_.begin(), heap_.end(), smallerError{});
}

fcolor pieceIntegrator::meanLight(const body& b, viewer::view& v, const hull& piece, const fcolor& scale,
                                  double tolerance) {
    matchView(v);
    heap_.clear();
    leaves_.clear();

    // The first cells: the whole piece when it is a parallelogram, else the fan from its first corner.
    const int n = piece.count;
    const point2* c = piece.corners;
    if (n == 4 && c[0].x + c[2].x == c[1].x + c[3].x && c[0].y + c[2].y == c[1].y + c[3].y) {
        cell first;
        first.corners = 4;
        for (int k = 0; k < 4; ++k) {
            first.corner[k] = c[k];
            first.value[k] = storedLight(b, v, c[k]);
        }
        weigh(b, v, first, scale);
        push(first);
    } else if (n >= 3) {
        const sampleValue v0 = storedLight(b, v, c[0]);
        sampleValue previous = storedLight(b, v, c[1]);
        for (int k = 1; k + 1 < n; ++k) {
            const sampleValue next = storedLight(b, v, c[k + 1]);
            cell t;
            t.corner[0] = c[0];
            t.corner[1] = c[k];
            t.corner[2] = c[k + 1];
            t.value[0] = v0;
            t.value[1] = previous;
            t.value[2] = next;
            weigh(b, v, t, scale);
            push(t);
            previous = next;
        }
    }
    double totalError = 0;
    double totalArea = 0;
    for (const cell& t : heap_) {
        totalError += t.error;
        totalArea += t.area;
    }
    if (!(totalArea > 0)) {
        const sampleValue m = light(b, v, piece.vertexAverage());
        return {static_cast<float>(m.r), static_cast<float>(m.g), static_cast<float>(m.b),
                static_cast<float>(m.a)};
    }

    // Cut the cell with the largest error until the errors add up to the tolerance.
    const double allowed = tolerance * totalArea;
    const int maxDepth = v.options.depth > 1 && v.bounced == nullptr ? kMaxBounceCutDepth : kMaxCutDepth;
    cell parts[4];
    while (!heap_.empty() && totalError > allowed && heap_.size() + leaves_.size() + 3 <= kMaxCells) {
        std::pop_heap(heap_.begin(), heap_.end(), smallerError{});
        const cell t = heap_.back();
        heap_.pop_back();
        if (t.depth >= maxDepth) {
            leaves_.push_back(t);
            continue;
        }
        cut(b, v, t, scale, parts);
        totalError -= t.error;
        for (const cell& part : parts) {
            totalError += part.error;
            push(part);
        }
    }

    // Every cell's rule, in the order the cells are held.
    double r = 0;
    double g = 0;
    double bl = 0;
    double a = 0;
    double area = 0;
    const auto add = [&](const cell& t) {
        const double share = t.corners == 3 ? kTriangleCornerShare : kParallelogramCornerShare;
        const double centreWeight = 1 - share;
        const double cornerWeight = share / t.corners;
        double cr = 0;
        double cg = 0;
        double cb = 0;
        double ca = 0;
        for (int k = 0; k < t.corners; ++k) {
            cr += t.value[k].r;
            cg += t.value[k].g;
            cb += t.value[k].b;
            ca += t.value[k].a;
        }
        r += t.area * (centreWeight * t.centre.r + cornerWeight * cr);
        g += t.area * (centreWeight * t.centre.g + cornerWeight * cg);
        bl += t.area * (centreWeight * t.centre.b + cornerWeight * cb);
        a += t.area * (centreWeight * t.centre.a + cornerWeight * ca);
        area += t.area;
    };
    for (const cell& t : heap_) {
        add(t);
    }
    for (const cell& t : leaves_) {
        add(t);
    }
    return {static_cast<float>(r / area), static_cast<float>(g / area), static_cast<float>(bl / area),
            static_cast<float>(a / area)};
}
