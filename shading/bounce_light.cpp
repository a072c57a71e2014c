#include "shading/bounce_light.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "bodies/shader.h"
#include "shading/light_query.h"
#include "view/ray_camera.h"
#include "view/view.h"
#include "visibility/records.h"

namespace {

// Mesh points are named by their barycentric coordinates in steps of 1 / 2^kKeyBits of the triangle.
constexpr int kKeyBits = 12;
constexpr std::int64_t kKeyScale = std::int64_t{1} << kKeyBits;
// A mesh cell whose longest edge is more than this fraction of the scene's size is always cut: shadows
// and the light bounced from near walls change within it while its corners and midpoints may agree.
constexpr double kCoarsestCell = 1.0 / 8;
// A cell of direct light whose longest edge is less than this fraction of the scene's size is never cut:
// the direct light only feeds the bounces, which average it over what a point sees.
constexpr double kFinestCell = 1.0 / 512;
// The bounced light is smooth but near a contact, where it rises over a short distance; its cells stop
// at this fraction of the scene's size.
constexpr double kFinestBounceCell = 1.0 / 128;
// The direct light, which only feeds the bounces, is cut until it misses its midpoints by this many
// times the tolerance.
constexpr double kDirectToleranceScale = 4;
// And no cell is cut more often than the point names allow.
constexpr int kMaxMeshDepth = kKeyBits - 1;
// A light view that bounces takes a mesh node wholly inside a visible piece at its mean value when its
// longest edge is less than this fraction of its distance, and looks at its children otherwise: the form
// factor's density then varies by about 2 * 0.15 over the node, and the node's light is weighed by its
// exact form factor, so what is lost is the covariance of the two over the node.
constexpr double kFarNodeRatio = 0.25;
// Corners of a mesh leaf cut by a piece's outline: 3 + 3.
constexpr int kMaxClipCorners = 8;
constexpr double kOneOverTwoPi = 0.1591549430918955;
// Mesh points are evaluated this many near distances in from where they lie, towards the triangle's
// centroid: at an edge where another face meets the triangle (a room's corner) that face lies in the
// plane through the point and shows nothing, so that the light the mesh holds would drop at the edge.
// Further in, the light's slope moves the value: a near distance keeps that below a hundredth of a level
// in the Cornell box's corners.
constexpr double kInset = 1;
// But no further than this share of the way to the centroid, for small triangles.
constexpr double kMaxInsetShare = 0.05;
// The bounced light's nodes are cut, besides where the quadratic misses the centroid, where a midpoint
// misses the mean of its edge's ends by more than this many times the tolerance: smooth light bends that
// much only over nodes large against its scale, a steep rise (where a box stands on the floor) does at
// every size, and a quadratic through it would dip a level beside it.
constexpr double kJumpScale = 2;
// A light view that bounces from a mesh point clips ordinary bodies this share of the near distance ahead
// of the point, projecting in double precision: at a near distance from a face that meets the triangle,
// a full near distance would clip away its lowest 45 degrees.
constexpr double kBounceNearScale = 0.01;
// The light view's up vector: the y axis tilted towards +z, so its axes stay defined for normals along y.
constexpr vec3 kBounceViewUp = {0, 1, 1e-8};

double largestOf(const double a[3]) {
    return std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])});
}

} // namespace

bounceLight::scratch::scratch() {
    visits.reserve(256);
}

bounceLight::scratch::~scratch() = default;

bounceLight::bounceLight(const bodyList& list, int bounces, double tolerance)
    : list_(list), bounces_(std::max(0, bounces)), tolerance_(tolerance) {
    bodies_.resize(static_cast<size_t>(list.drawCount));
    vec3 low = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    vec3 high = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int b = 0; b < list.drawCount; ++b) {
        const body& owner = *list.bodies[b];
        bodyIndex_.emplace(&owner, b);
        if (b < list.lightCount) {
            continue;
        }
        bodyMeshes& entry = bodies_[static_cast<size_t>(b)];
        entry.twoSided = owner.twoSided;
        const auto* diffuse = dynamic_cast<const lambertianShader*>(owner.surfaceShader.get());
        const auto* flat =
            diffuse != nullptr ? dynamic_cast<const flatColorShader*>(diffuse->base.get()) : nullptr;
        const auto* shape = dynamic_cast<const planar*>(&owner);
        if (flat == nullptr || shape == nullptr) {
            continue; // lit as its shader says, never from the meshes
        }
        entry.diffuse = true;
        entry.albedo = flat->color;
        entry.first = static_cast<int>(meshes_.size());
        for (int t = 0; t < shape->triangles.count; ++t) {
            const indexTriple& tri = shape->triangles[t];
            if (!namesPoints(tri, shape->points.count)) {
                continue;
            }
            for (int side = 0; side < (owner.twoSided ? 2 : 1); ++side) {
                mesh m;
                m.body = b;
                m.corner[0] = shape->points[tri.i0];
                m.corner[1] = shape->points[tri.i1];
                m.corner[2] = shape->points[tri.i2];
                m.normal = side == 0 ? shape->normal : -shape->normal;
                m.e1 = m.corner[1] - m.corner[0];
                m.e2 = m.corner[2] - m.corner[0];
                m.d00 = dot(m.e1, m.e1);
                m.d01 = dot(m.e1, m.e2);
                m.d11 = dot(m.e2, m.e2);
                m.denominator = m.d00 * m.d11 - m.d01 * m.d01;
                meshes_.push_back(m);
            }
            ++entry.triangles;
            for (const vec3& p : {shape->points[tri.i0], shape->points[tri.i1], shape->points[tri.i2]}) {
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
        }
    }
    sceneSize_ = meshes_.empty() ? 0 : std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    trees_.assign(static_cast<size_t>(bounces_ + 1), std::vector<std::vector<node>>(meshes_.size()));
}

bounceLight::~bounceLight() = default;

long bounceLight::nodeCount(int level) const {
    long count = 0;
    for (const std::vector<node>& tree : trees_[static_cast<size_t>(level)]) {
        count += static_cast<long>(tree.size());
    }
    return count;
}

void bounceLight::buildAll() {
    // On the calling thread, in order.
    class inOrder final : public pointEvaluator {
      public:
        void evaluate(const bounceLight& light, int level, std::vector<pointQuery>& queries) const override {
            for (pointQuery& q : queries) {
                light.evaluate(level, q, s);
            }
        }
        mutable scratch s;
    };
    const inOrder evaluator;
    for (int level = 0; level <= bounces_; ++level) {
        build(level, evaluator);
    }
}

fcolor bounceLight::evaluate(int level, const vec3& point, const vec3& normal, scratch& s) const {
    if (level == 0) {
        if (s.hiding == nullptr) {
            s.hiding =
                std::make_unique<viewer::view>(rayCamera{}, normal, list_, s.weigher, viewer::viewOptions{});
        }
        return incomingLight(*s.hiding, list_, point, normal, 0);
    }
    const lambertian_hullWeigher& weigher = s.weigher;
    rayCamera camera;
    camera.lookAt(point, point + normal, kBounceViewUp);
    viewer::viewOptions options{1};
    options.backFacesHide = true;
    // Mesh points lie a near distance from the edges where other faces meet their triangle (see kInset):
    // ordinary bodies are clipped closer, so that the near plane cuts away no noticeable strip of them.
    options.nearScale = kBounceNearScale;
    camera.doubleProjection = true;
    if (s.bouncing == nullptr) {
        s.bouncing = std::make_unique<viewer::view>(camera, normal, list_, weigher, options);
        s.bouncing->visible.triangles.reserveExact(32 * list_.totalTriangles);
    } else {
        s.bouncing->reset(camera, normal, list_, weigher, options);
    }
    s.bouncing->run();
    const fcolor c = gatherReflected(*s.bouncing, level - 1, s);
    s.bouncing->clear();
    return c;
}

vec3 bounceLight::meshPoint(int m, std::int64_t i, std::int64_t j, std::int64_t scale) const {
    const mesh& g = meshes_[static_cast<size_t>(m)];
    const double wb = static_cast<double>(i) / scale;
    const double wc = static_cast<double>(j) / scale;
    const double wa = static_cast<double>(scale - i - j) / scale;
    const vec3 onMesh = {wa * g.corner[0].x + wb * g.corner[1].x + wc * g.corner[2].x,
                         wa * g.corner[0].y + wb * g.corner[1].y + wc * g.corner[2].y,
                         wa * g.corner[0].z + wb * g.corner[1].z + wc * g.corner[2].z};
    // Taken a little way in towards the centroid (see kInset).
    const vec3 centroid = {(g.corner[0].x + g.corner[1].x + g.corner[2].x) / 3,
                           (g.corner[0].y + g.corner[1].y + g.corner[2].y) / 3,
                           (g.corner[0].z + g.corner[1].z + g.corner[2].z) / 3};
    const vec3 in = centroid - onMesh;
    const double distance = std::sqrt(dot(in, in));
    const double inset = kInset * list_.nearDistance;
    const double share = distance > 0 ? std::min(kMaxInsetShare, inset / distance) : 0;
    return onMesh + share * in;
}

void bounceLight::build(int level, const pointEvaluator& evaluator) {
    // Mesh points by mesh, named by their barycentric coordinates: (i, j) / kKeyScale, or a centroid
    // (i, j) / (3 kKeyScale).
    const auto keyOf = [](std::int64_t i, std::int64_t j, bool centroid) {
        return static_cast<std::uint64_t>(i * (3 * kKeyScale + 1) + j) * 2 + (centroid ? 1 : 0);
    };
    std::vector<std::unordered_map<std::uint64_t, fcolor>> values(meshes_.size());
    struct pending {
        int mesh;
        int index;
        std::int64_t corner[3][2];
        int depth;
    };
    std::vector<pending> wave;
    for (int m = 0; m < meshCount(); ++m) {
        std::vector<node>& tree = trees_[static_cast<size_t>(level)][static_cast<size_t>(m)];
        tree.clear();
        if (meshes_[static_cast<size_t>(m)].denominator > 0) {
            tree.emplace_back();
            wave.push_back({m, 0, {{0, 0}, {kKeyScale, 0}, {0, kKeyScale}}, 0});
        }
    }
    std::vector<pointQuery> queries;
    std::vector<pending> next;
    const double tolerance = level == 0 ? kDirectToleranceScale * tolerance_ : tolerance_;
    const double coarsest = kCoarsestCell * sceneSize_;
    const double finest = (level == 0 ? kFinestCell : kFinestBounceCell) * sceneSize_;
    while (!wave.empty()) {
        // The points this wave's nodes need and no earlier wave evaluated, in the order the nodes name
        // them; then all of them at once.
        queries.clear();
        const auto need = [&](int m, std::int64_t i, std::int64_t j, bool centroid) {
            const auto inserted = values[static_cast<size_t>(m)].emplace(keyOf(i, j, centroid), fcolor{});
            if (inserted.second) {
                const std::int64_t scale = centroid ? 3 * kKeyScale : kKeyScale;
                queries.push_back({meshPoint(m, i, j, scale),
                                   meshes_[static_cast<size_t>(m)].normal,
                                   {},
                                   m,
                                   keyOf(i, j, centroid)});
            }
        };
        for (const pending& p : wave) {
            const std::int64_t(&c)[3][2] = p.corner;
            for (int k = 0; k < 3; ++k) {
                const int q = k == 2 ? 0 : k + 1;
                need(p.mesh, c[k][0], c[k][1], false);
                need(p.mesh, (c[k][0] + c[q][0]) / 2, (c[k][1] + c[q][1]) / 2, false);
            }
            if (level > 0) {
                need(p.mesh, c[0][0] + c[1][0] + c[2][0], c[0][1] + c[1][1] + c[2][1], true);
            }
        }
        evaluator.evaluate(*this, level, queries);
        for (const pointQuery& q : queries) {
            values[static_cast<size_t>(q.mesh)][q.key] = q.value;
        }
        // Each node's values, and whether it is cut.
        next.clear();
        for (const pending& p : wave) {
            std::vector<node>& tree = trees_[static_cast<size_t>(level)][static_cast<size_t>(p.mesh)];
            const std::unordered_map<std::uint64_t, fcolor>& known = values[static_cast<size_t>(p.mesh)];
            const std::int64_t(&c)[3][2] = p.corner;
            const std::int64_t mid[3][2] = {{(c[0][0] + c[1][0]) / 2, (c[0][1] + c[1][1]) / 2},
                                            {(c[1][0] + c[2][0]) / 2, (c[1][1] + c[2][1]) / 2},
                                            {(c[2][0] + c[0][0]) / 2, (c[2][1] + c[0][1]) / 2}};
            node& n = tree[static_cast<size_t>(p.index)];
            for (int k = 0; k < 6; ++k) {
                const std::int64_t* at = k < 3 ? c[k] : mid[k - 3];
                const fcolor& v = known.at(keyOf(at[0], at[1], false));
                n.value[k][0] = v.r;
                n.value[k][1] = v.g;
                n.value[k][2] = v.b;
            }
            const mesh& g = meshes_[static_cast<size_t>(p.mesh)];
            const double longest = std::sqrt(
                std::max({g.d00, g.d11, dot(g.corner[2] - g.corner[1], g.corner[2] - g.corner[1])}));
            const double size = std::ldexp(longest, -p.depth);
            if (p.depth >= kMaxMeshDepth || size < finest) {
                continue;
            }
            bool cut = size > coarsest;
            if (!cut) {
                // Linear: the midpoints against the mean of their edge's ends.
                double linearMiss = 0;
                for (int k = 0; k < 3; ++k) {
                    const int q = k == 2 ? 0 : k + 1;
                    double d[3];
                    for (int ch = 0; ch < 3; ++ch) {
                        d[ch] = n.value[3 + k][ch] - 0.5 * (n.value[k][ch] + n.value[q][ch]);
                    }
                    linearMiss = std::max(linearMiss, largestOf(d));
                }
                double miss = linearMiss;
                if (level > 0) {
                    // Quadratic: the centroid against the interpolation, -1/9 of the corners and 4/9 of
                    // the midpoints.
                    const fcolor& v =
                        known.at(keyOf(c[0][0] + c[1][0] + c[2][0], c[0][1] + c[1][1] + c[2][1], true));
                    const double centre[3] = {v.r, v.g, v.b};
                    double d[3];
                    for (int ch = 0; ch < 3; ++ch) {
                        const double corners = n.value[0][ch] + n.value[1][ch] + n.value[2][ch];
                        const double mids = n.value[3][ch] + n.value[4][ch] + n.value[5][ch];
                        d[ch] = centre[ch] - (4 * mids - corners) / 9;
                    }
                    // A jump inside the node (where a box stands on the floor) can leave the centroid on
                    // the quadratic through the other points: a midpoint far from its edge's mean cuts too.
                    miss = std::max(largestOf(d), linearMiss / kJumpScale);
                }
                cut = miss > tolerance;
            }
            if (!cut) {
                continue;
            }
            const int first = static_cast<int>(tree.size());
            tree[static_cast<size_t>(p.index)].firstChild = first;
            tree.resize(tree.size() + 4);
            const int d = p.depth + 1;
            next.push_back(
                {p.mesh, first, {{c[0][0], c[0][1]}, {mid[0][0], mid[0][1]}, {mid[2][0], mid[2][1]}}, d});
            next.push_back(
                {p.mesh, first + 1, {{mid[0][0], mid[0][1]}, {c[1][0], c[1][1]}, {mid[1][0], mid[1][1]}}, d});
            next.push_back(
                {p.mesh, first + 2, {{mid[2][0], mid[2][1]}, {mid[1][0], mid[1][1]}, {c[2][0], c[2][1]}}, d});
            next.push_back({p.mesh,
                            first + 3,
                            {{mid[1][0], mid[1][1]}, {mid[2][0], mid[2][1]}, {mid[0][0], mid[0][1]}},
                            d});
        }
        wave.swap(next);
    }
    // The means, from the leaves up (children come after their parent): a leaf's linear interpolation
    // averages its corners, its quadratic one its midpoints; the four children of a node are equal parts.
    for (std::vector<node>& tree : trees_[static_cast<size_t>(level)]) {
        for (size_t k = tree.size(); k-- > 0;) {
            node& n = tree[k];
            for (int ch = 0; ch < 3; ++ch) {
                if (n.firstChild >= 0) {
                    const node* c = &tree[static_cast<size_t>(n.firstChild)];
                    n.mean[ch] = (c[0].mean[ch] + c[1].mean[ch] + c[2].mean[ch] + c[3].mean[ch]) / 4;
                } else if (level == 0) {
                    n.mean[ch] = (n.value[0][ch] + n.value[1][ch] + n.value[2][ch]) / 3;
                } else {
                    n.mean[ch] = (n.value[3][ch] + n.value[4][ch] + n.value[5][ch]) / 3;
                }
            }
        }
    }
}

void bounceLight::evaluate(int level, pointQuery& query, scratch& s) const {
    query.value = evaluate(level, query.point, query.normal, s);
}

void bounceLight::valueAt(int level, int m, const vec3& point, double out[3]) const {
    const std::vector<node>& tree = trees_[static_cast<size_t>(level)][static_cast<size_t>(m)];
    if (tree.empty()) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const mesh& g = meshes_[static_cast<size_t>(m)];
    const vec3 d = point - g.corner[0];
    const double d20 = dot(d, g.e1);
    const double d21 = dot(d, g.e2);
    double v = (g.d11 * d20 - g.d01 * d21) / g.denominator;
    double w = (g.d00 * d21 - g.d01 * d20) / g.denominator;
    // Points a rounding step outside the triangle take the value at its nearest side.
    v = std::min(1.0, std::max(0.0, v));
    w = std::min(1.0, std::max(0.0, w));
    if (v + w > 1) {
        const double s = v + w;
        v /= s;
        w /= s;
    }
    descend(level, tree, 0, 1 - v - w, v, w, out);
}

void bounceLight::descend(int level, const std::vector<node>& tree, int start, double u, double v, double w,
                          double out[3]) const {
    u = std::min(1.0, std::max(0.0, u));
    v = std::min(1.0, std::max(0.0, v));
    w = std::min(1.0, std::max(0.0, w));
    const node* n = &tree[static_cast<size_t>(start)];
    while (n->firstChild >= 0) {
        const node* children = &tree[static_cast<size_t>(n->firstChild)];
        if (u >= 0.5) {
            n = &children[0];
            u = 2 * u - 1;
            v = 2 * v;
            w = 2 * w;
        } else if (v >= 0.5) {
            n = &children[1];
            u = 2 * u;
            v = 2 * v - 1;
            w = 2 * w;
        } else if (w >= 0.5) {
            n = &children[2];
            u = 2 * u;
            v = 2 * v;
            w = 2 * w - 1;
        } else {
            n = &children[3];
            u = 1 - 2 * u;
            v = 1 - 2 * v;
            w = 1 - 2 * w;
        }
    }
    interpolate(level, *n, u, v, w, out);
}

void bounceLight::interpolate(int level, const node& n, double u, double v, double w, double out[3]) const {
    if (level == 0) {
        for (int ch = 0; ch < 3; ++ch) {
            out[ch] = u * n.value[0][ch] + v * n.value[1][ch] + w * n.value[2][ch];
        }
        return;
    }
    // Quadratic through the corners and the midpoints.
    const double cu = u * (2 * u - 1);
    const double cv = v * (2 * v - 1);
    const double cw = w * (2 * w - 1);
    const double muv = 4 * u * v;
    const double mvw = 4 * v * w;
    const double mwu = 4 * w * u;
    // Light is never negative, though a quadratic through small values may dip below zero.
    for (int ch = 0; ch < 3; ++ch) {
        const double q = cu * n.value[0][ch] + cv * n.value[1][ch] + cw * n.value[2][ch] +
                         muv * n.value[3][ch] + mvw * n.value[4][ch] + mwu * n.value[5][ch];
        out[ch] = std::max(0.0, q);
    }
}

int bounceLight::meshAt(int b, const vec3& point, const vec3& normal) const {
    const bodyMeshes& entry = bodies_[static_cast<size_t>(b)];
    if (!entry.diffuse || entry.triangles == 0) {
        return -1;
    }
    const int sides = entry.twoSided ? 2 : 1;
    const int side = dot(normal, meshes_[static_cast<size_t>(entry.first)].normal) < 0 ? 1 : 0;
    if (side >= sides) {
        return -1;
    }
    if (entry.triangles == 1) {
        return entry.first + side;
    }
    // The triangle whose smallest barycentric weight is largest: the one holding the point, or the
    // nearest to it.
    int best = entry.first + side;
    double bestWeight = -HUGE_VAL;
    for (int t = 0; t < entry.triangles; ++t) {
        const int m = entry.first + t * sides + side;
        const mesh& g = meshes_[static_cast<size_t>(m)];
        const vec3 d = point - g.corner[0];
        const double d20 = dot(d, g.e1);
        const double d21 = dot(d, g.e2);
        const double v = (g.d11 * d20 - g.d01 * d21) / g.denominator;
        const double w = (g.d00 * d21 - g.d01 * d20) / g.denominator;
        const double smallest = std::min({1 - v - w, v, w});
        if (smallest > bestWeight) {
            bestWeight = smallest;
            best = m;
        }
    }
    return best;
}

fcolor bounceLight::bounced(const body& b, const vec3& point, const vec3& normal) const {
    const auto found = bodyIndex_.find(&b);
    if (bounces_ == 0 || found == bodyIndex_.end()) {
        return {0, 0, 0, 0};
    }
    const int m = meshAt(found->second, point, normal);
    if (m < 0) {
        return {0, 0, 0, 0};
    }
    double value[3];
    valueAt(bounces_, m, point, value);
    return {static_cast<float>(value[0]), static_cast<float>(value[1]), static_cast<float>(value[2]), 0};
}

namespace {

// Lambert's formula: the form factor from eye, with unit normal n, of the planar polygon of the given
// corners, all ahead of the eye's tangent plane: (1 / 2 pi) |sum over the edges of the angle they
// subtend times n . the unit normal of the plane through the eye and the edge|.
double polygonFactor(const vec3& eye, const vec3& n, const vec3* corners, int count) {
    double sum = 0;
    for (int k = 0; k < count; ++k) {
        const vec3 a = corners[k] - eye;
        const vec3 b = corners[k + 1 == count ? 0 : k + 1] - eye;
        const vec3 c = cross(a, b);
        const double length = std::sqrt(dot(c, c));
        if (!(length > 0)) {
            continue;
        }
        sum += std::atan2(length, dot(a, b)) * (dot(n, c) / length);
    }
    return std::fabs(sum) * kOneOverTwoPi;
}

// Keeps the part of the convex polygon (count corners in p, room for kMaxClipCorners) on the left of the
// line from a to b, or on it.
int clipLeftOf(point2* p, int count, const point2& a, const point2& b) {
    point2 kept[kMaxClipCorners];
    int n = 0;
    const auto side = [&](const point2& q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    for (int k = 0; k < count; ++k) {
        const point2& q = p[k];
        const point2& r = p[k + 1 == count ? 0 : k + 1];
        const double sq = side(q);
        const double sr = side(r);
        if (sq >= 0 && n < kMaxClipCorners) {
            kept[n++] = q;
        }
        if ((sq < 0) != (sr < 0) && n < kMaxClipCorners) {
            const double t = sq / (sq - sr);
            kept[n++] = {q.x + t * (r.x - q.x), q.y + t * (r.y - q.y)};
        }
    }
    for (int k = 0; k < n; ++k) {
        p[k] = kept[k];
    }
    return n;
}

} // namespace

void bounceLight::integrateTree(int level, int m, const point2* outline, int outlineCount, const vec3& eye,
                                const vec3& normal, scratch& s, double out[3]) const {
    const std::vector<node>& tree = trees_[static_cast<size_t>(level)][static_cast<size_t>(m)];
    if (tree.empty()) {
        return;
    }
    const mesh& g = meshes_[static_cast<size_t>(m)];
    const auto pointOf = [&](const point2& q) { return g.corner[0] + q.x * g.e1 + q.y * g.e2; };
    // Where a corner lies against the outline's edges: inside all of them, or outside one.
    const auto insideOutline = [&](const point2& q) {
        for (int k = 0; k < outlineCount; ++k) {
            const point2& a = outline[k];
            const point2& b = outline[k + 1 == outlineCount ? 0 : k + 1];
            if ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) < 0) {
                return false;
            }
        }
        return true;
    };
    const auto apart = [&](const point2(&c)[3]) {
        for (int k = 0; k < outlineCount; ++k) {
            const point2& a = outline[k];
            const point2& b = outline[k + 1 == outlineCount ? 0 : k + 1];
            bool allOut = true;
            for (const point2& q : c) {
                allOut = allOut && (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) < 0;
            }
            if (allOut) {
                return true;
            }
        }
        // The node's own edges, which run counter-clockwise in barycentric coordinates.
        for (int k = 0; k < 3; ++k) {
            const point2& a = c[k];
            const point2& b = c[k == 2 ? 0 : k + 1];
            bool allOut = true;
            for (int q = 0; q < outlineCount; ++q) {
                const point2& o = outline[q];
                allOut = allOut && (b.x - a.x) * (o.y - a.y) - (b.y - a.y) * (o.x - a.x) < 0;
            }
            if (allOut) {
                return true;
            }
        }
        return false;
    };
    std::vector<scratch::visit>& stack = s.visits;
    stack.clear();
    stack.push_back({0, {{0, 0}, {1, 0}, {0, 1}}});
    while (!stack.empty()) {
        const scratch::visit t = stack.back();
        stack.pop_back();
        const node& n = tree[static_cast<size_t>(t.index)];
        if (apart(t.corner)) {
            continue;
        }
        const bool inside =
            insideOutline(t.corner[0]) && insideOutline(t.corner[1]) && insideOutline(t.corner[2]);
        const vec3 corners[3] = {pointOf(t.corner[0]), pointOf(t.corner[1]), pointOf(t.corner[2])};
        bool small = n.firstChild < 0;
        if (!small) {
            const vec3 centre = {(corners[0].x + corners[1].x + corners[2].x) / 3,
                                 (corners[0].y + corners[1].y + corners[2].y) / 3,
                                 (corners[0].z + corners[1].z + corners[2].z) / 3};
            const vec3 toCentre = centre - eye;
            const double distance2 = dot(toCentre, toCentre);
            double longest2 = 0;
            for (int k = 0; k < 3; ++k) {
                const vec3 e = corners[k == 2 ? 0 : k + 1] - corners[k];
                longest2 = std::max(longest2, dot(e, e));
            }
            small = longest2 < kFarNodeRatio * kFarNodeRatio * distance2;
        }
        if (inside && small) {
            const double f = polygonFactor(eye, normal, corners, 3);
            out[0] += f * n.mean[0];
            out[1] += f * n.mean[1];
            out[2] += f * n.mean[2];
            continue;
        }
        if (small) {
            // A small node the outline cuts: the part inside, at the value of its centroid.
            point2 part[kMaxClipCorners] = {t.corner[0], t.corner[1], t.corner[2]};
            int count = 3;
            for (int k = 0; k < outlineCount && count > 0; ++k) {
                count = clipLeftOf(part, count, outline[k], outline[k + 1 == outlineCount ? 0 : k + 1]);
            }
            if (count < 3) {
                continue;
            }
            vec3 points[kMaxClipCorners];
            point2 mean = {0, 0};
            for (int k = 0; k < count; ++k) {
                points[k] = pointOf(part[k]);
                mean.x += part[k].x;
                mean.y += part[k].y;
            }
            mean = {mean.x / count, mean.y / count};
            const double f = polygonFactor(eye, normal, points, count);
            // The centroid in the node's own barycentric coordinates, from the node's corners, and down to
            // the leaf that holds it.
            const point2& p0 = t.corner[0];
            const double ax = t.corner[1].x - p0.x;
            const double ay = t.corner[1].y - p0.y;
            const double bx = t.corner[2].x - p0.x;
            const double by = t.corner[2].y - p0.y;
            const double det = ax * by - bx * ay;
            const double v = det != 0 ? ((mean.x - p0.x) * by - bx * (mean.y - p0.y)) / det : 0;
            const double w = det != 0 ? (ax * (mean.y - p0.y) - (mean.x - p0.x) * ay) / det : 0;
            double value[3];
            descend(level, tree, t.index, 1 - v - w, v, w, value);
            out[0] += f * value[0];
            out[1] += f * value[1];
            out[2] += f * value[2];
            continue;
        }
        // Cut further: the children, as the mesh cut this node.
        const point2(&c)[3] = t.corner;
        const point2 mid[3] = {{(c[0].x + c[1].x) * 0.5, (c[0].y + c[1].y) * 0.5},
                               {(c[1].x + c[2].x) * 0.5, (c[1].y + c[2].y) * 0.5},
                               {(c[2].x + c[0].x) * 0.5, (c[2].y + c[0].y) * 0.5}};
        const int first = n.firstChild;
        stack.push_back({first, {c[0], mid[0], mid[2]}});
        stack.push_back({first + 1, {mid[0], c[1], mid[1]}});
        stack.push_back({first + 2, {mid[2], mid[1], c[2]}});
        stack.push_back({first + 3, {mid[1], mid[2], mid[0]}});
    }
}

void bounceLight::integratePiece(viewer::view& v, int level, int b, const fcolor& albedo, const hull& piece,
                                 scratch& s, double out[3]) const {
    out[0] = out[1] = out[2] = 0;
    const bodyMeshes& entry = bodies_[static_cast<size_t>(b)];
    const vec3 eye = v.camera.eye;
    const vec3 normal = -v.camera.back;
    const int sides = entry.twoSided ? 2 : 1;
    for (int t = 0; t < entry.triangles; ++t) {
        int m = entry.first + t * sides;
        const mesh& front = meshes_[static_cast<size_t>(m)];
        // The side that faces the eye.
        if (dot(front.normal, eye - front.corner[0]) < 0) {
            if (sides == 1) {
                continue;
            }
            ++m;
        }
        const mesh& g = meshes_[static_cast<size_t>(m)];
        // The piece's corners on the triangle's plane, in its barycentric coordinates (weights of corners 1
        // and 2), counter-clockwise.
        point2 outline[kMaxHullCorners];
        int count = 0;
        for (int k = 0; k < piece.count; ++k) {
            const vec3 direction = v.camera.imagePoint(piece.corners[k]) - eye;
            const double along = dot(g.normal, direction);
            if (along == 0) {
                continue;
            }
            const vec3 point = eye + (dot(g.normal, g.corner[0] - eye) / along) * direction;
            const vec3 d = point - g.corner[0];
            const double d20 = dot(d, g.e1);
            const double d21 = dot(d, g.e2);
            outline[count++] = {(g.d11 * d20 - g.d01 * d21) / g.denominator,
                                (g.d00 * d21 - g.d01 * d20) / g.denominator};
        }
        if (count < 3 || !(g.denominator > 0)) {
            continue;
        }
        double area = 0;
        for (int k = 0; k < count; ++k) {
            const point2& p = outline[k];
            const point2& q = outline[k + 1 == count ? 0 : k + 1];
            area += p.x * q.y - q.x * p.y;
        }
        if (area < 0) {
            std::reverse(outline, outline + count);
        }
        double sum[3] = {0, 0, 0};
        integrateTree(0, m, outline, count, eye, normal, s, sum);
        if (level >= 1) {
            integrateTree(level, m, outline, count, eye, normal, s, sum);
        }
        out[0] += albedo.r * sum[0];
        out[1] += albedo.g * sum[1];
        out[2] += albedo.b * sum[2];
    }
}

fcolor bounceLight::gatherReflected(viewer::view& v, int level, scratch& s) const {
    double sum[3] = {0, 0, 0};
    hull piece;
    for (const tri2d::triangle* t : v.visible.triangles) {
        const auto found = bodyIndex_.find(t->body);
        if (found == bodyIndex_.end() || found->second < list_.lightCount) {
            continue; // a light: its own light is direct, not bounced
        }
        const int b = found->second;
        const bodyMeshes& entry = bodies_[static_cast<size_t>(b)];
        if (!t->body->twoSided && t->body->backSeenFrom(v.eye)) {
            continue; // the back of a one-sided face reflects nothing
        }
        piece.count = 0;
        piece.weight = 0;
        for (const tri2d::vertex* corner : t->v) {
            piece.append({corner->x, corner->y});
        }
        if (!entry.diffuse) {
            const lambertian_hullWeigher weigher;
            weigher.weigh(piece);
            const fcolor c = t->body->surfaceShader->shade(*t->body, v, piece);
            sum[0] += piece.weight * c.r;
            sum[1] += piece.weight * c.g;
            sum[2] += piece.weight * c.b;
            continue;
        }
        double part[3];
        integratePiece(v, level, b, entry.albedo, piece, s, part);
        sum[0] += part[0];
        sum[1] += part[1];
        sum[2] += part[2];
    }
    return {static_cast<float>(sum[0]), static_cast<float>(sum[1]), static_cast<float>(sum[2]), 0};
}

fcolor pointLight(const body& b, viewer::view& v, const surfaceHit& hit) {
    const int below = v.options.depth - 1;
    const int depth = v.bounced != nullptr ? 0 : below;
    fcolor light = v.reusedLightView != nullptr
                       ? incomingLight(*v.reusedLightView, *v.bodies, hit.point, hit.normal, depth)
                       : incomingLight(*v.bodies, hit.point, hit.normal, depth);
    if (v.bounced != nullptr && below > 0) {
        const fcolor more = v.bounced->bounced(b, hit.point, hit.normal);
        light = {light.r + more.r, light.g + more.g, light.b + more.b, light.a};
    }
    return light;
}
