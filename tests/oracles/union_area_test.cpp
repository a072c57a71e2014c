#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/hull_weigher.h"
#include "bodies/shader.h"
#include "tests/oracles/union_area.h"
#include "tests/support/pipeline_fixture.h"
#include "tests/support/pixel_scene.h"
#include "tests/support/random_cases.h"
#include "view/view.h"

namespace {

using pipeline::sceneTriangle;
using pipeline::visiblePart;

constexpr int kScenes = randomCases(3000);

// The gathered red is a float sum of double weights; the pixel's area is 1.
constexpr double kAreaTolerance = 1e-6;
// Boost rescales to a grid of about 1e-7 of the pixel; the slab sweep is exact up to rounding.
constexpr double kOracleAgreement = 1e-6;
// Boost.Geometry 1.74 misjudges a few unions of pieces that share edges and corners (about 1 scene in
// 3000 here, by up to a few hundredths); there the slab sweep, which agrees with the gathered area, decides.
constexpr double kOracleDisagreementRate = 0.002;
// Two visible pieces whose common area is above this overlap.
constexpr double kOverlapArea = 1e-9;
// Scenes in which the visible set is not exact. Pieces of earlier splits share edges, so a later cutter's
// edge line can pass through a victim's corner within rounding; the split enters the two crossings there
// once and leaves no piece inside its cutter, but it may still refuse a thin piece (a gap, which gathers
// less than the union). Measured at 13 of these 3000 scenes, about 1 in 130 over other seeds; a wrong
// depth order or a lost piece shows in most scenes.
constexpr double kInexactSceneRate = 0.01;

const point2 kPixel = {8, 8}; // the pixel [8, 9] x [8, 9] of the 16 x 16 camera

vec3 onRay(const rayCamera& cam, point2 image, double lambda) {
    return cam.eye + lambda * (cam.imagePoint(image) - cam.eye);
}

// A random scene of one to six triangles around the pixel's frustum: some cross the near plane (corners
// behind it or behind the eye), some share two corners (an edge) or one corner with an earlier triangle,
// some are two-sided, and one-sided ones face the eye four times in five.
std::vector<sceneTriangle> randomScene(std::mt19937_64& rng, const rayCamera& cam) {
    std::uniform_real_distribution<double> image(kPixel.x - 0.75, kPixel.x + 1.75);
    std::uniform_real_distribution<double> depth(0.5, 4);
    std::uniform_real_distribution<double> nearDepth(-1, 0.009);
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> count(1, 6);
    std::vector<sceneTriangle> scene;
    const int n = count(rng);
    while (static_cast<int>(scene.size()) < n) {
        sceneTriangle t;
        for (vec3& q : t.p) {
            q = onRay(cam, {image(rng), image(rng)}, depth(rng));
        }
        double roll = chance(rng);
        if (roll < 0.15) {
            t.p[0] = onRay(cam, {image(rng), image(rng)}, nearDepth(rng));
            if (chance(rng) < 0.4) {
                t.p[1] = onRay(cam, {image(rng), image(rng)}, nearDepth(rng));
            }
        } else if (!scene.empty() && roll < 0.5) {
            const sceneTriangle& prev =
                scene[std::uniform_int_distribution<size_t>(0, scene.size() - 1)(rng)];
            int k = std::uniform_int_distribution<int>(0, 2)(rng);
            // Sharing an edge, the new triangle runs along it the other way, as in a mesh.
            t.p[0] = prev.p[(k + 1) % 3];
            if (roll < 0.35) {
                t.p[1] = prev.p[k];
            }
        }
        t.twoSided = chance(rng) < 0.3;
        const bool front = dot(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]), cam.eye - t.p[0]) > 0;
        if (!front && chance(rng) < 0.8) {
            std::swap(t.p[1], t.p[2]);
        }
        scene.push_back(t);
    }
    return scene;
}

std::string sceneText(const std::vector<sceneTriangle>& scene) {
    std::ostringstream out;
    out.precision(17);
    for (const sceneTriangle& t : scene) {
        out << "\n  {{";
        for (int k = 0; k < 3; ++k) {
            out << (k ? ", {" : "{") << t.p[k].x << ", " << t.p[k].y << ", " << t.p[k].z << "}";
        }
        out << "}, " << (t.twoSided ? "true" : "false") << "},";
    }
    return out.str();
}

// Whole pixel views over random scenes of flat white bodies: the gathered red is the area of the union of
// the front-facing triangles' projections inside the pixel, measured by a slab sweep and by Boost.Geometry.
TEST(pixelView, GatheredAreaIsTheAreaOfTheUnion) {
    std::mt19937_64 rng(20261222);
    const rayCamera cam = pipeline::pixelCamera();
    const unionArea::polygon2 window = pipeline::pixelWindow(kPixel);
    double largest = 0;
    double largestOracleGap = 0;
    int inexact = 0;
    int overlapping = 0;
    int crossingNear = 0;
    int aboveWindow = 0;
    int oracleDisagreements = 0;
    int excess = 0;
    int deficit = 0;
    std::string largestScene;
    for (int s = 0; s < kScenes; ++s) {
        std::vector<sceneTriangle> scene = randomScene(rng, cam);
        const pipeline::pixelSceneView sceneView(cam, scene, kPixel);
        const viewer::view& v = *sceneView.view;
        const double red = sceneView.red;

        std::vector<unionArea::polygon2> parts;
        for (const sceneTriangle& t : scene) {
            bool front = dot(cross(t.p[1] - t.p[0], t.p[2] - t.p[0]), cam.eye - t.p[0]) > 0;
            bool crosses = false;
            for (const vec3& q : t.p) {
                crosses = crosses || v.clip.planes[0].valueAt(q) < 0;
            }
            crossingNear += crosses;
            if (t.twoSided || front) {
                parts.push_back(visiblePart(v, t, window));
            }
        }
        const double byBoost = unionArea::areaOfUnionByBoost(parts);
        const double bySlabs = unionArea::areaOfUnionBySlabs(parts);
        if (std::fabs(byBoost - bySlabs) > kOracleAgreement) {
            if (oracleDisagreements++ == 0) {
                std::cout << "pixelView: Boost gives " << byBoost << ", the slab sweep " << bySlabs
                          << ", red is " << red << sceneText(scene) << "\n";
            }
        } else {
            largestOracleGap = std::max(largestOracleGap, std::fabs(byBoost - bySlabs));
        }

        // Visible pieces that overlap inside the pixel.
        std::vector<unionArea::polygon2> pieces;
        bool overlap = false;
        for (int i = 0; i < v.visible.triangles.count; ++i) {
            unionArea::polygon2 piece =
                unionArea::clipToConvex(pipeline::cornersOf(*v.visible.triangles[i]), window);
            for (const unionArea::polygon2& other : pieces) {
                overlap = overlap || unionArea::areaOfConvexIntersection(piece, other) > kOverlapArea;
            }
            pieces.push_back(piece);
        }
        overlapping += overlap;

        const double diff = std::fabs(red - bySlabs);
        largest = std::max(largest, diff);
        if (diff > kAreaTolerance) {
            (red > bySlabs ? excess : deficit)++;
            if (diff == largest) {
                largestScene = "scene " + std::to_string(s) + ": red " + std::to_string(red) + ", union " +
                               std::to_string(bySlabs) + (overlap ? ", overlapping pieces" : "") +
                               sceneText(scene);
            }
            if (inexact++ == 0) {
                std::cout << "pixelView: first inexact scene (" << s << "): red " << red << ", union "
                          << bySlabs << sceneText(scene) << "\n";
            }
        }
        if (red > 1 + kAreaTolerance) {
            ++aboveWindow;
            ADD_FAILURE() << "scene " << s << ": red " << red << " exceeds the pixel's area"
                          << sceneText(scene);
        }
    }
    std::cout << "pixelView: " << kScenes << " scenes (" << crossingNear
              << " triangles crossing the near plane), " << inexact << " off by more than " << kAreaTolerance
              << ", largest difference " << largest << ", " << overlapping
              << " with overlapping visible pieces; Boost and the slab sweep agree to " << largestOracleGap
              << " but in " << oracleDisagreements << " scenes\n";
    std::cout << "pixelView: " << excess << " scenes gather more than the union, " << deficit
              << " less; largest in " << largestScene << "\n";
    RecordProperty("largestDifference", std::to_string(largest));
    RecordProperty("scenesOffByMoreThanTolerance", inexact);
    RecordProperty("scenesWithOverlappingPieces", overlapping);
    EXPECT_EQ(aboveWindow, 0);
    EXPECT_LE(inexact, kInexactSceneRate * kScenes);
    EXPECT_LE(oracleDisagreements, kOracleDisagreementRate * kScenes + 1);
    EXPECT_GT(crossingNear, kScenes / 10) << "the scenes should cross the near plane often";
}

} // namespace
