/*
 * Checks planes, planar bodies and polygons, the list that owns them, and the growable array
 * underneath. Small hand-made cases are compared exactly, while randomly turned and shifted
 * triangles are compared within a tolerance that grows with their size and distance. The list
 * tests follow ownership from appending to destruction, using a shader and a body that count their
 * own ends. Growth, totals and draw counts are checked at the appends where they change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/geometry.h"
#include "bodies/growable.h"
#include "bodies/shader.h"
#include "tests/support/print_geometry.h"
#include "tests/support/random_cases.h"

namespace {

constexpr int kRandomCases = randomCases(5000);

// A few roundings in double precision of quantities of size about 1 (relative to the largest term).
constexpr double kDoubleAgreement = 1e-12;

// A shader that counts its own destruction in a counter owned by the test.
class countingShader final : public shader {
  public:
    explicit countingShader(int& destroyedCounter) : destroyed(destroyedCounter) {}
    ~countingShader() override { ++destroyed; }
    // Needed to make the class concrete; the tests here look at the shader's lifetime and do not
    // call it.
    fcolor shade(const body&, viewer::view&, const hull&) const override { return {1, 1, 1, 1}; }

  private:
    // Held by reference, so the counter has to outlive whatever owns the shader. The tests declare
    // their counters before the lists and bodies.
    int& destroyed;
};

// A planar body that counts its own destruction.
class countingPlanar final : public planar {
  public:
    // The corners are fixed because the tests that use this class care about its lifetime and its
    // shader. As a bare planar it has a plane but stores no points or triangles.
    explicit countingPlanar(int& destroyedCounter, std::shared_ptr<shader> bodyShader = nullptr)
        : planar(false, std::move(bodyShader), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), destroyed(destroyedCounter) {
    }
    ~countingPlanar() override { ++destroyed; }

  private:
    int& destroyed;
};

// Adds three points and one triangle to the totals, and its normal is +z. The corners are written
// as vec3{...} because make_unique cannot deduce a type from a bare braced list.
std::unique_ptr<body> unitTriangle(std::shared_ptr<shader> s = nullptr) {
    return std::make_unique<polygon>(false, std::move(s), vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 1, 0});
}

double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

// A proper rotation (determinant +1) from a random unit quaternion.
struct rotation {
    // column[i] is where the i-th coordinate axis ends up, so column[2] is the turned z axis. The
    // tests use it as the expected normal of a triangle that lay in z = 0.
    vec3 column[3];
    vec3 apply(const vec3& v) const { return v.x * column[0] + v.y * column[1] + v.z * column[2]; }
};

// Four independent normal values have no preferred direction in four dimensions, so dividing them
// by their length gives a quaternion spread evenly over the rotations. Uniform values from a box
// would favour its corners.
rotation randomRotation(std::mt19937& random) {
    std::normal_distribution<double> normal;
    double w = normal(random);
    double x = normal(random);
    double y = normal(random);
    double z = normal(random);
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n;
    x /= n;
    y /= n;
    z /= n;
    // The inner lists are columns, not rows. With w = z = sqrt(1/2) and x = y = 0 the first
    // becomes (0, 1, 0) and the second (-1, 0, 0): a quarter turn that takes x to y.
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
             {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
             {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}}};
}

} // namespace

TEST(planeFromPoints, NormalFacesTheSideWhereTheCornersRunCounterClockwise) {
    struct planeCase {
        std::string name;
        vec3 p0, p1, p2;
        plane expected;
    };
    // (a, b, c) is the cross product of p1 - p0 and p2 - p0, left unscaled, and d is minus its dot
    // product with p0. For the triangle in x = 2, (0, 3, 0) x (0, 0, 1) = (3, 0, 0) and d = -3 * 2
    // = -6. The corners are small whole numbers, so nothing is rounded and exact comparison is
    // right.
    const planeCase cases[] = {
        {"unit triangle in z = 0", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},
        {"the same corners reversed", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1, 0}},
        {"unit triangle in z = 1", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1, -1}},
        {"the same started at another corner", {1, 0, 1}, {0, 1, 1}, {0, 0, 1}, {0, 0, 1, -1}},
        {"triangle in x = 2 seen from +x", {2, 0, 0}, {2, 3, 0}, {2, 0, 1}, {3, 0, 0, -6}},
        {"triangle in y = -1 seen from -y", {0, -1, 0}, {1, -1, 0}, {0, -1, 2}, {0, -2, 0, -2}},
        {"slanted triangle x + y + z = 1", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1, -1}},
    };
    for (const planeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const plane p = planeFromPoints(c.p0, c.p1, c.p2);
        EXPECT_EQ(p.a, c.expected.a);
        EXPECT_EQ(p.b, c.expected.b);
        EXPECT_EQ(p.c, c.expected.c);
        EXPECT_EQ(p.d, c.expected.d);
        EXPECT_EQ(p.valueAt(c.p0), 0);
        EXPECT_EQ(p.valueAt(c.p1), 0);
        EXPECT_EQ(p.valueAt(c.p2), 0);
    }
}

TEST(planeFromPoints, TurnedTrianglesKeepTheirFrontAndDoubledArea) {
    // A counter-clockwise triangle in z = 0 has the normal (0, 0, 2 * area); turned and moved rigidly, its
    // plane's (a, b, c) must turn with it and its front stay on the same side.
    std::mt19937 random(1001);
    std::uniform_real_distribution<double> coordinate(-2, 2);
    for (int i = 0; i < kRandomCases; ++i) {
        vec3 q[3];
        for (vec3& p : q) {
            p = {coordinate(random), coordinate(random), 0};
        }
        // Signed: negative when the corners run clockwise seen from +z. Such triangles are kept,
        // so both orientations are tested, and the expected normal below then points against
        // column[2].
        const double doubledArea =
            (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (q[1].y - q[0].y);
        if (std::fabs(doubledArea) < 0.1) {
            continue; // nearly collinear: the plane is poorly defined
        }
        const rotation turn = randomRotation(random);
        const vec3 shift = {coordinate(random), coordinate(random), coordinate(random)};
        const vec3 p0 = turn.apply(q[0]) + shift;
        const vec3 p1 = turn.apply(q[1]) + shift;
        const vec3 p2 = turn.apply(q[2]) + shift;
        const plane p = planeFromPoints(p0, p1, p2);
        const vec3 expectedNormal = doubledArea * turn.column[2];
        // The normal is as long as the doubled area, and d also grows with the shift, so the
        // allowed error follows both. A fixed bound would be too strict for large, distant
        // triangles or too loose for small ones.
        const double scale = std::fabs(doubledArea) * (1 + length(shift));
        ASSERT_NEAR(p.a, expectedNormal.x, kDoubleAgreement * scale) << "case " << i;
        ASSERT_NEAR(p.b, expectedNormal.y, kDoubleAgreement * scale) << "case " << i;
        ASSERT_NEAR(p.c, expectedNormal.z, kDoubleAgreement * scale) << "case " << i;
        // Before the shift the plane passes through the origin; afterwards it passes through
        // shift, which makes d minus the dot product of the normal and shift.
        ASSERT_NEAR(p.d, -dot(expectedNormal, shift), kDoubleAgreement * scale) << "case " << i;
        // The eye above a counter-clockwise triangle is on the positive side.
        const vec3 above = shift + std::copysign(1.0, doubledArea) * turn.column[2];
        // The exact value is the size of the doubled area. Smaller ones than 0.1 were skipped
        // above, so rounding cannot turn the sign.
        ASSERT_GT(p.valueAt(above), 0) << "case " << i;
    }
}

// The line runs both ways from its origin. From z = 5 with direction -2 the plane is met at
// parameter 2.5, and with direction +2 at -2.5, behind the origin; both give the same point.
TEST(plane, IntersectLineMeetsThePlaneFromEitherSide) {
    const plane p = planeFromPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(p.intersectLine({0.25, 0.25, 5}, {0, 0, -2}), (vec3{0.25, 0.25, 0}));
    EXPECT_EQ(p.intersectLine({0.25, 0.25, 5}, {0, 0, 2}), (vec3{0.25, 0.25, 0}));
    EXPECT_EQ(p.intersectLine({0.25, 0.25, -3}, {0, 0, 4}), (vec3{0.25, 0.25, 0}));
    const plane slanted = planeFromPoints({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    const vec3 hit = slanted.intersectLine({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(hit, (vec3{1.0 / 3, 1.0 / 3, 1.0 / 3}));
}

TEST(planar, StoresItsPlaneAndUnitNormalButNoPoints) {
    int destroyed = 0;
    auto s = std::make_shared<countingShader>(destroyed);
    // The edges (2, 0, 0) and (0, 3, 0) give the plane (0, 0, 6, 0). The plane keeps that length
    // of 6, while the normal is scaled to 1.
    const planar b(true, s, {0, 0, 0}, {2, 0, 0}, {0, 3, 0});
    EXPECT_TRUE(b.twoSided);
    EXPECT_EQ(b.surfaceShader, s);
    EXPECT_EQ(b.plane, (plane{0, 0, 6, 0}));
    EXPECT_EQ(b.normal, (vec3{0, 0, 1}));
    EXPECT_EQ(b.points.count, 0);
    EXPECT_EQ(b.triangles.count, 0);
    int points = 0;
    int triangles = 0;
    b.countPrimitives(points, triangles);
    EXPECT_EQ(points, 0);
    EXPECT_EQ(triangles, 0);
}

TEST(polygon, HoldsItsThreePointsAndOneTriangleInExactCapacity) {
    const vec3 p0 = {1, 2, 3};
    const vec3 p1 = {4, -1, 0};
    const vec3 p2 = {-2, 0.5, 7};
    const polygon b(false, nullptr, p0, p1, p2);
    EXPECT_FALSE(b.twoSided);
    EXPECT_EQ(b.surfaceShader, nullptr);
    ASSERT_EQ(b.points.count, 3);
    // The arrays are allocated for exactly three points and one triangle, with no spare room as an
    // append to an empty array would leave.
    EXPECT_EQ(b.points.capacity, 3);
    EXPECT_EQ(b.points[0], p0);
    EXPECT_EQ(b.points[1], p1);
    EXPECT_EQ(b.points[2], p2);
    ASSERT_EQ(b.triangles.count, 1);
    EXPECT_EQ(b.triangles.capacity, 1);
    EXPECT_EQ(b.triangles[0].i0, 0);
    EXPECT_EQ(b.triangles[0].i1, 1);
    EXPECT_EQ(b.triangles[0].i2, 2);
    EXPECT_EQ(b.plane, planeFromPoints(p0, p1, p2));
    EXPECT_NEAR(length(b.normal), 1, kDoubleAgreement);
}

TEST(polygon, NormalFollowsTheCornerOrder) {
    const polygon front(false, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(front.plane, (plane{0, 0, 1, 0}));
    EXPECT_EQ(front.normal, (vec3{0, 0, 1}));
    const polygon back(false, nullptr, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(back.plane, (plane{0, 0, -1, 0}));
    EXPECT_EQ(back.normal, (vec3{0, 0, -1}));
    const polygon slanted(false, nullptr, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    const double third = 1 / std::sqrt(3.0);
    // The unscaled normal is (1, 1, 1). For components of 1, dividing by the length and
    // multiplying by its reciprocal round alike, so exact comparison holds.
    EXPECT_EQ(slanted.normal, (vec3{third, third, third}));
}

TEST(polygon, IntersectFindsTheMeetingPointInEitherDirection) {
    const polygon b(false, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    struct rayCase {
        std::string name;
        ray r;
        vec3 point;
    };
    // A polygon meets the whole plane in both directions of the ray: the cases behind the origin
    // and outside the corners still return true, so a caller has to test distance and coverage
    // itself. The slanted ray falls 2 at a rate of 1, so its parameter is 2 and the point is (2 *
    // 0.25, 2 * 0.125, 0). The values are binary fractions and stay exact.
    const rayCase cases[] = {
        {"from above, downwards", {{0.25, 0.25, 5}, {0, 0, -2}}, {0.25, 0.25, 0}},
        {"from above, upwards (meeting point behind the origin)",
         {{0.25, 0.25, 5}, {0, 0, 2}},
         {0.25, 0.25, 0}},
        {"from below, upwards", {{0.5, 0.125, -1}, {0, 0, 0.5}}, {0.5, 0.125, 0}},
        {"slanted ray", {{0, 0, 2}, {0.25, 0.125, -1}}, {0.5, 0.25, 0}},
        {"outside the triangle's corners", {{3, -4, 1}, {0, 0, -1}}, {3, -4, 0}},
    };
    for (const rayCase& c : cases) {
        SCOPED_TRACE(c.name);
        surfaceHit hit;
        EXPECT_TRUE(b.intersect(c.r, hit));
        EXPECT_EQ(hit.point, c.point);
        // Never reversed towards the ray.
        EXPECT_EQ(hit.normal, (vec3{0, 0, 1}));
    }
}

TEST(polygon, IntersectReturnsTheStoredNormalOnTurnedPolygons) {
    // The fixed seed repeats the same sequence with the same standard library, so the case number
    // in a failure finds the case again.
    std::mt19937 random(2002);
    std::uniform_real_distribution<double> coordinate(-3, 3);
    std::uniform_real_distribution<double> weight(0, 1);
    for (int i = 0; i < kRandomCases; ++i) {
        const rotation turn = randomRotation(random);
        const vec3 shift = {coordinate(random), coordinate(random), coordinate(random)};
        const vec3 p0 = turn.apply({0, 0, 0}) + shift;
        const vec3 p1 = turn.apply({2, 0, 0}) + shift;
        const vec3 p2 = turn.apply({0, 2, 0}) + shift;
        const polygon b(false, nullptr, p0, p1, p2);
        // A point of the triangle, and a ray towards it from a point well off the plane.
        const double u = weight(random);
        // Scaling by 1 - u keeps u + v at 1 or below, which is what puts the point inside the
        // triangle. With u = 0.75, v is at most 0.25.
        const double v = weight(random) * (1 - u);
        const vec3 inside = p0 + u * (p1 - p0) + v * (p2 - p0);
        // Even cases start above the front and odd ones below it, between 0.5 and 1.5 away, so the
        // ray is well clear of lying in the plane.
        const double height = (i % 2 == 0 ? 1 : -1) * (0.5 + weight(random));
        // The step of 0.3 along the turned x axis tilts the ray, so that it does not simply run
        // along the normal.
        const vec3 origin = inside + height * turn.column[2] + 0.3 * turn.column[0];
        // Gives the direction a length unrelated to the distance. The point is then met at
        // parameter 1 / stretch, between 0.4 and 2, and code that took the direction for a unit
        // vector or the parameter for 1 would fail.
        const double stretch = 0.5 + 2 * weight(random);
        const ray r = {origin, stretch * (inside - origin)};
        surfaceHit hit;
        ASSERT_TRUE(b.intersect(r, hit));
        const double scale = 1 + length(shift);
        ASSERT_NEAR(hit.point.x, inside.x, kDoubleAgreement * scale) << "case " << i;
        ASSERT_NEAR(hit.point.y, inside.y, kDoubleAgreement * scale) << "case " << i;
        ASSERT_NEAR(hit.point.z, inside.z, kDoubleAgreement * scale) << "case " << i;
        // Compared exactly because the stored normal must come back unchanged, even in the odd
        // cases where the ray arrives from behind.
        ASSERT_EQ(hit.normal, b.normal) << "case " << i;
        ASSERT_NEAR(dot(b.normal, turn.column[2]), 1, kDoubleAgreement) << "case " << i;
    }
}

TEST(polygon, CountPrimitivesAddsToTheCounters) {
    const polygon b(false, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    int points = 0;
    int triangles = 0;
    b.countPrimitives(points, triangles);
    b.countPrimitives(points, triangles);
    EXPECT_EQ(points, 6);
    EXPECT_EQ(triangles, 2);
    // Starting away from zero shows that the counters are added to, not overwritten: 10 + 3 = 13
    // and -4 + 1 = -3.
    points = 10;
    triangles = -4;
    b.countPrimitives(points, triangles);
    EXPECT_EQ(points, 13);
    EXPECT_EQ(triangles, -3);
}

TEST(bodyList, StartsEmpty) {
    const bodyList list;
    EXPECT_EQ(list.bodies.count, 0);
    EXPECT_EQ(list.bodies.capacity, 0);
    // An empty list owns no storage; the first append allocates it.
    EXPECT_EQ(list.bodies.items.get(), nullptr);
    EXPECT_EQ(list.totalPoints, 0);
    EXPECT_EQ(list.totalTriangles, 0);
    EXPECT_EQ(list.lightCount, 0);
    EXPECT_EQ(list.drawCount, 0);
}

TEST(bodyList, AppendsLightsThenBodiesInOrder) {
    bodyList list;
    std::vector<const body*> appended;
    for (int i = 0; i < 2; ++i) {
        auto b = unitTriangle();
        // The address is noted before ownership moves into the list. The body itself stays where
        // it is, so the address can still be compared afterwards.
        appended.push_back(b.get());
        list.appendLight(std::move(b));
        if (i == 0) {
            EXPECT_EQ(list.bodies.capacity, 16);
        }
    }
    for (int i = 0; i < 9; ++i) {
        auto b = unitTriangle();
        appended.push_back(b.get());
        list.appendBody(std::move(b));
    }
    EXPECT_EQ(list.bodies.count, 11);
    EXPECT_EQ(list.bodies.capacity, 16);
    EXPECT_EQ(list.lightCount, 2);
    // Lights are drawn as well: 2 lights and 9 bodies make 11, and lightCount marks where the
    // ordinary bodies begin.
    EXPECT_EQ(list.drawCount, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(list.bodies[i], appended[i]) << "position " << i;
    }
    // Appending does not count primitives.
    EXPECT_EQ(list.totalPoints, 0);
    EXPECT_EQ(list.totalTriangles, 0);
}

TEST(bodyList, GrowsByTwiceTheCountPlusSixteen) {
    bodyList list;
    // A full array of n elements grows to 2n + 16: 0 to 16, 16 to 48, 48 to 112. Growth comes with
    // the append that finds no room, hence the checks after appends 1, 17 and 49. The 113th then
    // takes 112 to 240.
    const int expectedCapacity[] = {16, 48, 112};
    int next = 0;
    for (int i = 1; i <= 113; ++i) {
        list.appendBody(unitTriangle());
        if (i == 1 || i == 17 || i == 49) {
            EXPECT_EQ(list.bodies.capacity, expectedCapacity[next++]) << "after " << i << " appends";
        }
    }
    EXPECT_EQ(list.bodies.capacity, 2 * 112 + 16);
    EXPECT_EQ(list.drawCount, 113);
    EXPECT_EQ(list.lightCount, 0);
}

TEST(bodyList, ComputeTotalsCountsEveryBodyAfresh) {
    bodyList list;
    for (int i = 0; i < 2; ++i) {
        list.appendLight(unitTriangle());
    }
    for (int i = 0; i < 9; ++i) {
        list.appendBody(unitTriangle());
    }
    // Wrong totals are planted to show that computeTotals starts from zero. Eleven unit triangles
    // give 11 * 3 = 33 points and 11 triangles, and a second call must not double them.
    list.totalPoints = 1000;
    list.totalTriangles = -7;
    list.computeTotals();
    EXPECT_EQ(list.totalPoints, 33);
    EXPECT_EQ(list.totalTriangles, 11);
    list.computeTotals();
    EXPECT_EQ(list.totalPoints, 33);
    EXPECT_EQ(list.totalTriangles, 11);
    // Bodies past drawCount count as well, and a planar body without points adds nothing.
    int destroyed = 0;
    list.appendBody(std::make_unique<countingPlanar>(destroyed));
    list.drawCount = 3;
    list.computeTotals();
    EXPECT_EQ(list.totalPoints, 33);
    EXPECT_EQ(list.totalTriangles, 11);
    // Twelve triangles and one body without points now give 36 and 12, although drawCount is set
    // to 1 before counting.
    list.appendBody(unitTriangle());
    list.drawCount = 1;
    list.computeTotals();
    EXPECT_EQ(list.totalPoints, 36);
    EXPECT_EQ(list.totalTriangles, 12);
}

TEST(bodyList, DestroysItsBodiesAndEachSharedShaderOnce) {
    // The counters stand outside the block that holds the list, so they can be read after its
    // destruction.
    int bodiesDestroyed = 0;
    int sharedDestroyed = 0;
    int ownDestroyed = 0;
    {
        bodyList list;
        {
            // Four bodies share one shader, one has its own, one has none.
            auto shared = std::make_shared<countingShader>(sharedDestroyed);
            auto own = std::make_shared<countingShader>(ownDestroyed);
            list.appendLight(std::make_unique<countingPlanar>(bodiesDestroyed, own));
            for (int i = 0; i < 4; ++i) {
                list.appendBody(std::make_unique<countingPlanar>(bodiesDestroyed, shared));
            }
            list.appendBody(std::make_unique<countingPlanar>(bodiesDestroyed));
            // Four bodies and the local handle make five owners. The local handles go at the end
            // of this block, so the zero counts that follow show that the bodies alone keep the
            // shaders alive.
            EXPECT_EQ(shared.use_count(), 5);
        }
        // Position 0 holds the light with its own shader, so positions 1 to 4 are the four that
        // share one.
        EXPECT_EQ(list.bodies[1]->surfaceShader, list.bodies[4]->surfaceShader);
        EXPECT_EQ(bodiesDestroyed, 0);
        EXPECT_EQ(sharedDestroyed, 0);
        EXPECT_EQ(ownDestroyed, 0);
    }
    EXPECT_EQ(bodiesDestroyed, 6);
    EXPECT_EQ(sharedDestroyed, 1);
    EXPECT_EQ(ownDestroyed, 1);
}

TEST(body, ASharedShaderLivesUntilItsLastBodyIsDestroyed) {
    int destroyed = 0;
    // The shader is made inside the call and no handle is kept, so the body is its sole owner
    // until the second body copies the pointer.
    auto first = std::make_unique<polygon>(false, std::make_shared<countingShader>(destroyed), vec3{0, 0, 0},
                                           vec3{1, 0, 0}, vec3{0, 1, 0});
    auto second =
        std::make_unique<polygon>(false, first->surfaceShader, vec3{0, 0, 1}, vec3{1, 0, 1}, vec3{0, 1, 1});
    first.reset();
    EXPECT_EQ(destroyed, 0);
    // The remaining body still reaches a live shader.
    ASSERT_NE(second->surfaceShader, nullptr);
    second.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(growable, AppendsGrowToTwiceTheCountPlusSixteen) {
    growable<int> a;
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
    std::vector<int> capacities;
    for (int i = 0; i < 250; ++i) {
        const int before = a.capacity;
        a.append(i * 7);
        if (a.capacity != before) {
            capacities.push_back(a.capacity);
        }
    }
    // 250 elements do not fit in 240, which forces the last step to 2 * 240 + 16 = 496. Reading
    // the values back then shows that they survived five reallocations in order.
    EXPECT_EQ(capacities, (std::vector<int>{16, 48, 112, 240, 496}));
    ASSERT_EQ(a.count, 250);
    for (int i = 0; i < 250; ++i) {
        ASSERT_EQ(a[i], i * 7) << "element " << i;
    }
}

TEST(growable, ClearKeepsTheCapacityAndTheStorage) {
    growable<int> a;
    for (int i = 0; i < 40; ++i) {
        a.append(i);
    }
    ASSERT_EQ(a.capacity, 48);
    const int* storage = a.items.get();
    a.clear();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 48);
    EXPECT_TRUE(a.empty());
    // 48 appends fill the kept storage exactly, and the one after them has to grow it. The negated
    // values tell new elements from leftovers of the first filling.
    for (int i = 0; i < 48; ++i) {
        a.append(-i);
    }
    // Refilling to the old capacity neither grows nor moves the storage.
    EXPECT_EQ(a.capacity, 48);
    EXPECT_EQ(a.items.get(), storage);
    EXPECT_EQ(a[47], -47);
    a.append(1);
    EXPECT_EQ(a.capacity, 2 * 48 + 16);
}

TEST(growable, AnExactCapacityGrowsByTheSameRuleWhenFull) {
    polygon b(false, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The polygon's arrays start full, so the first append grows them at once: 3 points to a
    // capacity of 22 and 1 triangle to 18.
    b.points.append({5, 5, 5});
    EXPECT_EQ(b.points.capacity, 2 * 3 + 16);
    ASSERT_EQ(b.points.count, 4);
    EXPECT_EQ(b.points[0], (vec3{0, 0, 0}));
    EXPECT_EQ(b.points[2], (vec3{0, 1, 0}));
    EXPECT_EQ(b.points[3], (vec3{5, 5, 5}));
    b.triangles.append({2, 1, 0});
    EXPECT_EQ(b.triangles.capacity, 2 * 1 + 16);
    EXPECT_EQ(b.triangles[1].i0, 2);
    int points = 0;
    int triangles = 0;
    // The counts follow the arrays as they are now, not the three points and one triangle the
    // polygon was built with.
    b.countPrimitives(points, triangles);
    EXPECT_EQ(points, 4);
    EXPECT_EQ(triangles, 2);
}
