#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apps/headless/render_command.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "render/aov.h"
#include "render/render_frame.h"
#include "tests/oracles/coverage_oracle.h"
#include "tests/oracles/coverage_scan.h"
#include "tests/oracles/depth_samples.h"
#include "tests/support/random_cases.h"
#include "view/piece_totals.h"

// The auxiliary outputs of frames of the built-in scene (its lights included) against oracles that share
// nothing with the engine: coverage against the exact union area, the body covering most, depth and
// normal against dense point sampling.
namespace {

// Coverage is exact but for the single-precision sums of the pieces' areas.
constexpr double kCoverageTolerance = 1e-6;
// Depth and normal sums in double, stored in single precision: relative.
constexpr double kFloatSlack = 1e-5;
// Samples per window side for the sampled oracles.
constexpr int kSamplesPerSide = 32;
constexpr int kRandomCameras = randomCases(24);
// Samples per window side that look for a body hidden behind another.
constexpr int kOcclusionSamplesPerSide = 24;

frameSettings settingsOf(const std::vector<std::string>& options) {
    std::vector<const char*> argv = {"aov", "-o", "unused.pfm"};
    for (const std::string& o : options) {
        argv.push_back(o.c_str());
    }
    renderCommand command;
    std::string error;
    EXPECT_TRUE(parseRenderCommand(static_cast<int>(argv.size()), argv.data(), command, error)) << error;
    return command.settings;
}

std::string format(const char* pattern, double a, double b, double c) {
    char text[120];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

TEST(meanInverseOverTriangle, MatchesTheClosedForm) {
    // For distinct corner values the mean of 1/z over the triangle is twice the second divided difference
    // of z log z: sum over k of 2 z_k log z_k / prod over the others (z_k - z_m).
    const auto closedForm = [](double a, double b, double c) {
        return 2 * (a * std::log(a) / ((a - b) * (a - c)) + b * std::log(b) / ((b - a) * (b - c)) +
                    c * std::log(c) / ((c - a) * (c - b)));
    };
    struct triangleCase {
        const char* name;
        double z[3];
        double tolerance; // relative; the closed form cancels where the corners are close
    };
    const triangleCase cases[] = {
        {"a few per cent apart", {1.0, 1.03, 0.98}, 1e-9},
        {"a factor of two", {0.5, 1.0, 0.75}, 1e-12},
        {"a near-clipped corner", {0.01, 1.0, 2.0}, 1e-12},
        {"far towards the horizon", {1e-6, 0.2, 0.3}, 1e-12},
        {"a wide spread at large z", {30.0, 100.0, 7.0}, 1e-12},
    };
    for (const triangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double expected = closedForm(c.z[0], c.z[1], c.z[2]);
        EXPECT_NEAR(viewer::meanInverseOverTriangle(c.z[0], c.z[1], c.z[2]), expected,
                    c.tolerance * std::fabs(expected));
    }
    // Equal corners: the constant's inverse, exactly.
    EXPECT_EQ(viewer::meanInverseOverTriangle(0.25, 0.25, 0.25), 4.0);
    EXPECT_TRUE(std::isnan(viewer::meanInverseOverTriangle(0.0, 1.0, 1.0)));
}

// Random level cameras around the pyramids, every divisor and both footprints, 24 x 18 pixels.
frameSettings randomCamera(std::mt19937_64& rng, int k) {
    std::uniform_real_distribution<double> unit(0, 1);
    const int divisors[3] = {1, 4, 16};
    const int divisor = divisors[k % 3];
    const double azimuth = 2 * M_PI * unit(rng);
    const double distance = 0.5 + 8 * unit(rng);
    const double height = -0.99 + 4 * unit(rng) * unit(rng);
    const std::string eye = format("%.9g,%.9g,%.9g", 0.1 + distance * std::cos(azimuth),
                                   -0.15 + distance * std::sin(azimuth), height);
    const std::string target =
        format("%.9g,%.9g,%.9g", -1 + 2 * unit(rng), -1 + 2 * unit(rng), -0.8 + unit(rng));
    return settingsOf({"--size", std::to_string(24 * divisor) + "x" + std::to_string(18 * divisor),
                       "--divisor", std::to_string(divisor), "--footprint", (k / 3) % 2 == 0 ? "1" : "5",
                       "--eye", eye, "--target", target, "--fov", format("%.9g", 30 + 70 * unit(rng), 0, 0)});
}

TEST(aovCoverage, EveryPixelOfRandomCamerasMatchesTheUnionArea) {
    const bodyList& list = sceneBodyList();
    std::mt19937_64 rng(20261226);
    for (int k = 0; k < kRandomCameras; ++k) {
        const frameSettings settings = randomCamera(rng, k);
        const renderedImage image = renderImageWithAovs(list, settings, kAovCoverage | kAovBody);
        const coverage::frameCamera frame = coverage::frameCameraOf(settings);
        const coverage::oracle truth(frame.camera, frame.direction, coverage::trianglesOf(list),
                                     list.nearDistance);
        const double window = static_cast<double>(frame.side) * frame.side;
        // Each body alone, for the area it would cover unhidden.
        const std::vector<coverage::worldTriangle> scene = coverage::trianglesOf(list);
        std::vector<std::unique_ptr<coverage::oracle>> alone;
        for (const coverage::worldTriangle& t : scene) {
            alone.push_back(std::make_unique<coverage::oracle>(
                frame.camera, frame.direction, std::vector<coverage::worldTriangle>{t}, list.nearDistance));
        }
        int failing = 0;
        int unhidden = 0;
        std::ostringstream listed;
        for (int i = 0; i < image.rows; ++i) {
            for (int j = 0; j < image.cols; ++j) {
                const size_t index = static_cast<size_t>(i) * image.cols + j;
                const double expected = truth.coveredArea(j, i, frame.side) / window;
                const double covered = image.aovs.coverage[index];
                const double most = image.aovs.bodyCoverage[index];
                const int body = image.aovs.body[index];
                // The body covering most covers at least its share of what is covered, no more than it
                // would alone, and all of that where nothing hides it: where no cell of samples that
                // edges do not cross sees it behind another body. Something that hides it only within
                // crossed cells may take at most those cells' share.
                bool bodyFits = body == kNoBody ? most == 0 && covered == 0
                                                : most <= covered + kCoverageTolerance && most > 0;
                if (body != kNoBody) {
                    const double own =
                        alone[static_cast<size_t>(body)]->coveredArea(j, i, frame.side) / window;
                    bodyFits = bodyFits && most <= own + kCoverageTolerance;
                    const depthSamples::windowSamples all = depthSamples::sampleWindow(
                        frame.camera, frame.direction, scene, j, i, frame.side, kOcclusionSamplesPerSide);
                    const depthSamples::windowSamples one = depthSamples::sampleWindow(
                        frame.camera, frame.direction, {scene[static_cast<size_t>(body)]}, j, i, frame.side,
                        kOcclusionSamplesPerSide);
                    bool hidden = false;
                    for (size_t c = 0; c < all.nearest.size(); ++c) {
                        hidden = hidden || (!all.crossed[c] && one.nearest[c] == 0 && all.nearest[c] != body);
                    }
                    if (!hidden) {
                        ++unhidden;
                        const double crossedShare =
                            static_cast<double>(all.crossedCount) / all.nearest.size();
                        bodyFits = bodyFits && most >= own - crossedShare - kCoverageTolerance;
                    }
                }
                if (!(std::fabs(covered - expected) <= kCoverageTolerance) || !bodyFits) {
                    if (failing++ < 4) {
                        listed << " (" << j << ", " << i << "): " << covered << " covered, " << expected
                               << " expected, body " << image.aovs.body[index] << " covers " << most << ";";
                    }
                }
            }
        }
        EXPECT_EQ(failing, 0) << "camera " << k << ":" << listed.str();
        EXPECT_GT(unhidden, 0) << "camera " << k << ": some window should see its body unhidden";
    }
}

// The per-sample truth of one window: the nearest triangle of each cell's ray and its depth and normal,
// cells that projected edges cross sampled again finer, once.
struct sampledWindow {
    double covered = 0;            // fraction of the window that sees something
    double crossed = 0;            // fraction of the window in finest cells that edges cross
    double depth = NAN;            // mean over the covered part
    double depthSpread = 0;        // largest minus smallest depth seen
    double ruleError = 0;          // a bound on the midpoint rule's error of the mean depth
    vec3 normal;                   // mean over the covered part
    std::vector<double> bodyShare; // fraction of the window per triangle
};

constexpr int kRefinedSamplesPerSide = 8;

void sampleCells(const coverage::frameCamera& frame, const std::vector<coverage::worldTriangle>& scene,
                 double x0, double y0, double side, int n, bool refine, double windowArea, sampledWindow& w,
                 double& lo, double& hi, double& depthSum) {
    const depthSamples::windowSamples s =
        depthSamples::sampleWindow(frame.camera, frame.direction, scene, x0, y0, side, n);
    const double h = side / n;
    const double cell = h * h / windowArea;
    const vec3 axis = frame.direction * (1 / std::sqrt(dot(frame.direction, frame.direction)));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const size_t at = static_cast<size_t>(r) * n + c;
            if (s.crossed[at] && refine) {
                sampleCells(frame, scene, x0 + c * h, y0 + r * h, h, kRefinedSamplesPerSide, false,
                            windowArea, w, lo, hi, depthSum);
                continue;
            }
            if (s.crossed[at]) {
                w.crossed += cell;
            }
            const int k = s.nearest[at];
            if (k < 0) {
                continue;
            }
            const coverage::worldTriangle& t = scene[static_cast<size_t>(k)];
            vec3 n3 = cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
            n3 = n3 * (1 / std::sqrt(dot(n3, n3)));
            // The depth of the triangle's plane along the ray through image point (x, y).
            const auto depthAt = [&](double x, double y) {
                const vec3 d = frame.camera.imagePoint({x, y}) - frame.camera.eye;
                return dot(t.p[0] - frame.camera.eye, n3) / dot(d, n3) * dot(d, axis);
            };
            const double x = x0 + (c + 0.5) * h;
            const double y = y0 + (r + 0.5) * h;
            const double depth = depthAt(x, y);
            // The midpoint rule errs by about a sixth of the second differences over half a cell; twice that.
            const double dxx = depthAt(x + h / 2, y) - 2 * depth + depthAt(x - h / 2, y);
            const double dyy = depthAt(x, y + h / 2) - 2 * depth + depthAt(x, y - h / 2);
            w.ruleError += cell * std::fabs(dxx + dyy) / 3;
            depthSum += cell * depth;
            lo = std::min(lo, depth);
            hi = std::max(hi, depth);
            if (dot(frame.camera.eye - t.p[0], n3) < 0) {
                n3 = -n3; // a two-sided face seen from behind
            }
            w.normal = w.normal + cell * n3;
            w.bodyShare[static_cast<size_t>(k)] += cell;
            w.covered += cell;
        }
    }
}

sampledWindow sampleWindow(const coverage::frameCamera& frame,
                           const std::vector<coverage::worldTriangle>& scene, int j, int i) {
    sampledWindow w;
    w.bodyShare.assign(scene.size(), 0);
    double lo = INFINITY;
    double hi = -INFINITY;
    double depthSum = 0;
    sampleCells(frame, scene, j, i, frame.side, kSamplesPerSide, true,
                static_cast<double>(frame.side) * frame.side, w, lo, hi, depthSum);
    if (w.covered > 0) {
        w.depth = depthSum / w.covered;
        w.depthSpread = hi - lo;
        w.normal = w.normal * (1.0 / w.covered);
        w.ruleError /= w.covered;
    }
    return w;
}

struct cameraCase {
    const char* name;
    std::vector<std::string> options;
};

TEST(aovDepthAndNormal, MatchDensePointSampling) {
    const bodyList& list = sceneBodyList();
    const std::vector<coverage::worldTriangle> scene = coverage::trianglesOf(list);
    // 32 x 24 pixels of each view: pyramids' edges and silhouettes against the floor and the sky, the lamp
    // against the sky, and the floor near the horizon.
    const cameraCase cases[] = {
        {"the start view", {}},
        {"low over the floor, one pyramid before the other",
         {"--eye", "2.5,-3,-0.9", "--target", "0,0,-0.3"}},
        {"close by, wide footprint", {"--eye", "1.2,-1.5,0.3", "--target", "0,0,-0.2", "--footprint", "5"}},
        {"from above", {"--eye", "0.3,-0.8,4", "--target", "0.1,-0.1,-0.8", "--fov", "40"}},
        {"the floor's horizon", {"--eye", "0,-9,-0.97", "--target", "0,0,-0.97", "--fov", "30"}},
    };
    for (const cameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"--size", "512x384", "--divisor", "16"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const frameSettings settings = settingsOf(options);
        const renderedImage image = renderImageWithAovs(list, settings, kAllAovs);
        const coverage::frameCamera frame = coverage::frameCameraOf(settings);
        int failing = 0;
        int mixed = 0;
        std::ostringstream listed;
        for (int i = 0; i < image.rows; ++i) {
            for (int j = 0; j < image.cols; ++j) {
                const size_t index = static_cast<size_t>(i) * image.cols + j;
                const sampledWindow w = sampleWindow(frame, scene, j, i);
                const double depth = image.aovs.depth[index];
                const float* n = &image.aovs.normal[3 * index];
                if (w.covered == 0 && w.crossed == 0) {
                    if (!std::isnan(depth) || n[0] != 0 || n[1] != 0 || n[2] != 0 ||
                        image.aovs.body[index] != kNoBody) {
                        if (failing++ < 4) {
                            listed << " (" << j << ", " << i
                                   << "): sees something where samples see nothing;";
                        }
                    }
                    continue;
                }
                if (w.covered <= 2 * w.crossed) {
                    continue; // what the window sees is a sliver that cells cannot resolve
                }
                mixed += w.depthSpread > 0;
                // The cells that edges cross may show the wrong triangle, each by the whole spread.
                const double share = w.crossed / w.covered;
                const double depthTolerance =
                    share * w.depthSpread + w.ruleError + kFloatSlack * std::fabs(w.depth);
                const double normalTolerance = 2 * share + kFloatSlack;
                const double normalError =
                    std::max({std::fabs(n[0] - w.normal.x), std::fabs(n[1] - w.normal.y),
                              std::fabs(n[2] - w.normal.z)});
                // The body covering most: any body the samples find within the crossed share of the largest.
                const int body = image.aovs.body[index];
                const double largest = *std::max_element(w.bodyShare.begin(), w.bodyShare.end());
                const bool bodyFits =
                    body >= 0 && w.bodyShare[static_cast<size_t>(body)] >= largest - w.crossed &&
                    std::fabs(image.aovs.bodyCoverage[index] - w.bodyShare[static_cast<size_t>(body)]) <=
                        w.crossed + kFloatSlack;
                if (!(std::fabs(depth - w.depth) <= depthTolerance) || !(normalError <= normalTolerance) ||
                    !bodyFits) {
                    if (failing++ < 4) {
                        listed << " (" << j << ", " << i << "): depth " << depth << " sampled " << w.depth
                               << " (allowed " << depthTolerance << ", spread " << w.depthSpread
                               << ", crossed " << w.crossed << ", covered " << w.covered
                               << "), normal off by " << normalError << ", body " << body << ";";
                    }
                }
            }
        }
        EXPECT_EQ(failing, 0) << listed.str();
        EXPECT_GT(mixed, 0) << "the view should hold windows of varying depth";
    }
}

TEST(aovPlanes, LeaveTheColourBytesAsTheyAre) {
    const bodyList& list = sceneBodyList();
    const frameSettings settings =
        settingsOf({"--size", "256x192", "--divisor", "4", "--eye", "1.2,-1.5,0.3", "--target", "0,0,-0.2"});
    const renderedImage plain = renderImage(list, settings);
    const renderedImage with = renderImageWithAovs(list, settings, kAllAovs);
    EXPECT_EQ(plain.rgba, with.rgba);
    EXPECT_TRUE(std::equal(plain.colors.begin(), plain.colors.end(), with.colors.begin()));
    EXPECT_TRUE(plain.aovs.coverage.empty());
}

} // namespace
