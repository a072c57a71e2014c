#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>

#include "bodies/geometry.h"
#include "tests/support/print_geometry.h"
#include "tests/support/random_cases.h"
#include "view/ray_camera.h"

namespace {

constexpr int kRandomCases = randomCases(5000);

constexpr double kPi = 3.14159265358979323846;

// Axes, image points and angles are a few double roundings of quantities of size about 1.
constexpr double kDoubleAgreement = 1e-12;
// project rounds every matrix entry and 1/w to single precision (2^-24 each); a result gathers a handful of
// such roundings, each relative to the size of the terms it comes from (see projectionTolerance).
constexpr double kSingleRoundingBudget = 8.0 / (1 << 24);

// A camera sized to an image projects relative to the eye in double precision: a point a few hundredths of
// the image plane's distance ahead of the eye, thousands of pixels across the image (a near-plane crossing),
// lands within a few double roundings of its image point.
constexpr double kImageProjectionAgreement = 1e-9;

double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

void expectNear(const vec3& got, const vec3& expected, double tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

struct tolerances {
    double xy;
    double z;
};

// How far project may stray from the exact image coordinates and inverse depth of p. The matrix rows hold
// the image axes scaled by 1/pixel and the back vector scaled by up to the image's extent (in pixels) over
// the eye's distance from the image plane; their products with the eye and the point are divided by
// w = lambda * distance, lambda being p's depth in units of that distance.
tolerances projectionTolerance(const rayCamera& c, const vec3& p, double extent) {
    const double distance = dot(c.eye - c.target, c.back);
    const double lambda = dot(c.eye - p, c.back) / distance;
    const double pixel = length(c.xAxis);
    const double reach = (length(c.eye) + length(p)) / lambda;
    return {kSingleRoundingBudget * (reach * (1 / pixel + extent / distance) + extent),
            kSingleRoundingBudget * (reach / distance + 1) / lambda};
}

void expectProjectsTo(const rayCamera& c, const vec3& p, const vec3& expected, double extent) {
    const tolerances t = projectionTolerance(c, p, extent);
    const vec3 got = c.project(p);
    EXPECT_NEAR(got.x, expected.x, t.xy);
    EXPECT_NEAR(got.y, expected.y, t.xy);
    EXPECT_NEAR(got.z, expected.z, t.z);
}

rayCamera lookingDownMinusZ() {
    rayCamera c;
    c.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    return c;
}

} // namespace

TEST(rayCamera, LookAtBuildsKnownAxes) {
    struct lookAtCase {
        std::string name;
        vec3 eye, target, up;
        vec3 back, xAxis, yAxis;
    };
    const lookAtCase cases[] = {
        {"looking down -z", {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"longer up and farther target", {0, 0, 0}, {0, 0, -7}, {0, 5, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"up leaning towards the eye is replaced",
         {0, 0, 0},
         {0, 0, -1},
         {0, 1, 1},
         {0, 0, 1},
         {1, 0, 0},
         {0, 1, 0}},
        {"eye away from the origin", {1, 2, 3}, {1, 2, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"looking along +x", {0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"looking straight down", {0, 5, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const lookAtCase& c : cases) {
        SCOPED_TRACE(c.name);
        rayCamera camera;
        EXPECT_EQ(&camera.lookAt(c.eye, c.target, c.up), &camera);
        EXPECT_EQ(camera.eye, c.eye);
        EXPECT_EQ(camera.target, c.target);
        EXPECT_EQ(camera.back, c.back);
        EXPECT_EQ(camera.xAxis, c.xAxis);
        EXPECT_EQ(camera.yAxis, c.yAxis);
        EXPECT_EQ(camera.width, -1);
        EXPECT_EQ(camera.height, -1);
    }
}

TEST(rayCamera, ProjectsExactlyAfterLookAt) {
    // The matrix of this camera holds only 0 and +-1, so projection is exact.
    const rayCamera camera = lookingDownMinusZ();
    struct projectCase {
        std::string name;
        vec3 point;
        vec3 projected;
    };
    const projectCase cases[] = {
        {"twice as far as the image plane", {0, 0, -2}, {0, 0, 0.5}},
        {"the look-at point", {0, 0, -1}, {0, 0, 1}},
        {"a point of the image plane", {0.5, -0.25, -1}, {0.5, -0.25, 1}},
        {"four times as far, off the axis", {1, 1, -4}, {0.25, 0.25, 0.25}},
        {"nearer than the image plane", {-0.25, 0.5, -0.5}, {-0.5, 1, 2}},
    };
    for (const projectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(camera.project(c.point), c.projected);
    }
    // Without setImage, image coordinates are world units on the image plane, with the origin at the target.
    EXPECT_EQ(camera.imagePoint({0, 0}), (vec3{0, 0, -1}));
    EXPECT_EQ(camera.imagePoint({0.5, -0.25}), (vec3{0.5, -0.25, -1}));
}

TEST(rayCamera, SetImageSpreadsAKnownImage) {
    rayCamera camera = lookingDownMinusZ();
    camera.setImage(200, 100, 90);
    EXPECT_EQ(camera.width, 200);
    EXPECT_EQ(camera.height, 100);
    EXPECT_EQ(camera.eye, (vec3{0, 0, 0}));
    EXPECT_EQ(camera.back, (vec3{0, 0, 1}));
    // One pixel is 2 tan 45 degrees / 200 long.
    expectNear(camera.xAxis, {0.01, 0, 0}, kDoubleAgreement);
    expectNear(camera.yAxis, {0, 0.01, 0}, kDoubleAgreement);
    expectNear(camera.target, {-1, -0.5, -1}, kDoubleAgreement);
    expectNear(camera.imagePoint({100, 50}), {0, 0, -1}, kDoubleAgreement);
    expectNear(camera.imagePoint({200, 100}), {1, 0.5, -1}, kDoubleAgreement);

    struct projectCase {
        std::string name;
        vec3 point;
        vec3 projected;
    };
    const projectCase cases[] = {
        {"the bottom-left corner of the image", {-1, -0.5, -1}, {0, 0, 1}},
        {"behind the bottom-left corner at twice the distance", {-2, -1, -2}, {0, 0, 0.5}},
        {"the old look-at point", {0, 0, -1}, {100, 50, 1}},
        {"the top-right corner of the image", {1, 0.5, -1}, {200, 100, 1}},
        {"the middle of the top row, three times as far", {0, 1.5, -3}, {100, 100, 1.0 / 3}},
        {"outside the image, nearer than the image plane", {-0.5, 0.25, -0.5}, {0, 100, 2}},
    };
    for (const projectCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectProjectsTo(camera, c.point, c.projected, camera.width + camera.height);
    }
}

TEST(rayCamera, LookAtStartsAgainWithoutAnImage) {
    rayCamera camera = lookingDownMinusZ();
    camera.setImage(64, 48, 60);
    camera.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    EXPECT_EQ(camera.width, -1);
    EXPECT_EQ(camera.height, -1);
    EXPECT_EQ(camera.target, (vec3{0, 0, -1}));
    EXPECT_EQ(camera.xAxis, (vec3{1, 0, 0}));
    EXPECT_EQ(camera.project({0, 0, -2}), (vec3{0, 0, 0.5}));
}

TEST(rayCamera, RandomCamerasKeepTheirFrameAndProjectBack) {
    std::mt19937 random(3141);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> distance(0.5, 3);
    std::uniform_real_distribution<double> depth(0.5, 4);
    std::uniform_real_distribution<double> fieldOfView(30, 120);
    std::uniform_real_distribution<double> fraction(0, 1);
    std::uniform_int_distribution<int> size(1, 400);
    int checked = 0;
    while (checked < kRandomCases) {
        const vec3 eye = {20 * unit(random), 20 * unit(random), 20 * unit(random)};
        const vec3 view = {unit(random), unit(random), unit(random)};
        const vec3 up = {unit(random), unit(random), unit(random)};
        if (length(view) < 0.1 || length(cross(up, view)) < 0.1 * length(up)) {
            continue; // callers never look along their up vector
        }
        const double d = distance(random);
        const vec3 target = eye + (d / length(view)) * view;
        SCOPED_TRACE("case " + std::to_string(checked));
        ++checked;

        rayCamera camera;
        camera.lookAt(eye, target, up);
        // An orthonormal right-handed frame: x to the right, y up, back towards the eye.
        ASSERT_NEAR(length(camera.back), 1, kDoubleAgreement);
        ASSERT_NEAR(length(camera.xAxis), 1, kDoubleAgreement);
        ASSERT_NEAR(length(camera.yAxis), 1, kDoubleAgreement);
        ASSERT_NEAR(dot(camera.back, eye - target), d, kDoubleAgreement * (1 + length(eye)));
        ASSERT_NEAR(dot(camera.xAxis, camera.yAxis), 0, kDoubleAgreement);
        ASSERT_NEAR(dot(camera.xAxis, camera.back), 0, kDoubleAgreement);
        ASSERT_NEAR(dot(camera.yAxis, camera.back), 0, kDoubleAgreement);
        ASSERT_NEAR(dot(cross(camera.xAxis, camera.yAxis), camera.back), 1, kDoubleAgreement);
        // The up vector is tilted into the image plane, never turned sideways or over.
        ASSERT_NEAR(dot(camera.xAxis, up), 0, kDoubleAgreement * length(up));
        ASSERT_GT(dot(camera.yAxis, up), 0);

        // Without an image, points along the ray through an image point come back with inverse depth.
        {
            const point2 p = {2 * unit(random), 2 * unit(random)};
            const double lambda = depth(random);
            const vec3 onPlane = camera.imagePoint(p);
            const vec3 along = eye + lambda * (onPlane - eye);
            const double extent = std::fabs(p.x) + std::fabs(p.y);
            const tolerances t = projectionTolerance(camera, along, extent);
            const vec3 got = camera.project(along);
            ASSERT_NEAR(got.x, p.x, t.xy);
            ASSERT_NEAR(got.y, p.y, t.xy);
            ASSERT_NEAR(got.z, 1 / lambda, t.z);
            ASSERT_NEAR(camera.project(onPlane).z, 1, projectionTolerance(camera, onPlane, extent).z);
        }

        const int width = size(random);
        const int height = size(random);
        const double fov = fieldOfView(random);
        camera.setImage(width, height, fov);
        const double pixel = length(camera.xAxis);
        ASSERT_NEAR(length(camera.yAxis), pixel, kDoubleAgreement * pixel);
        ASSERT_NEAR(dot(camera.xAxis, camera.yAxis), 0, kDoubleAgreement * pixel * pixel);
        // The middle of the image is the look-at point, and the image's width spans the field of view.
        const vec3 middle = camera.imagePoint({0.5 * width, 0.5 * height});
        ASSERT_NEAR(length(middle - target), 0, kDoubleAgreement * (1 + length(target)));
        const vec3 left = camera.imagePoint({0, 0.5 * height}) - eye;
        const vec3 right = camera.imagePoint({double(width), 0.5 * height}) - eye;
        const double angle = std::acos(dot(left, right) / (length(left) * length(right)));
        ASSERT_NEAR(angle, fov * kPi / 180, kDoubleAgreement);
        {
            const point2 p = {width * fraction(random), height * fraction(random)};
            const double lambda = depth(random);
            const vec3 onPlane = camera.imagePoint(p);
            const vec3 along = eye + lambda * (onPlane - eye);
            const double extent = width + height;
            const tolerances t = projectionTolerance(camera, along, extent);
            const vec3 got = camera.project(along);
            ASSERT_NEAR(got.x, p.x, t.xy);
            ASSERT_NEAR(got.y, p.y, t.xy);
            ASSERT_NEAR(got.z, 1 / lambda, t.z);
            ASSERT_NEAR(camera.project(onPlane).z, 1, projectionTolerance(camera, onPlane, extent).z);
        }
    }
}

TEST(rayCamera, ImageCamerasProjectFarCrossingsInDouble) {
    std::mt19937 random(2718);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> across(-5000, 5000);
    std::uniform_real_distribution<double> logDepth(-2.5, 0.5);
    int checked = 0;
    while (checked < kRandomCases) {
        const vec3 eye = {6 * unit(random), 6 * unit(random), 6 * unit(random)};
        const vec3 view = {unit(random), unit(random), unit(random)};
        const vec3 up = {unit(random), unit(random), unit(random)};
        if (length(view) < 0.1 || length(cross(up, view)) < 0.1 * length(up)) {
            continue;
        }
        SCOPED_TRACE("case " + std::to_string(checked));
        ++checked;
        rayCamera camera;
        camera.lookAt(eye, eye + view, up);
        EXPECT_FALSE(camera.doubleProjection);
        camera.setImage(16, 12, 10 + 110 * (0.5 + 0.5 * unit(random)));
        EXPECT_TRUE(camera.doubleProjection);
        const point2 p = {across(random), across(random)};
        const double lambda = std::pow(10.0, logDepth(random));
        const vec3 got = camera.project(eye + lambda * (camera.imagePoint(p) - eye));
        ASSERT_NEAR(got.x, p.x, kImageProjectionAgreement * (1 + std::fabs(p.x)));
        ASSERT_NEAR(got.y, p.y, kImageProjectionAgreement * (1 + std::fabs(p.y)));
        ASSERT_NEAR(got.z, 1 / lambda, kImageProjectionAgreement / lambda);
    }
}
