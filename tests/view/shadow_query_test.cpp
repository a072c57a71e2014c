#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/convex_groups.h"
#include "bodies/shader.h"
#include "shading/light_query.h"
#include "tests/oracles/form_factor.h"
#include "tests/oracles/light_oracle.h"
#include "tests/support/convex_solids.h"
#include "tests/support/random_cases.h"
#include "view/shadow_query.h"

// The light query of views that only hide, against closed forms and the exact light oracle.
namespace {

// The query's form factors are sums of a few dozen edge terms in double precision.
constexpr double kClosedFormTolerance = 1e-14;
// Against the oracle: projected corners and cut points carry a few roundings each, relative to the
// scene's size, and the oracle's own sum is in double precision (seen: 1.2e-15).
constexpr double kOracleTolerance = 1e-13;
// The oracle cuts at this height above the tangent plane: the whole hemisphere but for a band whose
// share of a form factor is of the order of its height squared.
constexpr double kHemisphereCut = 1e-14;

// The angle's proven bound, the one the query states.
constexpr long double kEdgeAngleErrorBound = viewer::kEdgeAngleError;

const auto kWhite = std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));

vec3 unitOf(const vec3& v) {
    return v * (1 / std::sqrt(dot(v, v)));
}

viewer::shadowQuery query;

// The form factors of the list's lights at the point, past all of its ordinary bodies.
bool formFactorsOf(const bodyList& list, const vec3& point, const vec3& normal) {
    const ::body* const* all = list.bodies.items.get();
    return query.formFactors(list, point, normal, all + list.lightCount, list.drawCount - list.lightCount);
}

// The triangle turned, if need be, so that the point sees its front.
std::array<vec3, 3> facing(const vec3& point, std::array<vec3, 3> t) {
    if (planeFromPoints(t[0], t[1], t[2]).valueAt(point) < 0) {
        std::swap(t[1], t[2]);
    }
    return t;
}

// The form factors' angle against atan2 in long double of the same (rounded) arguments: a dense table of
// angles over [0, pi] at scales from tiny to huge, random pairs of far apart magnitudes, and the edges.
TEST(edgeAngle, WithinItsBoundOverADenseTable) {
    const auto error = [](double s, double c) {
        const long double exact = std::atan2(static_cast<long double>(s), static_cast<long double>(c));
        return std::fabs(static_cast<long double>(viewer::edgeAngle(s, c)) - exact);
    };
    long double worst = 0;
    const int steps = randomCases(1 << 20);
    const long double pi = 3.14159265358979323846264338327950288L;
    for (double scale : {1e-300, 1e-8, 1.0, 3e7, 1e300}) {
        for (int i = 0; i <= steps; ++i) {
            const long double theta = pi * i / steps;
            const double s = static_cast<double>(std::sin(theta) * scale);
            const double c = static_cast<double>(std::cos(theta) * scale);
            worst = std::max(worst, error(std::fabs(s), c));
        }
    }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (int i = 0; i < steps; ++i) {
        const double s = uniform(rng) * std::pow(10.0, 40 * uniform(rng) - 20);
        const double c = (2 * uniform(rng) - 1) * std::pow(10.0, 40 * uniform(rng) - 20);
        worst = std::max(worst, error(s, c));
    }
    EXPECT_LE(worst, kEdgeAngleErrorBound);
    struct testCase {
        const char* name;
        double s, c, angle;
    };
    const testCase edges[] = {{"no angle", 0, 1, 0},
                              {"a right angle", 2, 0, 1.5707963267948966},
                              {"opposite", 0, -3, 3.1415926535897931},
                              {"both zero", 0, 0, 0}};
    for (const testCase& e : edges) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(viewer::edgeAngle(e.s, e.c), e.angle);
    }
}

// Rectangles [x0, x1] x [z0, z1] in the plane one unit above a point whose normal is +y, each a light of two
// triangles facing the point, against the closed-form factor of a rectangle.
TEST(shadowQuery, UnoccludedRectanglesGiveTheClosedForm) {
    struct testCase {
        const char* name;
        double x0, z0, x1, z1;
    };
    const testCase cases[] = {
        {"about the normal", -0.5, -0.25, 0.75, 1},      {"one corner on the normal", 0, 0, 2, 3},
        {"off to one side", 1.5, -0.5, 2.5, 0.5},        {"small and far", 40, 30, 40.01, 30.02},
        {"nearly the hemisphere", -1e4, -1e4, 1e4, 1e4},
    };
    const vec3 point = {0.25, -1, 0.5};
    const vec3 up = {0, 1, 0};
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        bodyList list;
        const auto lamp = std::make_shared<flatColorShader>(fcolor{1, 0, 0, 1});
        const auto corner = [&](double x, double z) { return vec3{point.x + x, point.y + 1, point.z + z}; };
        const auto a = facing(point, {corner(c.x0, c.z0), corner(c.x1, c.z0), corner(c.x1, c.z1)});
        const auto b = facing(point, {corner(c.x0, c.z0), corner(c.x1, c.z1), corner(c.x0, c.z1)});
        list.appendLight(std::make_unique<polygon>(false, lamp, a[0], a[1], a[2]));
        list.appendLight(std::make_unique<polygon>(false, lamp, b[0], b[1], b[2]));
        list.computeTotals();
        const double exact = formFactor::rectangle(c.x0, c.z0, c.x1, c.z1);
        ASSERT_TRUE(formFactorsOf(list, point, up));
        EXPECT_NEAR(query.lightFactors[0] + query.lightFactors[1], exact, kClosedFormTolerance);
    }
}

// Random lights over a random tangent plane, some reaching below it, and occluders that touch or pierce
// the shaded surface, share corners, stand on it as closed convex solids or float above it as geodesic
// spheres: each light's share against the oracle's form factor of its visible part.
TEST(shadowQuery, RandomSceneAgainstTheLightOracle) {
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> uniform(0, 1);
    const auto in = [&](double low, double high) { return low + (high - low) * uniform(rng); };
    const int cases = randomCases(300);
    int shadowed = 0;
    int touching = 0;
    for (int k = 0; k < cases; ++k) {
        SCOPED_TRACE(k);
        const vec3 point = {in(-1, 1), in(-1, 1), in(-1, 1)};
        const vec3 normal = k % 3 == 0 ? vec3{0, 1, 0} : unitOf({in(-1, 1), in(0.2, 1), in(-1, 1)});
        const vec3 e1 = unitOf(cross(std::fabs(normal.x) < 0.9 ? vec3{1, 0, 0} : vec3{0, 0, 1}, normal));
        const vec3 e2 = cross(normal, e1);
        const auto at = [&](double a, double b, double h) { return point + a * e1 + b * e2 + h * normal; };

        std::vector<coverage::worldTriangle> lights;
        const int lightCount = 1 + static_cast<int>(in(0, 2));
        for (int l = 0; l < lightCount; ++l) {
            coverage::worldTriangle t;
            t.twoSided = in(0, 1) < 0.3;
            const double low = in(0, 1) < 0.3 ? -0.5 : 0.05; // some reach below the tangent plane
            for (vec3& p : t.p) {
                p = at(in(-3, 3), in(-3, 3), in(low, 3));
            }
            lights.push_back(t);
        }
        // Occluders: corners on the surface, above it or a little below, or an earlier corner again; each
        // pulled towards the point until it lies on the point's side of every light's plane.
        const auto pulled = [&](vec3 p) {
            for (const coverage::worldTriangle& light : lights) {
                const plane lp = planeFromPoints(light.p[0], light.p[1], light.p[2]);
                const double atPoint = lp.valueAt(point);
                const double atCorner = lp.valueAt(p);
                if (atPoint != 0 && atCorner / atPoint < 0.05) {
                    p = point + (0.95 * atPoint / (atPoint - atCorner)) * (p - point);
                }
            }
            return p;
        };
        std::vector<coverage::worldTriangle> occluders;
        std::vector<vec3> corners;
        const int occluderCount = static_cast<int>(in(0, 5));
        for (int o = 0; o < occluderCount; ++o) {
            coverage::worldTriangle t;
            t.twoSided = in(0, 1) < 0.5;
            for (vec3& p : t.p) {
                const double pick = in(0, 1);
                if (pick < 0.2 && !corners.empty()) {
                    p = corners[static_cast<size_t>(in(0, static_cast<double>(corners.size())))];
                } else if (pick < 0.45) {
                    p = pulled(at(in(-2, 2), in(-2, 2), 0));
                } else {
                    p = pulled(at(in(-2, 2), in(-2, 2), in(-0.3, 2)));
                }
                corners.push_back(p);
            }
            occluders.push_back(t);
        }
        // Perhaps a closed convex solid: a tetrahedron on the surface or a stretched geodesic sphere above
        // it, shrunk towards the point as a whole until it lies on the point's side of every light's plane.
        const double solid = in(0, 1);
        if (solid < 0.4) {
            convexSolids::mesh faces;
            if (solid < 0.2) {
                const vec3 base[3] = {at(in(-2, 2), in(-2, 2), 0), at(in(-2, 2), in(-2, 2), 0),
                                      at(in(-2, 2), in(-2, 2), 0)};
                const vec3 top = at(in(-2, 2), in(-2, 2), in(0.2, 2));
                faces = {{base[0], base[2], base[1]},
                         {base[0], base[1], top},
                         {base[1], base[2], top},
                         {base[2], base[0], top}};
                if (dot(cross(base[1] - base[0], base[2] - base[0]), normal) < 0) {
                    for (auto& f : faces) {
                        std::swap(f[1], f[2]);
                    }
                }
            } else {
                const std::array<vec3, 3> rows = convexSolids::rotationRows(0.6, 0.0, 0.8, 0.0);
                faces = convexSolids::placed(convexSolids::geodesicSphere({0, 0, 0}, 1, 2),
                                             {in(0.1, 0.8), in(0.1, 0.8), in(0.1, 0.8)}, rows,
                                             at(in(-2, 2), in(-2, 2), in(0.3, 2)));
            }
            double shrink = 1;
            for (const coverage::worldTriangle& light : lights) {
                const plane lp = planeFromPoints(light.p[0], light.p[1], light.p[2]);
                const double atPoint = lp.valueAt(point);
                for (const auto& f : faces) {
                    for (const vec3& p : f) {
                        const double atCorner = lp.valueAt(p);
                        if (atPoint != 0 && atCorner / atPoint < 0.05) {
                            shrink = std::min(shrink, 0.95 * atPoint / (atPoint - atCorner));
                        }
                    }
                }
            }
            for (const auto& f : faces) {
                coverage::worldTriangle t;
                for (int c = 0; c < 3; ++c) {
                    t.p[c] = point + shrink * (f[static_cast<size_t>(c)] - point);
                }
                occluders.push_back(t);
            }
        }

        bodyList list;
        const fcolor colours[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
        for (size_t l = 0; l < lights.size(); ++l) {
            const coverage::worldTriangle& t = lights[l];
            list.appendLight(std::make_unique<polygon>(
                t.twoSided, std::make_shared<flatColorShader>(colours[l]), t.p[0], t.p[1], t.p[2]));
        }
        for (const coverage::worldTriangle& t : occluders) {
            list.appendBody(std::make_unique<polygon>(t.twoSided, kWhite, t.p[0], t.p[1], t.p[2]));
            for (const vec3& p : t.p) {
                touching += std::fabs(dot(p - point, normal)) < 1e-9 ? 1 : 0;
            }
        }
        list.computeTotals();
        ASSERT_TRUE(formFactorsOf(list, point, normal));
        const double* engine = query.lightFactors.items.get();
        for (size_t l = 0; l < lights.size(); ++l) {
            const double open = lightOracle::visibleFormFactor(point, normal, lights[l], {}, kHemisphereCut);
            const double exact =
                lightOracle::visibleFormFactor(point, normal, lights[l], occluders, kHemisphereCut);
            EXPECT_NEAR(engine[l], exact, kOracleTolerance) << "light " << l << ", unoccluded " << open;
            shadowed += exact < open - 1e-3 ? 1 : 0;
        }
    }
    EXPECT_GE(shadowed, cases / 5); // the cases are not all in the open
    EXPECT_GE(touching, cases / 5); // and occluders touch the surface
}

} // namespace
