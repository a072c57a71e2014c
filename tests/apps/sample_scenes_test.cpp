// The scene files in scenes/: what they hold, checked against what they were made from, and how they
// render and frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/framing.h"
#include "apps/headless/render_command.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/obj_text.h"
#include "bodies/scene_bounds.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "tests/support/process_run.h"
#include "tests/support/small_frames.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The built-in scene from its file may differ from the built-in image by one level in a packed byte.
constexpr int kLevelTolerance = 1;

// Areas of triangles with corners given to a tenth of a millimetre: a few roundings of numbers near 1e5.
constexpr double kAreaTolerance = 1e-6;

constexpr double kPi = 3.14159265358979323846;

// A polyhedron of 1280 triangles inscribed in a sphere holds over 99% of its volume.
constexpr double kInscribedVolumeShare = 0.98;

// A coloured wall's own channel outweighs another by at least this factor in its albedo and its pixels.
constexpr int kColourDominance = 2;

std::unique_ptr<bodyList> loadSample(const std::string& name, const sceneOptions& options = {}) {
    std::string error;
    std::unique_ptr<bodyList> list = loadSceneFile(std::string(PENUMBRA_SCENES) + "/" + name, options, error);
    EXPECT_TRUE(list) << error;
    return list;
}

const polyBody& polyAt(const bodyList& list, int k) {
    return dynamic_cast<const polyBody&>(*list.bodies[k]);
}

// A body's single triangle's corners in their order.
void cornersOf(const polyBody& b, vec3& p0, vec3& p1, vec3& p2) {
    const indexTriple& t = b.triangles[0];
    p0 = b.points[t.i0];
    p1 = b.points[t.i1];
    p2 = b.points[t.i2];
}

vec3 normalOf(const polyBody& b) {
    vec3 p0, p1, p2;
    cornersOf(b, p0, p1, p2);
    return cross(p1 - p0, p2 - p0);
}

fcolor albedoOf(const body& b) {
    const auto& lambertian = dynamic_cast<const lambertianShader&>(*b.surfaceShader);
    return dynamic_cast<const flatColorShader&>(*lambertian.base).color;
}

TEST(sampleScenes, BuiltinSceneFileHoldsTheBuiltinBodies) {
    const std::unique_ptr<bodyList> file = loadSample("builtin.obj");
    ASSERT_TRUE(file);
    const std::unique_ptr<bodyList> builtin = buildScene();
    ASSERT_EQ(file->lightCount, builtin->lightCount);
    ASSERT_EQ(file->drawCount, builtin->drawCount);
    for (int k = 0; k < builtin->drawCount; ++k) {
        SCOPED_TRACE(k);
        vec3 a[3];
        vec3 b[3];
        cornersOf(polyAt(*file, k), a[0], a[1], a[2]);
        cornersOf(polyAt(*builtin, k), b[0], b[1], b[2]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(a[c].x, b[c].x);
            EXPECT_EQ(a[c].y, b[c].y);
            EXPECT_EQ(a[c].z, b[c].z);
        }
        EXPECT_EQ(file->bodies[k]->twoSided, builtin->bodies[k]->twoSided);
    }
}

TEST(sampleScenes, BuiltinSceneFileRendersTheBuiltinImage) {
    const std::unique_ptr<bodyList> file = loadSample("builtin.obj");
    ASSERT_TRUE(file);
    // The start frame, and a view from the side that sees both pyramids' shadows.
    std::vector<frameSettings> frames = {smallFrame(96, 72), smallFrame(96, 72)};
    std::string error;
    ASSERT_TRUE(aimCamera({3, -3, 1.5f}, {0, 0, 0}, frames[1], error)) << error;
    for (const frameSettings& s : frames) {
        const renderedImage a = renderImage(*file, s);
        const renderedImage b = renderImage(sceneBodyList(), s);
        ASSERT_EQ(a.rgba.size(), b.rgba.size());
        EXPECT_LE(worstLevelDifference(a, b), kLevelTolerance);
    }
}

// The built-in scene's file with every coordinate times 1000, seen from a camera scaled alike: the near
// distance follows the size, so the image is the built-in one.
TEST(sampleScenes, BuiltinSceneInMillimetresRendersTheBuiltinImage) {
    std::ifstream objFile(std::string(PENUMBRA_SCENES) + "/builtin.obj");
    std::stringstream scaled;
    std::string line;
    while (std::getline(objFile, line)) {
        double x, y, z;
        if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
            char text[128];
            std::snprintf(text, sizeof text, "v %.17g %.17g %.17g", 1000 * x, 1000 * y, 1000 * z);
            line = text;
        }
        scaled << line << "\n";
    }
    const std::string mtl = readText(std::string(PENUMBRA_SCENES) + "/builtin.mtl");
    class oneMaterialFile final : public materialSource {
      public:
        explicit oneMaterialFile(const std::string& text) : text_(text) {}
        bool read(const std::string&, std::string& text, std::string& shownName) override {
            text = text_;
            shownName = "builtin.mtl";
            return true;
        }

      private:
        const std::string& text_;
    } materials(mtl);
    std::string error;
    const std::unique_ptr<bodyList> list = loadSceneText(scaled.str(), "builtin_mm.obj", materials, error);
    ASSERT_TRUE(list) << error;
    EXPECT_EQ(list->nearDistance, 1000 * kDefaultNearDistance);
    EXPECT_EQ(sceneBodyList().nearDistance, kDefaultNearDistance);

    frameSettings unit = smallFrame(96, 72);
    frameSettings milli = unit;
    ASSERT_TRUE(aimCamera({0, -3, 1.7f}, {0, 0, 0.5f}, unit, error)) << error;
    ASSERT_TRUE(aimCamera({0, -3000, 1700}, {0, 0, 500}, milli, error)) << error;
    const renderedImage a = renderImage(*list, milli);
    const renderedImage b = renderImage(sceneBodyList(), unit);
    ASSERT_EQ(a.rgba.size(), b.rgba.size());
    int worst = 0;
    for (size_t k = 0; k < a.rgba.size(); ++k) {
        worst = std::max(worst, std::abs(int(a.rgba[k]) - int(b.rgba[k])));
    }
    EXPECT_LE(worst, kLevelTolerance);
}

// The box's published corners, in millimetres.
TEST(sampleScenes, CornellBoxHasItsPublishedShape) {
    const std::unique_ptr<bodyList> box = loadSample("cornell_box.obj");
    ASSERT_TRUE(box);
    // The light quad as two triangles, facing down; the floor, back and two walls two each, the ceiling
    // eight around the light's opening, the blocks five faces of two each.
    ASSERT_EQ(box->lightCount, 2);
    // About 28 built-in scenes across: ten times the built-in near distance.
    EXPECT_DOUBLE_EQ(box->nearDistance, 10 * kDefaultNearDistance);
    ASSERT_EQ(box->drawCount - box->lightCount, 2 + 2 + 2 + 2 + 8 + 10 + 10);
    double lightArea = 0;
    for (int k = 0; k < 2; ++k) {
        const vec3 n = normalOf(polyAt(*box, k));
        EXPECT_LT(n.y, 0);
        lightArea += 0.5 * std::sqrt(dot(n, n));
    }
    EXPECT_NEAR(lightArea, 130.0 * 105.0, kAreaTolerance);

    vec3 low, high;
    ASSERT_TRUE(sceneBounds(*box, 0, box->drawCount, low, high));
    EXPECT_EQ(low.x, 0);
    EXPECT_EQ(low.y, 0);
    EXPECT_EQ(low.z, 0);
    EXPECT_EQ(high.x, 556.0);
    EXPECT_EQ(high.y, 548.8);
    EXPECT_EQ(high.z, 559.2);

    // The ceiling less the opening: the published ceiling's rectangle less the light's.
    double ceiling = 0;
    for (int k = box->lightCount; k < box->drawCount; ++k) {
        vec3 p0, p1, p2;
        cornersOf(polyAt(*box, k), p0, p1, p2);
        if (p0.y == 548.8 && p1.y == 548.8 && p2.y == 548.8) {
            const vec3 n = normalOf(polyAt(*box, k));
            EXPECT_LT(n.y, 0);
            ceiling += -0.5 * n.y;
        }
    }
    EXPECT_NEAR(ceiling, 556.0 * 559.2 - 130.0 * 105.0, kAreaTolerance);

    // The wall at x = 0 (on the camera's right) is green, the one near x = 556 red, both facing inwards.
    int green = 0;
    int red = 0;
    for (int k = box->lightCount; k < box->drawCount; ++k) {
        vec3 p0, p1, p2;
        cornersOf(polyAt(*box, k), p0, p1, p2);
        const fcolor albedo = albedoOf(*box->bodies[k]);
        const vec3 n = normalOf(polyAt(*box, k));
        if (p0.x == 0 && p1.x == 0 && p2.x == 0) {
            ++green;
            EXPECT_GT(albedo.g, kColourDominance * albedo.r);
            EXPECT_GT(n.x, 0);
        } else if (p0.x > 549 && p1.x > 549 && p2.x > 549) {
            ++red;
            EXPECT_GT(albedo.r, kColourDominance * albedo.g);
            EXPECT_LT(n.x, 0);
        }
    }
    EXPECT_EQ(green, 2);
    EXPECT_EQ(red, 2);
}

TEST(sampleScenes, CornellBoxFromThePublishedCameraShowsItsColours) {
    const std::unique_ptr<bodyList> box = loadSample("cornell_box.obj");
    ASSERT_TRUE(box);
    // The camera of the measurements, in the navigation's coordinates (z up): a 25 mm square film 35 mm
    // behind the lens.
    frameSettings s = smallFrame(64, 64);
    s.fov = static_cast<float>(2 * std::atan(12.5 / 35) * 180 / kPi);
    std::string error;
    ASSERT_TRUE(aimCamera({278, 800, 273}, {278, 0, 273}, s, error)) << error;
    const renderedImage image = renderImage(*box, s);
    ASSERT_EQ(image.cols, 64);
    const auto pixel = [&](int col, int rowFromTop) {
        const size_t k = 4 * (static_cast<size_t>(63 - rowFromTop) * 64 + col);
        return std::array<int, 3>{image.rgba[k], image.rgba[k + 1], image.rgba[k + 2]};
    };
    // The red wall on the left and the green one on the right, halfway up; the light at the top centre.
    const auto left = pixel(4, 24);
    const auto right = pixel(59, 24);
    const auto light = pixel(32, 9);
    EXPECT_GT(left[0], kColourDominance * left[1]) << left[0] << " " << left[1];
    EXPECT_GT(right[1], kColourDominance * right[0]) << right[0] << " " << right[1];
    EXPECT_EQ(light[0], 255);
    EXPECT_EQ(light[1], 255);
    EXPECT_EQ(light[2], 255);
}

TEST(sampleScenes, SphereIsClosedAndFacesOutwards) {
    const std::unique_ptr<bodyList> scene = loadSample("sphere.obj");
    ASSERT_TRUE(scene);
    // The lamp and the sky; the floor and 20 * 4^3 sphere triangles.
    ASSERT_EQ(scene->lightCount, 2);
    ASSERT_EQ(scene->drawCount, 2 + 1 + 1280);
    // Every directed edge once, and its reverse once: a closed surface with one orientation.
    using point = std::tuple<double, double, double>;
    std::map<std::pair<point, point>, int> edges;
    const auto key = [](const vec3& p) { return point(p.x, p.y, p.z); };
    double volume = 0;
    for (int k = 3; k < scene->drawCount; ++k) {
        vec3 p[3];
        cornersOf(polyAt(*scene, k), p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c) {
            ++edges[{key(p[c]), key(p[(c + 1) % 3])}];
        }
        // Divergence theorem about the centre (0, -0.1, 0): positive for outward fronts.
        const vec3 centre = {0, -0.1, 0};
        volume += dot(p[0] - centre, cross(p[1] - centre, p[2] - centre)) / 6;
    }
    EXPECT_EQ(edges.size(), 3u * 1280);
    for (const auto& e : edges) {
        ASSERT_EQ(e.second, 1);
        const auto reverse = edges.find({e.first.second, e.first.first});
        ASSERT_TRUE(reverse != edges.end());
    }
    // Inscribed in the sphere of radius 0.85, so a little less than its volume.
    const double sphere = 4.0 / 3 * kPi * 0.85 * 0.85 * 0.85;
    EXPECT_LT(volume, sphere);
    EXPECT_GT(volume, kInscribedVolumeShare * sphere);
}

// scripts/make-sphere-scene goes up to the level whose file a scene file may still be, and refuses
// anything else on one line without writing a file (level 99 would run until memory ran out).
TEST(sampleScenes, SphereScriptStopsAtTheLargestLoadableLevel) {
    const std::string script = std::string(PENUMBRA_SCRIPTS) + "/make-sphere-scene";
    tempFolder folder;
    ASSERT_EQ(runProgram({"python3", script, "7", folder.file("top.obj")}), 0);
    const std::string top = readText(folder.path() / "top.obj");
    std::istringstream lines(top);
    int faces = 0;
    for (std::string line; std::getline(lines, line);) {
        faces += line.rfind("f ", 0) == 0 ? 1 : 0;
    }
    // 20 * 4^7 sphere triangles, the lamp, the sky and the floor.
    EXPECT_EQ(faces, 20 * (1 << 14) + 3);
    EXPECT_LE(top.size(), objFile::kMaxFileBytes);
    fs::remove(folder.path() / "top.obj");
    fs::remove(folder.path() / "top.mtl");

    for (const char* level : {"8", "99", "100000", "-1", "three", "", "\u0663"}) {
        SCOPED_TRACE(level);
        const std::string err = folder.file("err");
        // The shell runs the script with its standard error in a file.
        EXPECT_EQ(runProgram({"sh", "-c", "python3 \"$0\" \"$1\" \"$2\" 2>\"$3\"", script, level,
                              folder.file("big.obj"), err}),
                  1);
        const std::string message = readText(err);
        EXPECT_EQ(message.rfind("make-sphere-scene: LEVEL must be a whole number in 0..7", 0), 0u) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        fs::remove(err);
        EXPECT_TRUE(fs::is_empty(folder.path()));
    }
}

// The glTF and PLY samples are what scripts/make-format-scenes makes, byte for byte.
TEST(sampleScenes, MeshSamplesAreWhatTheirScriptMakes) {
    tempFolder folder;
    ASSERT_EQ(runProgram({"python3", std::string(PENUMBRA_SCRIPTS) + "/make-format-scenes",
                          folder.path().string(), "blocks.gltf", "torus.ply"}),
              0);
    for (const char* name : {"blocks.gltf", "torus.ply"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> made = readFile(folder.path() / name);
        EXPECT_FALSE(made.empty());
        EXPECT_EQ(made, readFile(std::string(PENUMBRA_SCENES) + "/" + name));
    }
}

// The blocks: three boxes of their base colours on a grey floor, a lamp of 48 times its emissive factor
// and a sky of its factor alone; the torus: 2 floor and 32 x 16 x 2 torus triangles, lit by the rig.
TEST(sampleScenes, MeshSamplesHoldTheirScenes) {
    const std::unique_ptr<bodyList> blocks = loadSample("blocks.gltf");
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->lightCount, 3);
    EXPECT_EQ(blocks->drawCount, 3 + 2 + 3 * 12);
    const auto flat = [](const body& b) {
        return dynamic_cast<const flatColorShader&>(*b.surfaceShader).color;
    };
    EXPECT_EQ(flat(*blocks->bodies[0]), (fcolor{48, 42, 36, 1}));
    EXPECT_EQ(flat(*blocks->bodies[2]), (fcolor{0.25f, 0.3125f, 0.5f, 1}));
    EXPECT_EQ(albedoOf(*blocks->bodies[3]), (fcolor{0.75f, 0.75f, 0.75f, 1}));
    EXPECT_EQ(albedoOf(*blocks->bodies[5]), (fcolor{0.75f, 0.25f, 0.1875f, 1}));

    std::string error;
    EXPECT_FALSE(loadSceneFile(std::string(PENUMBRA_SCENES) + "/torus.ply", error));
    EXPECT_NE(error.find("use --light-rig"), std::string::npos) << error;
    sceneOptions zUpRig;
    zUpRig.up = sceneUp::z;
    zUpRig.lightRig = true;
    const std::unique_ptr<bodyList> torus = loadSample("torus.ply", zUpRig);
    ASSERT_TRUE(torus);
    EXPECT_EQ(torus->lightCount, 2);
    EXPECT_EQ(torus->drawCount, 2 + 2 + 32 * 16 * 2);
    // Read with z up, the floor lies at height 0 and the torus rests on it.
    vec3 low, high;
    ASSERT_TRUE(sceneBounds(*torus, torus->lightCount, torus->drawCount, low, high));
    EXPECT_EQ(low.y, 0);
    EXPECT_EQ(high.y, 1.5);
}

// From the framing view, every corner of the ordinary bodies' bounds lies in front of the eye and inside
// the field of view, projected with the level frame computed independently in double precision.
TEST(framingView, ShowsTheWholeSceneOfEverySample) {
    struct testCase {
        const char* file;
        float width;
        float height;
        float fov;
        sceneOptions options;
    };
    sceneOptions zUpRig;
    zUpRig.up = sceneUp::z;
    zUpRig.lightRig = true;
    const testCase cases[] = {{"builtin.obj", 1024, 768, 70, {}},    {"cornell_box.obj", 1024, 768, 70, {}},
                              {"cornell_box.obj", 300, 900, 30, {}}, {"sphere.obj", 640, 480, 100, {}},
                              {"blocks.gltf", 1024, 768, 70, {}},    {"torus.ply", 1024, 768, 70, zUpRig},
                              {"torus.ply", 400, 900, 40, zUpRig}};
    for (const testCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.fov));
        const std::unique_ptr<bodyList> list = loadSample(c.file, c.options);
        ASSERT_TRUE(list);
        const sceneView view = framingView(*list, c.fov, c.width, c.height);
        vec3 low, high;
        ASSERT_TRUE(sceneBounds(*list, list->lightCount, list->drawCount, low, high));
        // Navigation coordinates (z up) of the scene's (x, y, z): (x, -z, y).
        const vec3 eye = {view.eye.x, view.eye.y, view.eye.z};
        const vec3 target = {view.target.x, view.target.y, view.target.z};
        const vec3 forward = (1 / std::sqrt(dot(target - eye, target - eye))) * (target - eye);
        const vec3 sideways = cross(forward, {0, 0, 1});
        const vec3 right = (1 / std::sqrt(dot(sideways, sideways))) * sideways;
        const vec3 up = cross(right, forward);
        const double halfWidth = std::tan(c.fov * kPi / 360);
        const double halfHeight = halfWidth * c.height / c.width;
        for (int k = 0; k < 8; ++k) {
            const vec3 p = {k & 1 ? high.x : low.x, -(k & 2 ? high.z : low.z), k & 4 ? high.y : low.y};
            const vec3 d = p - eye;
            const double depth = dot(d, forward);
            ASSERT_GT(depth, 0);
            EXPECT_LE(std::fabs(dot(d, right)) / depth, halfWidth) << k;
            EXPECT_LE(std::fabs(dot(d, up)) / depth, halfHeight) << k;
        }
    }
}

// A scene without walls that face one way is seen from 30 degrees above the horizon, its bounds centred
// and as large as the field of view allows (one pair of opposite image edges touched, within the margin);
// the Cornell box stays level, at its open side.
TEST(framingView, LooksDownOnScenesWithoutWallsAndFillsTheImage) {
    struct testCase {
        const char* file;
        float width;
        float height;
        float fov;
        sceneOptions options;
        bool level;
    };
    sceneOptions zUpRig;
    zUpRig.up = sceneUp::z;
    zUpRig.lightRig = true;
    const testCase cases[] = {
        {"builtin.obj", 1024, 768, 70, {}, false},  {"sphere.obj", 640, 480, 100, {}, false},
        {"sphere.obj", 300, 900, 30, {}, false},    {"blocks.gltf", 1024, 768, 70, {}, false},
        {"torus.ply", 400, 900, 40, zUpRig, false}, {"cornell_box.obj", 1024, 768, 70, {}, true}};
    // The framing leaves 2% of each half-angle's tangent free; float eyes move the edges a little more.
    constexpr double kFilled = 0.97;
    for (const testCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.fov));
        const std::unique_ptr<bodyList> list = loadSample(c.file, c.options);
        ASSERT_TRUE(list);
        const sceneView view = framingView(*list, c.fov, c.width, c.height);
        const vec3 eye = {view.eye.x, view.eye.y, view.eye.z};
        const vec3 target = {view.target.x, view.target.y, view.target.z};
        const vec3 forward = (1 / std::sqrt(dot(target - eye, target - eye))) * (target - eye);
        if (c.level) {
            EXPECT_EQ(forward.z, 0);
            continue;
        }
        EXPECT_NEAR(forward.z, -0.5, 1e-6); // sin 30 degrees, downwards
        const vec3 sideways = cross(forward, {0, 0, 1});
        const vec3 right = (1 / std::sqrt(dot(sideways, sideways))) * sideways;
        const vec3 up = cross(right, forward);
        const double halfWidth = std::tan(c.fov * kPi / 360);
        const double halfHeight = halfWidth * c.height / c.width;
        vec3 low, high;
        ASSERT_TRUE(sceneBounds(*list, list->lightCount, list->drawCount, low, high));
        double left = 0, rightmost = 0, bottom = 0, top = 0; // in shares of the half-angle's tangent
        for (int k = 0; k < 8; ++k) {
            const vec3 p = {k & 1 ? high.x : low.x, -(k & 2 ? high.z : low.z), k & 4 ? high.y : low.y};
            const vec3 d = p - eye;
            const double depth = dot(d, forward);
            left = std::min(left, dot(d, right) / depth / halfWidth);
            rightmost = std::max(rightmost, dot(d, right) / depth / halfWidth);
            bottom = std::min(bottom, dot(d, up) / depth / halfHeight);
            top = std::max(top, dot(d, up) / depth / halfHeight);
        }
        EXPECT_LE(std::max({-left, rightmost, -bottom, top}), 1);
        EXPECT_NEAR(left + rightmost, 0, 1e-4); // centred
        EXPECT_NEAR(bottom + top, 0, 1e-4);
        EXPECT_GE(std::max(rightmost, top), kFilled);
    }
}

} // namespace
