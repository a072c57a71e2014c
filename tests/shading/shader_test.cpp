#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "shading/light_query.h"
#include "tests/oracles/coverage_oracle.h"
#include "tests/oracles/light_oracle.h"
#include "view/view.h"
#include "visibility/records.h"

namespace {

// Relative accuracy of the rounded figures of the worked examples (seven significant digits).
constexpr double kSevenDigits = 5e-7;

std::shared_ptr<shader> flat(float r, float g, float b, float a) {
    return std::make_shared<flatColorShader>(fcolor{r, g, b, a});
}

// A light triangle above the origin facing down, with colour (2, 1, 0.5, 1).
std::unique_ptr<body> lightAboveOrigin() {
    return std::make_unique<polygon>(false, flat(2, 1, 0.5, 1), vec3{1, 1, 1}, vec3{-1, 1, 1},
                                     vec3{0, 1, -1});
}

// A shader that counts its calls, to see whether a diffuse shader consults its base.
class countingShader final : public shader {
  public:
    fcolor shade(const body&, viewer::view&, const hull&) const override {
        ++calls;
        return {1, 1, 1, 1};
    }
    mutable int calls = 0;
};

void expectColourNear(const fcolor& c, double r, double g, double b, double a) {
    EXPECT_NEAR(c.r, r, kSevenDigits * std::max(1.0, r));
    EXPECT_NEAR(c.g, g, kSevenDigits * std::max(1.0, g));
    EXPECT_NEAR(c.b, b, kSevenDigits * std::max(1.0, b));
    EXPECT_NEAR(c.a, a, kSevenDigits * std::max(1.0, a));
}

} // namespace

TEST(flatColorShader, ReturnsItsColourWhateverItIsAsked) {
    const fcolor lamp = {27.4482899f, 24.7034607f, 21.9586315f, 27.4482899f};
    flatColorShader s(lamp);
    bodyList empty;
    const area_hullWeigher weigher;
    rayCamera camera;
    camera.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    viewer::view v(camera, {0, 0, -1}, empty, weigher, {1});
    polygon b(false, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    hull piece;
    EXPECT_EQ(s.shade(b, v, piece), lamp);
}

TEST(incomingLight, FormFactorTimesColourOfASingleLight) {
    bodyList list;
    list.appendLight(lightAboveOrigin());
    list.computeTotals();
    const fcolor light = incomingLight(list, {0, 0, 0}, {0, 1, 0}, 0);
    expectColourNear(light, 0.6853115, 0.3426558, 0.1713279, 1.3426558);
}

TEST(incomingLight, OccludersCutAwayWhatTheyHide) {
    struct occluderCase {
        const char* name;
        vec3 p0, p1, p2;
        double visibleFraction; // of the light's form factor, computed by hand below
    };
    // The light projects to the image triangle (1, 1), (-1, 1), (0, -1) at unit distance. An occluder
    // at height 0.5 facing down covers twice its own extent there.
    const occluderCase cases[] = {
        {"covers all", {3, 0.5, 3}, {-3, 0.5, 3}, {0, 0.5, -3}, 0},
        {"behind the light", {3, 2, 3}, {-3, 2, 3}, {0, 2, -3}, 1},
        {"below the tangent plane", {3, -0.5, 3}, {-3, -0.5, 3}, {0, -0.5, -3}, 1},
    };
    bodyList reference;
    reference.appendLight(lightAboveOrigin());
    reference.computeTotals();
    const fcolor whole = incomingLight(reference, {0, 0, 0}, {0, 1, 0}, 0);
    for (const occluderCase& c : cases) {
        SCOPED_TRACE(c.name);
        bodyList list;
        list.appendLight(lightAboveOrigin());
        list.appendBody(std::make_unique<polygon>(false, flat(1, 1, 1, 1), c.p0, c.p1, c.p2));
        list.computeTotals();
        const fcolor light = incomingLight(list, {0, 0, 0}, {0, 1, 0}, 0);
        EXPECT_NEAR(light.r, whole.r * c.visibleFraction, 1e-6);
        EXPECT_NEAR(light.a - 1, (whole.a - 1) * c.visibleFraction, 1e-6);
    }
}

TEST(incomingLight, PartialOcclusionLeavesTheFormFactorOfTheUnhiddenPart) {
    // An occluder at height 0.5 covering x > 0 hides the right half of the light's image triangle,
    // which is symmetric about x = 0; the left half has half the form factor.
    bodyList list;
    list.appendLight(lightAboveOrigin());
    list.appendBody(std::make_unique<polygon>(false, flat(1, 1, 1, 1), vec3{5, 0.5, 5}, vec3{0, 0.5, 5},
                                              vec3{0, 0.5, -5}));
    list.appendBody(std::make_unique<polygon>(false, flat(1, 1, 1, 1), vec3{5, 0.5, 5}, vec3{0, 0.5, -5},
                                              vec3{5, 0.5, -5}));
    list.computeTotals();
    const fcolor light = incomingLight(list, {0, 0, 0}, {0, 1, 0}, 0);
    expectColourNear(light, 0.6853115 / 2, 0.3426558 / 2, 0.1713279 / 2, 1 + 0.3426558 / 2);
}

TEST(incomingLight, LightsNeverHideEachOther) {
    bodyList list;
    list.appendLight(lightAboveOrigin());
    list.appendLight(
        std::make_unique<polygon>(false, flat(2, 1, 0.5, 1), vec3{2, 2, 2}, vec3{-2, 2, 2}, vec3{0, 2, -2}));
    list.computeTotals();
    const fcolor light = incomingLight(list, {0, 0, 0}, {0, 1, 0}, 0);
    // Both project to the same image triangle: each contributes in full.
    expectColourNear(light, 2 * 0.6853115, 2 * 0.3426558, 2 * 0.1713279, 1 + 2 * 0.3426558);
}

// Real meshes are rarely closed: a roof between a point and the light hides it seen from either side. In
// a light view that bounces, only the roof's front reflects (its flat colour by its form factor). Against
// the light oracle, which lets every occluder hide from both sides.
TEST(incomingLight, FacesHideFromBothSidesAndReflectOnlyFromTheFront) {
    struct roofCase {
        const char* name;
        double x0;       // the roof covers x0 <= x <= 50 at height 0.5
        bool facingDown; // its front towards the point below
        int depth;
    };
    const roofCase cases[] = {
        {"back of a roof", -50, false, 0},
        {"front of a roof", -50, true, 0},
        {"back of half a roof", 0, false, 0},
        {"back of half a roof, bouncing: hides and reflects nothing", 0, false, 1},
        {"front of half a roof, bouncing: hides and reflects", 0, true, 1},
    };
    const coverage::worldTriangle light = {{{1, 1, 1}, {-1, 1, 1}, {0, 1, -1}}, false};
    for (const roofCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<coverage::worldTriangle> roof = {
            {{{c.x0, 0.5, -50}, {50, 0.5, -50}, {50, 0.5, 50}}, false},
            {{{c.x0, 0.5, -50}, {50, 0.5, 50}, {c.x0, 0.5, 50}}, false}};
        if (!c.facingDown) {
            for (coverage::worldTriangle& t : roof) {
                std::swap(t.p[1], t.p[2]);
            }
        }
        bodyList list;
        list.appendLight(
            std::make_unique<polygon>(false, flat(2, 1, 0.5, 1), light.p[0], light.p[1], light.p[2]));
        for (const coverage::worldTriangle& t : roof) {
            list.appendBody(std::make_unique<polygon>(false, flat(1, 1, 1, 1), t.p[0], t.p[1], t.p[2]));
        }
        list.computeTotals();
        const vec3 origin = {0, 0, 0};
        const vec3 up = {0, 1, 0};
        double expected = 2 * lightOracle::visibleFormFactor(origin, up, light, roof, list.nearDistance);
        if (c.depth > 0) {
            for (const coverage::worldTriangle& t : roof) {
                expected += lightOracle::visibleFormFactor(origin, up, t, {}, list.nearDistance);
            }
        }
        EXPECT_NEAR(incomingLight(list, origin, up, c.depth).r, expected, kSevenDigits);
    }
}

// A body handed to the library may hold triples that name points it does not have: the list drops them
// once it is complete, so that nothing reads past the points (the near-slab test of light queries did).
TEST(incomingLight, TriplesNamingMissingPointsAreDropped) {
    for (const std::int32_t bad : {-1, 1 << 28, 3}) {
        SCOPED_TRACE(bad);
        bodyList list;
        auto light = std::make_unique<polygon>(false, flat(2, 1, 0.5, 1), vec3{-1, 2, -1}, vec3{1, 2, -1},
                                               vec3{0, 2, 1});
        light->triangles.append({0, 1, bad});
        list.appendLight(std::move(light));
        // A floor through the point, so that the light query looks for occluders near the point.
        list.appendBody(std::make_unique<polygon>(false, flat(1, 1, 1, 1), vec3{-5, 0, 5}, vec3{5, 0, 5},
                                                  vec3{0, 0, -5}));
        list.computeTotals();
        const polyBody* kept = list.bodies[0]->asPolyBody();
        ASSERT_EQ(kept->triangles.count, 1);
        EXPECT_EQ(kept->triangles[0].i2, 2);
        EXPECT_EQ(list.totalTriangles, 2);
        // Seen from the point, the light's triangle faces it: its light is its form factor times its colour.
        const coverage::worldTriangle shape = {{{-1, 2, -1}, {1, 2, -1}, {0, 2, 1}}, false};
        const double expected =
            2 * lightOracle::visibleFormFactor({0, 0, 0}, {0, 1, 0}, shape, {}, list.nearDistance);
        EXPECT_NEAR(incomingLight(list, {0, 0, 0}, {0, 1, 0}, 0).r, expected, kSevenDigits);
    }
}

TEST(incomingLight, ALightSeenFromBehindGivesNothing) {
    bodyList list;
    list.appendLight(
        std::make_unique<polygon>(false, flat(2, 1, 0.5, 1), vec3{1, 1, 1}, vec3{0, 1, -1}, vec3{-1, 1, 1}));
    list.computeTotals();
    EXPECT_EQ(incomingLight(list, {0, 0, 0}, {0, 1, 0}, 0), (fcolor{0, 0, 0, 1}));
    // Facing the wrong way round: a surface whose normal points down sees nothing of a light above it.
    bodyList other;
    other.appendLight(lightAboveOrigin());
    other.computeTotals();
    EXPECT_EQ(incomingLight(other, {0, 0, 0}, {0, -1, 0}, 0), (fcolor{0, 0, 0, 1}));
}

// A view looking down at the floor y = 0 from (0, 5, 0), with one pixel window around the image centre.
struct diffuseFixture : ::testing::Test {
    void SetUp() override {
        camera.lookAt({0, 5, 0}, {0, 4, 0}, {0, 0, -1});
        camera.setImage(10, 10, 90);
        list.appendLight(lightAboveOriginHigh());
        list.computeTotals();
    }
    static std::unique_ptr<body> lightAboveOriginHigh() {
        return std::make_unique<polygon>(false, std::make_shared<flatColorShader>(fcolor{2, 1, 0.5, 1}),
                                         vec3{1, 1, 1}, vec3{-1, 1, 1}, vec3{0, 1, -1});
    }
    hull centrePiece() const {
        hull piece;
        piece.append({4.5, 4.5});
        piece.append({5.5, 4.5});
        piece.append({5.5, 5.5});
        piece.append({4.5, 5.5});
        return piece;
    }
    rayCamera camera;
    bodyList list;
    area_hullWeigher weigher;
};

TEST_F(diffuseFixture, DepthZeroIsBlackWithoutAskingTheBase) {
    auto base = std::make_shared<countingShader>();
    lambertianShader s(base);
    polygon floorFacingUp(false, nullptr, {-5, 0, 5}, {5, 0, 5}, {0, 0, -5});
    viewer::view v(camera, {0, -1, 0}, list, weigher, {0});
    EXPECT_EQ(s.shade(floorFacingUp, v, centrePiece()), (fcolor{0, 0, 0, 1}));
    EXPECT_EQ(base->calls, 0);
}

TEST_F(diffuseFixture, LitFromTheFrontBlackFromBehindUnlessTwoSided) {
    auto base = std::make_shared<countingShader>();
    lambertianShader s(base);
    viewer::view v(camera, {0, -1, 0}, list, weigher, {1});
    // The eye looks down on the origin, where the light of the worked example arrives.
    polygon up(false, nullptr, {-5, 0, 5}, {5, 0, 5}, {0, 0, -5});
    const fcolor lit = s.shade(up, v, centrePiece());
    expectColourNear(lit, 0.6853115, 0.3426558, 0.1713279, 1.3426558);
    EXPECT_EQ(base->calls, 1);

    polygon down(false, nullptr, {-5, 0, 5}, {0, 0, -5}, {5, 0, 5});
    EXPECT_EQ(s.shade(down, v, centrePiece()), (fcolor{0, 0, 0, 1}));
    EXPECT_EQ(base->calls, 1);

    polygon twoSidedDown(true, nullptr, {-5, 0, 5}, {0, 0, -5}, {5, 0, 5});
    surfaceHit hit;
    ASSERT_TRUE(locateSurface(twoSidedDown, v, centrePiece(), hit));
    EXPECT_EQ(hit.normal, (vec3{0, 1, 0}));
    EXPECT_EQ(s.shade(twoSidedDown, v, centrePiece()), lit);
}
