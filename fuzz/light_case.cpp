// The light case: one light query, the engine's light from each light against the light oracle's form
// factor of its visible part.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/shader.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_cases.h"
#include "fuzz/triangle_cases.h"
#include "shading/light_query.h"
#include "tests/oracles/light_oracle.h"
#include "tests/support/convex_solids.h"

namespace fuzzCases {

namespace {

// A light's form factor may differ from the oracle's by this much: the light query computes in double
// precision, but its light is a colour of floats.
constexpr double kFormFactorTolerance = 1e-6;

// Occluder corners: below kOccluderReuseTag an earlier occluder corner, below kTangentTag a point in the
// surface's tangent plane (an occluder standing on the surface), otherwise a new point above the surface.
constexpr int kOccluderReuseTag = 48;
constexpr int kTangentTag = 96;
// An occluder corner on the wrong side of a light's plane, or nearer to it than this fraction of the
// point's distance, is pulled towards the point until it keeps that margin.
constexpr double kLightPlaneMargin = 0.05;
// A light case's byte after the occluders at or above this adds a convex solid.
constexpr int kSolidTag = 128;
// The byte after that, at or above this, makes the first light a body of several triangles inside its
// triangle, some of whose triples name points it does not have.
constexpr int kLightMeshTag = 128;
// Of its index bytes, those below kBadIndexTag name one of its points, others one it does not have.
constexpr int kBadIndexTag = 224;
constexpr int kBadIndexKinds = 6;
// Lights keep this far above the tangent plane: where a light reaches into the near slab, what the view
// cuts away depends on how near its near plane comes, which the oracle does not model.
constexpr double kLightClearance = 0.02;
// The light oracle cuts at this fraction of the near distance: the light seen from the point over its whole
// hemisphere, up to a slab whose share of the form factor is of the order of its height squared. Not much
// lower: an occluder standing on the surface has corners in the tangent plane only up to rounding, and the
// oracle's cut just above them leaves slivers whose error grows as the cut shrinks (seen at 1e-12).
constexpr double kHemisphereCut = 1e-6;

// Two unit vectors perpendicular to n and to each other.
void tangentsOf(const vec3& n, vec3& e1, vec3& e2) {
    const vec3 axis = std::fabs(n.y) < 0.9 ? vec3{0, 1, 0} : vec3{1, 0, 0};
    e1 = unit(cross(axis, n));
    e2 = cross(n, e1);
}

// An index of the light body's points, or one it does not have: the point count or one more, -1, -2, or
// far beyond either end.
int lightIndex(byteReader& r, int pointCount) {
    const int tag = r.byte();
    if (tag < kBadIndexTag) {
        return tag % pointCount;
    }
    const int bad[kBadIndexKinds] = {pointCount, pointCount + 1, -1, -2, 1 << 28, -(1 << 30)};
    return bad[tag % kBadIndexKinds];
}

std::string describe(const lightCase& c) {
    std::ostringstream out = numbers();
    writeVec(out, "point", c.point);
    writeVec(out, ", normal", c.normal);
    writeTriangles(out, "light", c.lights);
    if (!c.firstLight.points.empty()) {
        out << "\n  the first light as a body:";
        for (const vec3& p : c.firstLight.points) {
            writeVec(out, "", p);
        }
        out << "\n  triples:";
        for (const indexTriple& t : c.firstLight.triples) {
            out << " (" << t.i0 << ", " << t.i1 << ", " << t.i2 << ")";
        }
    }
    writeTriangles(out, "occluder", c.occluders);
    return out.str();
}

} // namespace

lightCase decodeLightCase(const std::uint8_t* data, std::size_t size) {
    byteReader r(data, size);
    lightCase c;
    const double scale = scaleOf(r.byte());
    c.scale = scale;
    c.nearDistance = kNearDistance * scale;
    c.point = scale * vec3{r.in(-1, 1), r.in(-1, 1), r.in(-1, 1)};
    // The floor's normal and its opposite, whose light views use the up vector's tilt, or any direction.
    const int normalTag = r.byte();
    c.normal = normalTag < 64 ? vec3{0, 1, 0} : normalTag < 96 ? vec3{0, -1, 0} : vec3{0, 0, 0};
    if (normalTag >= 96) {
        const vec3 n = {r.in(-1, 1), r.in(-1, 1), r.in(-1, 1)};
        c.normal = length(n) < 0.1 ? vec3{0, 1, 0} : unit(n);
    }
    vec3 e1;
    vec3 e2;
    tangentsOf(c.normal, e1, e2);
    // Bytes are read one statement at a time: the order in which operands are evaluated is unspecified.
    const auto inTangentPlane = [&]() {
        const double a = r.in(-3, 3);
        const double b = r.in(-3, 3);
        return c.point + scale * (a * e1 + b * e2);
    };
    const auto above = [&](double lowest) {
        const double h = r.in(lowest, 3);
        return inTangentPlane() + scale * h * c.normal;
    };

    // One or two lights above the surface.
    const int lights = 1 + r.below(2);
    for (int k = 0; k < lights; ++k) {
        coverage::worldTriangle t;
        t.twoSided = r.byte() % 2 == 1;
        for (vec3& p : t.p) {
            p = above(kLightClearance);
        }
        c.lights.push_back(t);
    }

    // Up to three occluders, each corner on the point's side of every light's plane.
    const int occluders = r.below(4);
    std::vector<vec3> corners;
    for (int k = 0; k < occluders; ++k) {
        coverage::worldTriangle t;
        t.twoSided = r.byte() % 2 == 1;
        for (vec3& p : t.p) {
            const int tag = r.byte();
            if (tag < kOccluderReuseTag && !corners.empty()) {
                p = corners[tag % corners.size()];
            } else if (tag < kTangentTag) {
                p = inTangentPlane();
            } else {
                p = above(-0.5);
            }
            for (const coverage::worldTriangle& light : c.lights) {
                const plane lightPlane = planeFromPoints(light.p[0], light.p[1], light.p[2]);
                const double atPoint = lightPlane.valueAt(c.point);
                const double atCorner = lightPlane.valueAt(p);
                if (atPoint == 0 || (atCorner / atPoint >= kLightPlaneMargin)) {
                    continue; // the point in the light's plane sees no light from it anyway
                }
                const double t = (1 - kLightPlaneMargin) * atPoint / (atPoint - atCorner);
                p = c.point + t * (p - c.point);
            }
            corners.push_back(p);
        }
        c.occluders.push_back(t);
    }

    // Last, perhaps a convex solid (a light view cuts the lights by its outline): a geodesic sphere of 32
    // faces stretched, turned and moved above the point, then shrunk towards the point as a whole (which
    // keeps it convex) until it lies on the point's side of every light's plane. Inputs that end earlier
    // read 0 here and have none.
    if (r.byte() >= kSolidTag) {
        const vec3 centre = above(0.2);
        const double a = r.in(0.05, 1);
        const double b = r.in(0.05, 1);
        const double d = r.in(0.05, 1);
        const vec3 radii = scale * vec3{a, b, d};
        double q[4];
        for (double& x : q) {
            x = r.in(-1, 1);
        }
        const double qn = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const std::array<vec3, 3> rows =
            qn < 0.1 ? convexSolids::rotationRows(1, 0, 0, 0)
                     : convexSolids::rotationRows(q[0] / qn, q[1] / qn, q[2] / qn, q[3] / qn);
        convexSolids::mesh solid =
            convexSolids::placed(convexSolids::geodesicSphere({0, 0, 0}, 1, 1), radii, rows, centre);
        double shrink = 1;
        for (const coverage::worldTriangle& light : c.lights) {
            const plane lightPlane = planeFromPoints(light.p[0], light.p[1], light.p[2]);
            const double atPoint = lightPlane.valueAt(c.point);
            for (const auto& f : solid) {
                for (const vec3& p : f) {
                    const double atCorner = lightPlane.valueAt(p);
                    if (atPoint != 0 && atCorner / atPoint < kLightPlaneMargin) {
                        shrink = std::min(shrink, (1 - kLightPlaneMargin) * atPoint / (atPoint - atCorner));
                    }
                }
            }
        }
        for (const auto& f : solid) {
            coverage::worldTriangle t;
            for (int k = 0; k < 3; ++k) {
                t.p[k] = c.point + shrink * (f[static_cast<size_t>(k)] - c.point);
            }
            c.occluders.push_back(t);
        }
    }

    // Then, perhaps, the first light as a body of several triangles: points inside its triangle (so on the
    // point's side of nothing new) and triples, some naming points it does not have.
    if (r.byte() >= kLightMeshTag) {
        const coverage::worldTriangle& first = c.lights.front();
        c.firstLight.twoSided = first.twoSided;
        c.firstLight.points.assign(std::begin(first.p), std::end(first.p));
        const int extra = r.below(4);
        for (int k = 0; k < extra; ++k) {
            double s = r.unit();
            double t = r.unit();
            if (s + t > 1) {
                s = 1 - s;
                t = 1 - t;
            }
            c.firstLight.points.push_back(first.p[0] + s * (first.p[1] - first.p[0]) +
                                          t * (first.p[2] - first.p[0]));
        }
        const int n = static_cast<int>(c.firstLight.points.size());
        const int triples = 1 + r.below(6);
        for (int k = 0; k < triples; ++k) {
            indexTriple t;
            t.i0 = lightIndex(r, n);
            t.i1 = lightIndex(r, n);
            t.i2 = lightIndex(r, n);
            c.firstLight.triples.push_back(t);
        }
    }
    return c;
}

std::vector<coverage::worldTriangle> lightTriangles(const lightCase& c, size_t k) {
    if (k > 0 || c.firstLight.points.empty()) {
        return {c.lights[k]};
    }
    std::vector<coverage::worldTriangle> result;
    const std::vector<vec3>& p = c.firstLight.points;
    for (const indexTriple& t : c.firstLight.triples) {
        if (namesPoints(t, static_cast<int>(p.size()))) {
            result.push_back(
                {{p[static_cast<size_t>(t.i0)], p[static_cast<size_t>(t.i1)], p[static_cast<size_t>(t.i2)]},
                 c.firstLight.twoSided});
        }
    }
    return result;
}

std::string checkLightCase(const std::uint8_t* data, std::size_t size) {
    const lightCase c = decodeLightCase(data, size);
    // Each light in its own channel, so that the engine's sum tells the lights apart.
    const fcolor colours[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    bodyList list;
    for (size_t k = 0; k < c.lights.size(); ++k) {
        if (k == 0 && !c.firstLight.points.empty()) {
            const std::vector<vec3>& p = c.firstLight.points;
            auto light = std::make_unique<planar>(
                c.firstLight.twoSided, std::make_shared<flatColorShader>(colours[k]), p[0], p[1], p[2]);
            for (const vec3& q : p) {
                light->points.append(q);
            }
            for (const indexTriple& t : c.firstLight.triples) {
                light->triangles.append(t);
            }
            list.appendLight(std::move(light));
            continue;
        }
        list.appendLight(polygonOf(c.lights[k], colours[k]));
    }
    for (const coverage::worldTriangle& t : c.occluders) {
        list.appendBody(polygonOf(t, {1, 1, 1, 1}));
    }
    list.nearDistance = c.nearDistance;
    list.computeTotals();
    const fcolor light = incomingLight(list, c.point, c.normal, 0);
    const double engine[2] = {light.r, light.g};

    std::ostringstream out = numbers();
    if (!std::isfinite(light.r) || !std::isfinite(light.g) || !std::isfinite(light.b) ||
        !std::isfinite(light.a) || light.b != 0) {
        out << "the engine's light (" << light.r << ", " << light.g << ", " << light.b << ", " << light.a
            << ") is not finite or has blue; ";
    }
    for (size_t k = 0; k < c.lights.size(); ++k) {
        const double cut = kHemisphereCut * c.nearDistance;
        double unoccluded = 0;
        double visible = 0;
        for (const coverage::worldTriangle& t : lightTriangles(c, k)) {
            unoccluded += lightOracle::visibleFormFactor(c.point, c.normal, t, {}, cut);
            visible += lightOracle::visibleFormFactor(c.point, c.normal, t, c.occluders, cut);
        }
        if (!(visible >= -kFormFactorTolerance && visible <= unoccluded + kFormFactorTolerance)) {
            out << "the oracle's form factor of light " << k << " is " << visible << ", unoccluded "
                << unoccluded << "; ";
        }
        if (!(engine[k] >= -kFormFactorTolerance && engine[k] <= unoccluded + kFormFactorTolerance) ||
            !(std::fabs(engine[k] - visible) <= kFormFactorTolerance)) {
            out << "light " << k << ": the engine's form factor is " << engine[k] << ", the oracle's "
                << visible << " (unoccluded " << unoccluded << "); ";
        }
    }
    if (out.tellp() == 0) {
        return {};
    }
    out << describe(c);
    return out.str();
}

} // namespace fuzzCases
