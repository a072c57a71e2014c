#include "bodies/piece_integrator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bodies/body.h"
#include "bodies/shader.h"
#include "render/view.h"
#include "visibility/overlay.h"

namespace {

// A fan triangle is cut at most this many times (into 4^8 pieces): about 1.5e-5 of its area, where a
// shadow that is sharp at the pixel's scale (a contact shadow) no longer moves the pixel's level.
constexpr int kMaxCutDepth = 8;
// At most this many triangles per piece, which bounds the light evaluations of one piece to about 1.8
// times as many.
constexpr size_t kMaxTriangles = 768;
// Stored point values: a power of two, and at most half of them in use, so that probes stay short.
constexpr size_t kStoreSize = 4096;
constexpr int kMaxStored = static_cast<int>(kStoreSize / 2);
// The degree-2 rule on a triangle: the centroid weighs 3/4, the three corners 1/4 together.
constexpr double kCentroidWeight = 0.75;
constexpr double kCornerWeight = 0.25 / 3;

} // namespace

pieceIntegrator::pieceIntegrator() : store_(kStoreSize) {
    heap_.reserve(kMaxTriangles + 4);
    leaves_.reserve(kMaxTriangles + 4);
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
    ++evaluations_;
    surfaceHit hit;
    if (!locateSurfaceAt(b, v, p, hit)) {
        return {0, 0, 0, 1};
    }
    const fcolor c =
        v.reusedLightView != nullptr
            ? incomingLight(*v.reusedLightView, *v.bodies, hit.point, hit.normal, v.options.depth - 1)
            : incomingLight(*v.bodies, hit.point, hit.normal, v.options.depth - 1);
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

void pieceIntegrator::weigh(const body& b, viewer::view& v, triangle& t, const fcolor& scale) {
    const point2& p = t.corner[0];
    const point2& q = t.corner[1];
    const point2& s = t.corner[2];
    const point2 m = {(p.x + q.x + s.x) / 3, (p.y + q.y + s.y) / 3};
    t.centroid = light(b, v, m);
    t.area = 0.5 * std::fabs((q.x - p.x) * (s.y - p.y) - (s.x - p.x) * (q.y - p.y));
    // The corner rule less the centroid rule, a quarter of it: the degree-2 rule less the degree-1 one.
    const sampleValue& f0 = t.value[0];
    const sampleValue& f1 = t.value[1];
    const sampleValue& f2 = t.value[2];
    const double dr = scale.r * ((f0.r + f1.r + f2.r) / 3 - t.centroid.r);
    const double dg = scale.g * ((f0.g + f1.g + f2.g) / 3 - t.centroid.g);
    const double db = scale.b * ((f0.b + f1.b + f2.b) / 3 - t.centroid.b);
    t.error = 0.25 * t.area * std::max({std::fabs(dr), std::fabs(dg), std::fabs(db)});
}

fcolor pieceIntegrator::meanLight(const body& b, viewer::view& v, const hull& piece, const fcolor& scale,
                                  double tolerance) {
    matchView(v);
    heap_.clear();
    leaves_.clear();
    const auto smallerError = [](const triangle& x, const triangle& y) { return x.error < y.error; };

    // The fan from the first corner.
    double totalError = 0;
    double totalArea = 0;
    const point2& c0 = piece.corners[0];
    const sampleValue v0 = piece.count >= 3 ? storedLight(b, v, c0) : sampleValue{};
    for (int k = 1; k + 1 < piece.count; ++k) {
        triangle t;
        t.corner[0] = c0;
        t.corner[1] = piece.corners[k];
        t.corner[2] = piece.corners[k + 1];
        t.value[0] = v0;
        t.value[1] = storedLight(b, v, t.corner[1]);
        t.value[2] = storedLight(b, v, t.corner[2]);
        weigh(b, v, t, scale);
        totalError += t.error;
        totalArea += t.area;
        heap_.push_back(t);
        std::push_heap(heap_.begin(), heap_.end(), smallerError);
    }
    if (!(totalArea > 0)) {
        const sampleValue c = light(b, v, piece.vertexAverage());
        return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                static_cast<float>(c.a)};
    }

    // Cut the triangle with the largest error until the errors add up to the tolerance.
    const double allowed = tolerance * totalArea;
    while (!heap_.empty() && totalError > allowed && heap_.size() + leaves_.size() + 3 <= kMaxTriangles) {
        std::pop_heap(heap_.begin(), heap_.end(), smallerError);
        const triangle t = heap_.back();
        heap_.pop_back();
        if (t.depth >= kMaxCutDepth) {
            leaves_.push_back(t);
            continue;
        }
        const point2 m01 = {(t.corner[0].x + t.corner[1].x) * 0.5, (t.corner[0].y + t.corner[1].y) * 0.5};
        const point2 m12 = {(t.corner[1].x + t.corner[2].x) * 0.5, (t.corner[1].y + t.corner[2].y) * 0.5};
        const point2 m20 = {(t.corner[2].x + t.corner[0].x) * 0.5, (t.corner[2].y + t.corner[0].y) * 0.5};
        const sampleValue f01 = storedLight(b, v, m01);
        const sampleValue f12 = storedLight(b, v, m12);
        const sampleValue f20 = storedLight(b, v, m20);
        triangle children[4];
        children[0] = {{t.corner[0], m01, m20}, {t.value[0], f01, f20}, {}, 0, 0, t.depth + 1};
        children[1] = {{m01, t.corner[1], m12}, {f01, t.value[1], f12}, {}, 0, 0, t.depth + 1};
        children[2] = {{m20, m12, t.corner[2]}, {f20, f12, t.value[2]}, {}, 0, 0, t.depth + 1};
        children[3] = {{m12, m20, m01}, {f12, f20, f01}, {}, 0, 0, t.depth + 1};
        totalError -= t.error;
        for (triangle& child : children) {
            weigh(b, v, child, scale);
            totalError += child.error;
            heap_.push_back(child);
            std::push_heap(heap_.begin(), heap_.end(), smallerError);
        }
    }

    // The degree-2 rule on every triangle, in the order they are held.
    double r = 0;
    double g = 0;
    double bl = 0;
    double a = 0;
    double area = 0;
    const auto add = [&](const triangle& t) {
        const sampleValue& f0 = t.value[0];
        const sampleValue& f1 = t.value[1];
        const sampleValue& f2 = t.value[2];
        r += t.area * (kCentroidWeight * t.centroid.r + kCornerWeight * (f0.r + f1.r + f2.r));
        g += t.area * (kCentroidWeight * t.centroid.g + kCornerWeight * (f0.g + f1.g + f2.g));
        bl += t.area * (kCentroidWeight * t.centroid.b + kCornerWeight * (f0.b + f1.b + f2.b));
        a += t.area * (kCentroidWeight * t.centroid.a + kCornerWeight * (f0.a + f1.a + f2.a));
        area += t.area;
    };
    for (const triangle& t : heap_) {
        add(t);
    }
    for (const triangle& t : leaves_) {
        add(t);
    }
    return {static_cast<float>(r / area), static_cast<float>(g / area), static_cast<float>(bl / area),
            static_cast<float>(a / area)};
}
