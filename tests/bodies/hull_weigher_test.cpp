#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "bodies/hull_weigher.h"
#include "bodies/image_geometry.h"
#include "tests/oracles/form_factor.h"
#include "tests/support/random_cases.h"
#include "visibility/records.h"

namespace {

constexpr int kRandomCases = randomCases(5000);

// The reference form factors are given to seven decimals.
constexpr double kSevenDecimals = 5.0000001e-8;
// Edge terms of size at most about 1, each a few roundings from the truth, while every edge's line passes at
// least kLeastOriginDistance from the image origin (observed worst about 3e-14).
constexpr double kWeigherAgreement = 1e-12;
// A weight computed from well-conditioned edges, relative to its size.
constexpr double kRelativeRounding = 1e-14;
// Nearer lines lose digits in the foot of the perpendicular; they are the subject of their own test.
constexpr double kLeastOriginDistance = 0.01;

hull hullOf(std::initializer_list<point2> corners) {
    hull h;
    for (const point2& p : corners) {
        h.append(p);
    }
    return h;
}

hull hullOf(const std::vector<point2>& corners) {
    hull h;
    for (const point2& p : corners) {
        h.append(p);
    }
    return h;
}

hull reversed(const hull& h) {
    hull r;
    for (int i = h.count - 1; i >= 0; --i) {
        r.append(h.corners[i]);
    }
    return r;
}

double areaWeight(hull h) {
    // A weight left over from before must be overwritten.
    h.weight = 123.0;
    area_hullWeigher().weigh(h);
    return h.weight;
}

double formFactorWeight(hull h) {
    h.weight = 123.0;
    lambertian_hullWeigher().weigh(h);
    return h.weight;
}

// The rectangle [x0, x1] x [y0, y1], counter-clockwise from its lower-left corner.
hull rectangleHull(double x0, double y0, double x1, double y1) {
    return hullOf({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The signed doubled area by the shoelace formula, summed around the polygon rather than as a fan.
double shoelaceDoubledArea(const hull& h) {
    double sum = 0;
    for (int i = 0; i < h.count; ++i) {
        const point2& p = h.corners[i];
        const point2& q = h.corners[(i + 1) % h.count];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// The distance from the image origin to the line through p and q.
double originDistance(const point2& p, const point2& q) {
    return std::fabs(p.x * q.y - p.y * q.x) / std::hypot(p.x - q.x, p.y - q.y);
}

// A coordinate of magnitude between kLeastOriginDistance and limit, of either sign.
double awayFromZero(std::mt19937& random, double limit) {
    std::uniform_real_distribution<double> magnitude(kLeastOriginDistance, limit);
    const double m = magnitude(random);
    return random() % 2 == 0 ? m : -m;
}

// Sorted pairs of coordinates away from zero, the sides of a random rectangle.
void randomSides(std::mt19937& random, double limit, double& lo, double& hi) {
    lo = awayFromZero(random, limit);
    hi = awayFromZero(random, limit);
    if (hi < lo) {
        std::swap(lo, hi);
    }
}

// A convex counter-clockwise polygon, corners on a circle at increasing angles, whose edges and diagonals
// from corner 0 all lie on lines at least kLeastOriginDistance from the image origin.
std::vector<point2> randomConvexCorners(std::mt19937& random) {
    std::uniform_int_distribution<int> cornerCount(3, kMaxHullCorners);
    std::uniform_real_distribution<double> radius(0.05, 4);
    std::uniform_real_distribution<double> centre(-3, 3);
    std::uniform_real_distribution<double> angle(0, 2 * formFactor::kPi);
    for (;;) {
        const int n = cornerCount(random);
        std::vector<double> angles(n);
        for (double& a : angles) {
            a = angle(random);
        }
        std::sort(angles.begin(), angles.end());
        const double r = radius(random);
        const double cx = centre(random);
        const double cy = centre(random);
        std::vector<point2> corners;
        for (double a : angles) {
            corners.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        bool clear = true;
        for (int k = 0; k < n; ++k) {
            clear = clear && originDistance(corners[k], corners[(k + 1) % n]) >= kLeastOriginDistance;
            clear = clear && (k < 2 || originDistance(corners[0], corners[k]) >= kLeastOriginDistance);
        }
        if (clear) {
            return corners;
        }
    }
}

const double kRectangleSizes[] = {0.01, 0.03, 0.1, 0.25, 0.5, 1, 2, 3.7, 10, 31, 100};

} // namespace

TEST(areaHullWeigher, WeighsKnownHulls) {
    struct weighCase {
        std::string name;
        hull piece;
        double weight;
    };
    const weighCase cases[] = {
        {"counter-clockwise unit right triangle", hullOf({{0, 0}, {1, 0}, {0, 1}}), 0.5},
        {"clockwise unit right triangle", hullOf({{0, 0}, {0, 1}, {1, 0}}), -0.5},
        {"square of side 2 about the origin", hullOf({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}), 4},
        {"square started at another corner", hullOf({{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}), 4},
        {"heptagon of a pixel cut by a triangle",
         hullOf({{0.25, 0}, {1, 0}, {1, 0.5}, {0.75, 1}, {0.25, 1}, {0, 0.75}, {0, 0.25}}), 0.875},
        {"no corners", hull{}, 0},
        {"one corner", hullOf({{3, 4}}), 0},
        {"two corners", hullOf({{3, 4}, {-1, 2}}), 0},
        {"three equal corners", hullOf({{3, 4}, {3, 4}, {3, 4}}), 0},
        {"collinear corners", hullOf({{0, 0}, {1, 1}, {3, 3}}), 0},
    };
    for (const weighCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(areaWeight(c.piece), c.weight);
    }
}

TEST(areaHullWeigher, MatchesTheShoelaceFormulaOnRandomIntegerPolygons) {
    // Integer corners keep every product and sum exact, so the fan and the shoelace agree to the bit.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> coordinate(-1000, 1000);
    std::uniform_int_distribution<int> cornerCount(3, kMaxHullCorners);
    for (int i = 0; i < kRandomCases; ++i) {
        std::vector<point2> corners(cornerCount(random));
        for (point2& p : corners) {
            p = {double(coordinate(random)), double(coordinate(random))};
        }
        const hull h = hullOf(corners);
        ASSERT_EQ(areaWeight(h), 0.5 * shoelaceDoubledArea(h)) << "case " << i;
        ASSERT_EQ(areaWeight(reversed(h)), -areaWeight(h)) << "case " << i;
    }
}

TEST(lambertianHullWeigher, WeighsKnownHulls) {
    struct weighCase {
        std::string name;
        hull piece;
        double weight;
    };
    const weighCase cases[] = {
        {"square of side 2 about the origin", hullOf({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}), 0.5541264},
        {"right triangle with a corner at the origin", hullOf({{0, 0}, {1, 0}, {0, 1}}), 0.0962250},
        {"square with corners at 100", hullOf({{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}),
         0.9999182},
        {"small square of side 0.2", hullOf({{-0.1, -0.1}, {0.1, -0.1}, {0.1, 0.1}, {-0.1, 0.1}}), 0.0125650},
    };
    for (const weighCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(formFactorWeight(c.piece), c.weight, kSevenDecimals);
    }
}

TEST(lambertianHullWeigher, SmallSquaresWeighTheirAreaOverPi) {
    // Over a small patch on the normal the cosine-weighted solid angle is the area over pi, less a relative
    // correction of order the patch's squared size. The feet of the perpendiculars to axis-aligned edges
    // centred on the origin are exact, so even tiny squares keep their full relative accuracy.
    for (double side : {0.2, 0.02, 2e-3, 2e-4, 2e-6, 2e-9}) {
        SCOPED_TRACE(side);
        const double h = 0.5 * side;
        const double ratio = formFactorWeight(rectangleHull(-h, -h, h, h)) / (side * side / formFactor::kPi);
        EXPECT_LE(ratio, 1 + kRelativeRounding);
        EXPECT_GE(ratio, 1 - side * side - kRelativeRounding);
    }
}

TEST(lambertianHullWeigher, GrowingSquaresApproachOneFromBelow) {
    double previous = 0;
    for (double h : {1.0, 10.0, 100.0, 1e3, 1e4, 1e6}) {
        SCOPED_TRACE(h);
        const double weight = formFactorWeight(rectangleHull(-h, -h, h, h));
        EXPECT_GT(weight, previous);
        EXPECT_LE(weight, 1);
        EXPECT_NEAR(weight, 4 * formFactor::cornerRectangle(h, h), kWeigherAgreement);
        previous = weight;
    }
}

TEST(lambertianHullWeigher, MatchesTheClosedFormForCornerRectangles) {
    for (double a : kRectangleSizes) {
        for (double b : kRectangleSizes) {
            SCOPED_TRACE("A = " + std::to_string(a) + ", B = " + std::to_string(b));
            const double expected = formFactor::cornerRectangle(a, b);
            EXPECT_NEAR(formFactorWeight(rectangleHull(0, 0, a, b)), expected, kWeigherAgreement);
            // The same rectangle reflected into the other three quadrants, each counter-clockwise.
            EXPECT_NEAR(formFactorWeight(rectangleHull(-a, 0, 0, b)), expected, kWeigherAgreement);
            EXPECT_NEAR(formFactorWeight(rectangleHull(-a, -b, 0, 0)), expected, kWeigherAgreement);
            EXPECT_NEAR(formFactorWeight(rectangleHull(0, -b, a, 0)), expected, kWeigherAgreement);
            // Four of them around the origin.
            EXPECT_NEAR(formFactorWeight(rectangleHull(-a, -b, a, b)), 4 * expected, kWeigherAgreement);
        }
    }
}

TEST(lambertianHullWeigher, MatchesTheClosedFormForRandomRectanglesAnywhere) {
    std::mt19937 random(77003);
    for (int i = 0; i < kRandomCases; ++i) {
        double x0, x1, y0, y1;
        randomSides(random, 10, x0, x1);
        randomSides(random, 10, y0, y1);
        ASSERT_NEAR(formFactorWeight(rectangleHull(x0, y0, x1, y1)), formFactor::rectangle(x0, y0, x1, y1),
                    kWeigherAgreement)
            << "rectangle [" << x0 << ", " << x1 << "] x [" << y0 << ", " << y1 << "]";
    }
}

TEST(lambertianHullWeigher, TurningARectangleAboutTheNormalKeepsItsWeight) {
    // The form factor is symmetric about the normal, so turned edges must weigh as the axis-aligned ones.
    std::mt19937 random(4242);
    std::uniform_real_distribution<double> angle(-formFactor::kPi, formFactor::kPi);
    for (int i = 0; i < kRandomCases; ++i) {
        double x0, x1, y0, y1;
        randomSides(random, 5, x0, x1);
        randomSides(random, 5, y0, y1);
        const double c = std::cos(angle(random));
        const double s = std::sqrt(1 - c * c) * (i % 2 == 0 ? 1 : -1);
        const auto turn = [c, s](double x, double y) { return point2{c * x - s * y, s * x + c * y}; };
        const hull turned = hullOf({turn(x0, y0), turn(x1, y0), turn(x1, y1), turn(x0, y1)});
        ASSERT_NEAR(formFactorWeight(turned), formFactor::rectangle(x0, y0, x1, y1), kWeigherAgreement)
            << "case " << i;
    }
}

TEST(lambertianHullWeigher, ClockwiseHullsWeighTheNegation) {
    std::mt19937 random(99);
    for (int i = 0; i < kRandomCases; ++i) {
        const std::vector<point2> corners = randomConvexCorners(random);
        const hull h = hullOf(corners);
        const double weight = formFactorWeight(h);
        ASSERT_GT(weight, 0) << "case " << i;
        ASSERT_LT(weight, 1) << "case " << i;
        ASSERT_NEAR(formFactorWeight(reversed(h)), -weight, kWeigherAgreement) << "case " << i;
    }
}

TEST(lambertianHullWeigher, SplittingAHullIntoAFanAddsUp) {
    // The weight is a sum over edges and every inner edge of a fan is walked once each way, so the triangles
    // of the fan from corner 0 weigh together what the whole hull weighs.
    std::mt19937 random(31337);
    for (int i = 0; i < kRandomCases; ++i) {
        const std::vector<point2> corners = randomConvexCorners(random);
        const int n = static_cast<int>(corners.size());
        double fan = 0;
        for (int k = 1; k + 1 < n; ++k) {
            fan += formFactorWeight(hullOf({corners[0], corners[k], corners[k + 1]}));
        }
        ASSERT_NEAR(fan, formFactorWeight(hullOf(corners)), kWeigherAgreement) << "case " << i;
    }
}

TEST(lambertianHullWeigher, DegenerateHullsWeighNothing) {
    struct weighCase {
        std::string name;
        hull piece;
    };
    // Exactly zero: every edge is skipped, either for zero length or for a line through the origin.
    const weighCase exact[] = {
        {"no corners", hull{}},
        {"one corner", hullOf({{0.3, -0.7}})},
        {"one corner at the origin", hullOf({{0, 0}})},
        {"three equal corners", hullOf({{2, 5}, {2, 5}, {2, 5}})},
        {"two corners on a line through the origin", hullOf({{1, 2}, {3, 6}})},
        {"collinear corners on a line through the origin", hullOf({{-1, -1}, {1, 1}, {3, 3}})},
    };
    for (const weighCase& c : exact) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formFactorWeight(c.piece), 0);
    }
    // Up to rounding: the two edge terms of a two-corner hull cancel.
    const weighCase rounded[] = {
        {"two corners", hullOf({{1, 0}, {0, 1}})},
        {"two far corners", hullOf({{-40, 3}, {17, 25}})},
        {"two corners close to the origin", hullOf({{1e-3, 2e-3}, {-3e-3, 1e-3}})},
    };
    for (const weighCase& c : rounded) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(formFactorWeight(c.piece), 0, kWeigherAgreement);
    }
}

TEST(lambertianHullWeigher, ARepeatedCornerChangesNothing) {
    // Its zero-length edge is skipped and the other edges are summed in the same order as without it.
    const hull rectangle = rectangleHull(-0.5, 0.25, 1.5, 2);
    const hull repeated = hullOf({{-0.5, 0.25}, {1.5, 0.25}, {1.5, 0.25}, {1.5, 2}, {-0.5, 2}});
    const hull repeatedFirst = hullOf({{-0.5, 0.25}, {1.5, 0.25}, {1.5, 2}, {-0.5, 2}, {-0.5, 0.25}});
    EXPECT_EQ(formFactorWeight(repeated), formFactorWeight(rectangle));
    EXPECT_EQ(formFactorWeight(repeatedFirst), formFactorWeight(rectangle));
    EXPECT_EQ(areaWeight(repeated), 3.5);
    EXPECT_EQ(areaWeight(repeatedFirst), 3.5);
}

TEST(lambertianHullWeigher, ACornerAtTheOriginStillWeighsCorrectly) {
    // Two of the triangle's edges lie on lines through the origin and contribute nothing; the third carries
    // the whole weight. With the rest of the unit corner square it makes up that square.
    const double triangle = formFactorWeight(hullOf({{0, 0}, {1, 0}, {0, 1}}));
    const double otherHalf = formFactorWeight(hullOf({{1, 0}, {1, 1}, {0, 1}}));
    EXPECT_NEAR(triangle + otherHalf, formFactor::cornerRectangle(1, 1), kWeigherAgreement);
    // The diagonal through the origin splits the square into two mirror halves about the line y = x.
    EXPECT_NEAR(formFactorWeight(hullOf({{0, 0}, {1, 1}, {0, 1}})), 0.5 * formFactor::cornerRectangle(1, 1),
                kWeigherAgreement);
    EXPECT_GT(triangle, 0);
}

// The weigher keeps its fixed edge-by-edge arithmetic, in which the angle an edge subtends comes from
// dot products with the foot of the perpendicular M. When the edge's line passes within h of the image
// origin, M's rounding along the edge (about 1e-16) is not small beside h^2, so about half the digits go:
// the error grows like sqrt(epsilon) at worst. This bounds that loss, so a worse regression shows.
TEST(lambertianHullWeigher, EdgesJustBesideTheOriginLoseAtMostHalfTheDigits) {
    constexpr double kHalfTheDigits = 2e-8; // sqrt(2^-52) = 1.5e-8, times corner size of order one
    for (double h = 1e-4; h > 1e-20; h /= 3) {
        SCOPED_TRACE(h);
        const double weight = formFactorWeight(rectangleHull(-0.7, h, 1.9, 1));
        EXPECT_NEAR(weight, formFactor::rectangle(-0.7, h, 1.9, 1), kHalfTheDigits);
    }
    // Away from that case the agreement is full: the minimal input of the loss, moved to 0.01.
    EXPECT_NEAR(formFactorWeight(rectangleHull(-0.7, 0.01, 1.9, 1)),
                formFactor::rectangle(-0.7, 0.01, 1.9, 1), kWeigherAgreement);
}
