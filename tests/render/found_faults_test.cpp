#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/shader.h"
#include "fuzz/fuzz_cases.h"
#include "render/render_frame.h"
#include "shading/light_query.h"
#include "tests/oracles/coverage_oracle.h"
#include "tests/oracles/coverage_scan.h"
#include "tests/oracles/light_oracle.h"
#include "tests/oracles/near_clip.h"
#include "tests/oracles/union_area.h"
#include "tests/support/command_line.h"

// Faults the coverage checks and the fuzzers found in the engine, each with its minimal input written out:
// a few triangles seen through one window against the coverage oracle, or one light query against the
// light oracle.
namespace {

using coverage::kBuiltInNearDistance;
using coverage::worldTriangle;

// The criteria of the checks that found them.
constexpr double kCoverageTolerance = 1e-6; // of the window's area
constexpr double kFormFactorTolerance = 1e-5;
// The light oracle cuts this close to the tangent plane: the whole hemisphere, up to a slab of negligible
// form factor.
constexpr double kHemisphereCut = 1e-9;

// A window of a frame of the built-in scene, seeing only the listed triangles of the scene.
fuzzCases::pixelCase sceneWindow(const std::vector<std::string>& options, const std::vector<int>& triangles,
                                 int column, int row) {
    const renderCommand command = commandFor(options);
    const coverage::frameCamera frame = coverage::frameCameraOf(command.settings);
    const std::vector<worldTriangle> all = coverage::trianglesOf(sceneBodyList());
    fuzzCases::pixelCase c;
    for (int k : triangles) {
        c.scene.push_back(all[k]);
    }
    c.camera = frame.camera;
    c.direction = frame.direction;
    c.column = column;
    c.row = row;
    c.side = frame.side;
    c.nearDistance = sceneBodyList().nearDistance;
    return c;
}

// The one pixel of a 1 x 1 image at 90 degrees.
fuzzCases::pixelCase onePixel(const vec3& eye, const vec3& target, const vec3& up,
                              const std::vector<worldTriangle>& scene) {
    fuzzCases::pixelCase c;
    c.scene = scene;
    c.camera.lookAt(eye, target, up);
    c.camera.setImage(1, 1, 90);
    c.direction = -c.camera.back;
    c.nearDistance = kBuiltInNearDistance;
    return c;
}

// A window of the fuzz harness's 16 x 12 image.
fuzzCases::pixelCase fuzzWindow(const vec3& eye, const vec3& target, const vec3& up, double fov,
                                const std::vector<worldTriangle>& scene, int column, int row, int side) {
    fuzzCases::pixelCase c;
    c.scene = scene;
    c.camera.lookAt(eye, target, up);
    c.camera.setImage(16, 12, fov);
    c.direction = -c.camera.back;
    c.column = column;
    c.row = row;
    c.side = side;
    c.nearDistance = kBuiltInNearDistance;
    return c;
}

TEST(foundFaults, WindowsCoverWhatTheOracleCovers) {
    struct windowCase {
        const char* name;
        fuzzCases::pixelCase c;
    };
    const vec3 eye1 = {-3.1142137788967728, 3.0288395513847561, 0.20737010757610541};
    const vec3 eye2 = {1.6487983520256346, -0.7574959945067522, 1.3541771572442212};
    const windowCase cases[] = {
        // Property-test camera 155: with both in the window the sky's part was lost (0.0895 of the window
        // instead of 0.2717).
        {"the sky behind a pyramid face, both near-clipped, the eye 3e-4 above the floor",
         sceneWindow({"--size", "512x384", "--divisor", "16", "--footprint", "5", "--eye",
                      "0.595716655,-0.412279695,-0.999683082", "--target",
                      "-0.283679903,0.155593961,0.0874379203", "--fov", "98.2772446"},
                     {1, 5}, 29, 2)},
        // Property-test camera 142: 0.8498 of the pixel instead of 1, nothing near-clipped.
        {"a face of one pyramid and two faces of the other meeting in the pixel",
         sceneWindow({"--size", "128x96", "--divisor", "4", "--eye", "-3.60038114,3.89113045,-0.955504894",
                      "--target", "0.506693363,-0.841140449,0.560260415", "--fov", "46.721756"},
                     {4, 8, 9}, 12, 9)},
        // Long property-test run, camera 2273: 0.2440 of the window instead of 0.3076.
        {"a face of one pyramid and two faces of the other, the eye 9e-5 above the floor",
         sceneWindow({"--size", "512x384", "--divisor", "16", "--footprint", "5", "--eye",
                      "-3.17332649,4.13613939,-0.999910951", "--target",
                      "-0.293476313,-0.306168556,-0.729116559", "--fov", "40.6512527"},
                     {3, 8, 9}, 4, 13)},
        // Long property-test run, camera 4540: 0.99994 of the window instead of 1.
        {"two pyramid faces and the floor from above",
         sceneWindow({"--size", "128x96", "--divisor", "4", "--footprint", "5", "--eye",
                      "-0.0646612719,-1.79834747,5.74859619", "--target",
                      "1.38216841,0.680036724,0.676356852", "--fov", "72.0186081"},
                     {4, 7, 10}, 10, 7)},
        // Fuzz finding: the triangle is seen exactly edge-on, yet covered 0.077 of the 5 x 5 window.
        {"a lone triangle with a corner at the eye",
         fuzzWindow(
             eye1, {1.9710078583962769, 0.093659876401922748, 0.46128023193713297},
             {0.98919661249713897, 0.046066987106126556, 0.16643015182726795}, 10.950026703288319,
             {{{{0.79526970321202395, -0.34348058289463634, -0.0038147554741740919}, {2, 2, 2}, eye1}, true}},
             10, 5, 5)},
        // Fuzz finding: a one-sided triangle seen from 0.52 behind its plane, two corners within 1e-10 of the
        // near plane: the crossing between them landed 2.8e7 px away and the pieces showed 0.034 of the
        // pixel.
        {"the back of a triangle cut by the near plane",
         onePixel({-3.5, 1.25, -3.5}, {-3.4999999998, -5.5, -5.5}, {0, 1, 0},
                  {{{{-2.25, -1e-9, -1.75},
                     {-3.7500000000476557, 1.098367854123109, -3.0234418269393113},
                     {-5.499999999903836, 1.5245003486601698, -4.4616389961768919}},
                    false}})},
        // Fuzz finding: 15.32108 of the window's 25 instead of 15.32113.
        {"three overlapping triangles, two sharing a corner",
         fuzzWindow(eye2, {1.56078431372549, 1.56078431372549, 1.56078431372549},
                    {0.78039215686274499, 0.9937132829785611, 0.2890516517891204}, 119.77676050965133,
                    {{{{1.7480430304417487, -1.2056153200579844, -1.1332875562676432},
                       {1.8770837525940818, 0.43143254292542887, 0.46384145928637821},
                       {2, 2, 2}},
                      false},
                     {{{1.9882200350957504, 1.2346074616617075, 1.7618371862363622},
                       {-1.3087052719920653, -1.0274509803921568, 1.7382162203402762},
                       {2, 2, -1.604425116350042}},
                      true},
                     {{{1.7480430304417487, -1.2056153200579844, -1.1332875562676432},
                       {2, 1.9898069733730068, -0.093720912489509312},
                       {2, 1.9907835507743954, 1.9851682307164111}},
                      true}},
                    6, 3, 5)},
        // Fuzz finding: 0.16122 of the pixel instead of 0.16484; the engine kept the second triangle alone.
        {"four triangles through one pixel, two of them two-sided and sharing a corner",
         fuzzWindow({-5.5982604715037763, 3.8762874799725342, 5.7991302357518872},
                    {1.8947127489127946, 1.9258411535820552, 1.7337605859464409},
                    {0.84188601510643157, 0.73238727397573822, 0.29036392767223629}, 101.44594491493096,
                    {{{{1.9921873807888915, 2, 2},
                       {-1.9842526894026093, -1.9844357976653697, -1.9688105592431526},
                       {1.9844357976653697, 2, 2}},
                      true},
                     {{{1.9936522468909743, 1.5764705882352943, 1.5764705882352943},
                       {1.5764705882352943, 0.29153887235828169, -1.7856412603952088},
                       {0.75278858625162126, -0.089326314183260758, 2}},
                      false},
                     {{{1.9995727473868925, -2, -1.9995117112993057},
                       {1.0447852292668038, 0.58329137102311757, 0.0024109254596780261},
                       {-0.30075532158388651, 0.3307240405889984, -0.070527199206530833}},
                      true},
                     {{{1.9996337834744793, -0.81248187991149767, -2},
                       {1.9921873807888915, 2, 2},
                       {-2, -1.9855954833295186, -0.14139009689478899}},
                      true}},
                    7, 5, 1)},
    };
    for (const windowCase& w : cases) {
        SCOPED_TRACE(w.name);
        const coverage::oracle truth(w.c.camera, w.c.direction, w.c.scene);
        const double windowArea = static_cast<double>(w.c.side) * w.c.side;
        EXPECT_NEAR(fuzzCases::engineArea(w.c), truth.coveredArea(w.c.column, w.c.row, w.c.side),
                    kCoverageTolerance * windowArea);
    }
}

// A triangle that the near plane cuts into a quadrilateral: its crossings project hundreds to thousands of
// pixels away, where a single-precision projection moved them by up to 1e-5 of that distance. The window's
// covered area is the area of the clipped, exactly projected polygon within the window (the union of one
// convex polygon), found by the union-area oracle's own convex clipper, which shares nothing with CGAL's
// Boolean operations behind the coverage oracle.
TEST(foundFaults, NearClippedQuadrilateralsCoverTheExactArea) {
    struct quadCase {
        const char* name;
        fuzzCases::pixelCase c;
    };
    const quadCase cases[] = {
        // Fuzz finding: 13.97512 of the window's 25 instead of 13.97431; the crossings land 730 and 2700 px
        // away.
        {"a two-sided triangle, its crossings far across the image",
         fuzzWindow({-1.2408331425955597, 0.61581597619592587, -0.015655756466010473},
                    {-1.3961699855039291, -0.49289692530708784, -0.46707866025787736},
                    {0.98171969176775775, 0.90469214923323404, 0.76656748302433808}, 36.884412909132521,
                    {{{{-0.83241944574964499, 0.85739833536958687, -1.5407189898143316},
                       {-0.71671625848783083, -0.90098420691233683, 0.51902037079423202},
                       {-1.6572823682001983, 1.3886015106431677, 0.1060502021820402}},
                      true}},
                    14, 3, 5)},
        // Fuzz finding: 1.52197 of the window's 25 instead of 1.52143; one crossing lands 40 px from the
        // window, 4.5e-4 px from where it lies.
        {"a one-sided triangle, one crossing near the window",
         fuzzWindow({2.2308995193408094, -0.0010299839780270048, 1.1035019455252915},
                    {1.3381857022964829, -0.29159990844586869, 1.3200579842832076}, {0, 1, 0},
                    58.597390707255663,
                    {{{{0.66721599145494759, -1.7295490959029527, 0.54746318760967405},
                       {0.66904707408255115, 0.46396581979095153, 1.5347829404135194},
                       {6.0055736048468296, -1.054453580241002, 0.098119592907177311}},
                      false}},
                    2, 9, 5)},
    };
    for (const quadCase& q : cases) {
        SCOPED_TRACE(q.name);
        const fuzzCases::pixelCase& c = q.c;
        const worldTriangle& t = c.scene[0];
        ASSERT_TRUE(coverage::visibleFrom(t, c.camera.eye));
        const std::vector<vec3> front =
            nearClip::clipToNearPlane(t.p, nearClip::nearPlaneOf(c.camera.eye, c.direction, c.nearDistance));
        ASSERT_EQ(front.size(), 4u);
        unionArea::polygon2 projected;
        for (const vec3& p : front) {
            projected.push_back(coverage::exactImagePoint(c.camera, p));
        }
        const double x0 = c.column;
        const double y0 = c.row;
        const double x1 = c.column + c.side;
        const double y1 = c.row + c.side;
        const double exact =
            unionArea::areaOfConvexIntersection(projected, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        const double windowArea = static_cast<double>(c.side) * c.side;
        EXPECT_NEAR(fuzzCases::engineArea(c), exact, kCoverageTolerance * windowArea);
        EXPECT_NEAR(coverage::oracle(c.camera, c.direction, c.scene).coveredArea(x0, y0, c.side), exact,
                    kCoverageTolerance * windowArea);
    }
}

TEST(foundFaults, LightQueriesSeeWhatTheOracleSees) {
    // Fuzz finding: a point on a floor-like surface, one light, two two-sided occluders with a corner in the
    // surface's tangent plane that hide none of the light; the engine lost all of it (0 instead of 0.00523).
    const vec3 point = {-0.61165789272907611, -0.92968642710002292, -0.99902342259861143};
    const vec3 normal = {0, 1, 0};
    const worldTriangle light = {{{-2.8616464484626536, 2.0703135728999769, -3.9915159838254368},
                                  {2.3883421072709239, 1.3735179674982836, 2.0009765774013886},
                                  {2.3883421072709239, 2.0703135728999769, 2.0009765774013886}},
                                 false};
    const std::vector<worldTriangle> occluders = {
        {{{1.1883421072709246, 2.0703135728999769, 0.80097657740138928},
          {1.1883421072709246, 1.3703135728999774, 0.80097657740138928},
          {2.2383421072709204, -0.92968642710002292, 1.8509765774013851}},
         true},
        {{{-2.5336079957274737, -0.92968642710002292, -2.9152971694514385},
          {-2.5569542992294192, -0.33346303501945518, -2.5651941710536352},
          {1.1883421072709246, 2.0703135728999769, 0.80097657740138928}},
         true}};
    bodyList list;
    list.appendLight(std::make_unique<polygon>(light.twoSided,
                                               std::make_shared<flatColorShader>(fcolor{1, 0, 0, 1}),
                                               light.p[0], light.p[1], light.p[2]));
    for (const worldTriangle& o : occluders) {
        list.appendBody(std::make_unique<polygon>(
            o.twoSided, std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}), o.p[0], o.p[1], o.p[2]));
    }
    list.computeTotals();
    EXPECT_NEAR(incomingLight(list, point, normal, 0).r,
                lightOracle::visibleFormFactor(point, normal, light, occluders, kHemisphereCut),
                kFormFactorTolerance);
}

} // namespace
