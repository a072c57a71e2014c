#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "apps/framing.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "render/image.h"
#include "render/render_frame.h"
#include "shading/bounce_light.h"
#include "tests/oracles/bounce_oracle.h"
#include "tests/support/small_frames.h"

// Bounced light against computations that share nothing with the light views: a closed form for a small
// emitting patch over a diffuse plane under a second, parallel plane, and brute-force one-bounce integrals
// (tests/oracles/bounce_oracle) at pixels of the Cornell box and of the built-in scene.

namespace {

constexpr double kPi = 3.14159265358979323846;

// The closed form below takes the patch for a point, which is off by about (side / height)^2 = 4e-4
// relative; a light view that bounces takes mesh nodes at a quarter of their distance at their mean
// value weighed by their exact form factor, which loses the covariance of the two over the node: half a
// percent here, where both peak together under the patch.
constexpr double kClosedFormRelative = 7.5e-3;
// The Cornell box converged with one bounce: every pixel within a level of the brute-force integral, as
// the renderer promises; the brute force itself, 48 x 48 directions from each of 2 x 2 points per pixel,
// scatters by about a fifth of that.
constexpr double kCornellLevels = 1.0;
// The built-in scene's pyramids: within two levels.
constexpr double kPyramidLevels = 2.0;
// Directions per side of the brute force's hemisphere grid, and rays per side of a pixel.
constexpr int kHemisphereSide = 48;
constexpr int kPixelGrid = 2;

double levels(double colour) {
    return colour * 255.9;
}

std::shared_ptr<shader> diffuse(float albedo) {
    return std::make_shared<lambertianShader>(
        std::make_shared<flatColorShader>(fcolor{albedo, albedo, albedo, 1}));
}

// A floor of half-side r at y = 0 facing up, a square light of half-side a at height h1 facing down with
// the given emission, and a ceiling at height h2 facing down: a triangle of half-side c around the axis.
struct parallelPlanes {
    bodyList list;
    const body* ceiling = nullptr;
    const body* floor = nullptr;
};

std::unique_ptr<parallelPlanes> parallelPlanesScene(double r, double a, double h1, double h2, double c,
                                                    float emission, float albedo) {
    auto scene = std::make_unique<parallelPlanes>();
    const auto light = std::make_shared<flatColorShader>(fcolor{emission, emission, emission, 1});
    scene->list.appendLight(
        std::make_unique<polygon>(false, light, vec3{-a, h1, -a}, vec3{a, h1, -a}, vec3{a, h1, a}));
    scene->list.appendLight(
        std::make_unique<polygon>(false, light, vec3{-a, h1, -a}, vec3{a, h1, a}, vec3{-a, h1, a}));
    const std::shared_ptr<shader> white = diffuse(albedo);
    scene->list.appendBody(
        std::make_unique<polygon>(false, white, vec3{-r, 0, -r}, vec3{r, 0, r}, vec3{r, 0, -r}));
    scene->list.appendBody(
        std::make_unique<polygon>(false, white, vec3{-r, 0, -r}, vec3{-r, 0, r}, vec3{r, 0, r}));
    scene->list.appendBody(
        std::make_unique<polygon>(false, white, vec3{-c, h2, -c}, vec3{c, h2, -c}, vec3{0, h2, c}));
    scene->list.computeTotals();
    scene->floor = scene->list.bodies[2];
    scene->ceiling = scene->list.bodies[4];
    return scene;
}

frameSettings cornellFrame(int width, int height, int bounces) {
    frameSettings s = smallFrame(width, height);
    s.fov = 39.31f;
    std::string error;
    EXPECT_TRUE(aimCamera({278, 800, 273}, {278, 0, 273}, s, error)) << error;
    s.convergedShading = true;
    s.bounces = bounces;
    return s;
}

struct pixelCase {
    const char* name;
    int j;
    int i;
};

// The light that one bounce adds to each pixel of the table, against the brute force.
void expectBounceMatches(const bodyList& list, const frameSettings& direct, const frameSettings& bounced,
                         const pixelCase* cases, size_t count, double tolerance) {
    const renderedImage without = renderImage(list, direct);
    const renderedImage with = renderImage(list, bounced);
    const rayCamera camera = frameCamera(bounced, with.cols, with.rows);
    for (size_t k = 0; k < count; ++k) {
        const pixelCase& c = cases[k];
        SCOPED_TRACE(c.name);
        const size_t at = static_cast<size_t>(c.i) * with.cols + c.j;
        const fcolor truth = bounceOracle::pixelBounce(list, camera, c.j, c.i, kPixelGrid, kHemisphereSide);
        EXPECT_NEAR(levels(with.colors[at].r - without.colors[at].r), levels(truth.r), tolerance);
        EXPECT_NEAR(levels(with.colors[at].g - without.colors[at].g), levels(truth.g), tolerance);
        EXPECT_NEAR(levels(with.colors[at].b - without.colors[at].b), levels(truth.b), tolerance);
    }
}

} // namespace

TEST(bounceLight, PatchOverAPlaneLightsTheParallelPlaneAsTheClosedFormSays) {
    // A patch of area A and radiance L at height h1 gives the floor point at distance r from its foot
    // L A h1^2 / (pi (r^2 + h1^2)^2); the ceiling point above it at height h2 receives
    // rho * integral of that * h2^2 / (pi (r^2 + h2^2)^2) over the floor, which with a = h1^2, b = h2^2 is
    // rho L A (h1^2 h2^2 / pi) ((a + b) / (a b (b - a)^2) - 2 ln(b / a) / (b - a)^3).
    const double h1 = 1;
    const double h2 = 2;
    const double half = 0.01;
    const float emission = 5e4f;
    const float albedo = 0.5f;
    const auto scene = parallelPlanesScene(10, half, h1, h2, 0.25, emission, albedo);
    bounceLight light(scene->list, 1, levelsToColour(kDefaultBounceTolerance));
    light.buildAll();
    const double a = h1 * h1;
    const double b = h2 * h2;
    const double integral =
        (a + b) / (a * b * (b - a) * (b - a)) - 2 * std::log(b / a) / ((b - a) * (b - a) * (b - a));
    const double area = 4 * half * half;
    const double expected = albedo * static_cast<double>(emission) * area * (a * b / kPi) * integral;
    const fcolor got = light.bounced(*scene->ceiling, {0, h2, 0}, {0, -1, 0});
    EXPECT_NEAR(got.r, expected, kClosedFormRelative * expected);
    EXPECT_NEAR(got.g, expected, kClosedFormRelative * expected);
    EXPECT_NEAR(got.b, expected, kClosedFormRelative * expected);
}

TEST(bounceLight, EachLevelGathersTheOneBelow) {
    // Between two parallel planes light reaches the ceiling after one bounce (off the floor) or three,
    // never after two: the second level adds nothing there, the third does; and nothing lights the floor
    // after one bounce, since the ceiling has no direct light.
    const auto scene = parallelPlanesScene(4, 0.01, 1, 2, 4, 5e4f, 0.5f);
    const vec3 x = {0.5, 2, 0.25};
    const vec3 down = {0, -1, 0};
    const vec3 y = {0.5, 0, 0.25};
    const vec3 up = {0, 1, 0};
    std::vector<fcolor> ceiling;
    std::vector<fcolor> floor;
    for (int bounces = 1; bounces <= 3; ++bounces) {
        bounceLight light(scene->list, bounces, levelsToColour(kDefaultBounceTolerance));
        light.buildAll();
        ceiling.push_back(light.bounced(*scene->ceiling, x, down));
        floor.push_back(light.bounced(*scene->floor, y, up));
    }
    EXPECT_GT(ceiling[0].r, 0);
    EXPECT_EQ(ceiling[1].r, ceiling[0].r);
    EXPECT_GT(ceiling[2].r, ceiling[1].r);
    EXPECT_EQ(floor[0].r, 0);
    EXPECT_GT(floor[1].r, 0);
    EXPECT_EQ(floor[2].r, floor[1].r);
}

TEST(bounceLight, CornellBoxMatchesBruteForce) {
#ifdef PENUMBRA_SANITIZED
    GTEST_SKIP() << "the Cornell box's meshes of bounced light take minutes under the sanitizers; the "
                    "Release run checks them";
#endif
    std::string error;
    const std::unique_ptr<bodyList> box =
        loadSceneFile(std::string(PENUMBRA_SCENES) + "/cornell_box.obj", error);
    ASSERT_TRUE(box) << error;
    // Rows count from the bottom of the 64 x 48 image; each pixel shows one face (the brute force's 2 x 2
    // rays per pixel would weigh a face edge in quarters).
    const pixelCase cases[] = {{"ceiling, middle", 28, 44},
                               {"ceiling by the red wall", 12, 44},
                               {"ceiling by the green wall", 48, 44},
                               {"red wall by the floor", 4, 12},
                               {"back wall's corner by the green wall", 60, 28},
                               {"floor under the blocks", 28, 4},
                               {"the tall block's face", 44, 20},
                               {"the short block's face", 20, 12}};
    expectBounceMatches(*box, cornellFrame(64, 48, 0), cornellFrame(64, 48, 1), cases, std::size(cases),
                        kCornellLevels);
}

TEST(bounceLight, PyramidsLowerFacesMatchBruteForce) {
    frameSettings direct = startFrameSettings();
    direct.convergedShading = true;
    frameSettings bounced = direct;
    bounced.bounces = 1;
    // The default view (256 x 192, rows from the bottom): the faces that look down at the floor.
    const pixelCase cases[] = {{"first pyramid's lower face", 110, 40},
                               {"its other lower face", 100, 44},
                               {"second pyramid's lower face", 150, 60}};
    expectBounceMatches(sceneBodyList(), direct, bounced, cases, std::size(cases), kPyramidLevels);
}
