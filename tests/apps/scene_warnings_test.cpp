/*
 * Builds scenes with known faults and checks the warning lines they produce, then checks that the
 * sample scenes produce none. A scene is loaded into a bodyList, and warningsOf aims a camera,
 * renders a small image and collects the light warnings followed by the view warnings. The fault
 * tables depend on that order, since they match line k against the kth expected fragment. The
 * many-lamps test calls lightWarnings directly, so it needs no camera or image.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/framing.h"
#include "apps/headless/scene_warnings.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "render/render_frame.h"
#include "tests/support/cube_scene.h"
#include "tests/support/small_frames.h"
#include "tests/support/temp_folder.h"

namespace {

// A view in navigation coordinates, z up: the scene's (x, y, z) is (x, -z, y) here, so an eye at y
// = -6 stands at scene z = 6.
struct navigationCamera {
    fvec3 eye;
    fvec3 target;
};

// Seen from the front, above and to the right: the cube on its floor, the lamp out of view.
constexpr navigationCamera kAbove = {{6, -6, 5}, {0, 0, 0.5f}};

// Two-sidedness is set on the loaded bodies, not written to the scene file. A failed load is
// recorded as a test failure and returns null, so callers must check the result before using it.
std::unique_ptr<bodyList> loadCube(const tempFolder& folder, const cubeScene& s, bool twoSided = false) {
    std::string error;
    std::unique_ptr<bodyList> list = loadSceneFile(writeCubeScene(folder.path(), "cube", s).string(), error);
    EXPECT_TRUE(list) << error;
    // EXPECT_TRUE does not stop the function, so without this check a failed load would
    // dereference null.
    if (list && twoSided) {
        makeTwoSided(*list);
    }
    return list;
}

// Every warning of the scene and of its view, rendered small with the default tone.
std::vector<std::string> warningsOf(const bodyList& list, const navigationCamera& camera) {
    // The same aimed settings go to renderImage and to viewWarnings, so the warnings are judged on
    // the view that the image shows.
    frameSettings s = smallFrame(48, 36);
    std::string error;
    EXPECT_TRUE(aimCamera(camera.eye, camera.target, s, error)) << error;
    std::vector<std::string> lines = lightWarnings(list);
    const renderedImage image = renderImage(list, s);
    for (const std::string& line : viewWarnings(list, s, image, true)) {
        lines.push_back(line);
    }
    return lines;
}

// An empty list gives an empty string, so comparing with "" checks for no warnings and prints the
// unexpected ones on failure.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    return all;
}

TEST(sceneWarnings, EachFaultOfTheCubeSceneIsNamed) {
    struct testCase {
        const char* name;
        cubeScene scene;
        navigationCamera camera;
        bool twoSided;
        std::vector<const char*> expected; // a part of each warning, in order
    };
    // Each variant starts from the default cubeScene, which the "sound" row expects to give no
    // warning, so a warning can be traced to the fields changed here.
    cubeScene insideOut;
    insideOut.cubeOutwards = false;
    cubeScene lampUp;
    lampUp.lampDown = false;
    cubeScene floorDown;
    floorDown.cube = false;
    floorDown.floorUp = false;
    cubeScene dim;
    // The lamp still emits, so the row expects advice about exposure instead of the "black
    // wherever" warning.
    dim.lampEmission = 1e-4;
    const testCase cases[] = {
        {"sound", {}, kAbove, false, {}},
        {"cube wound inside out", insideOut, kAbove, false, {"wound inside out"}},
        {"two-sided mends the cube wound inside out", insideOut, kAbove, true, {}},
        {"lamp facing up", lampUp, kAbove, false, {"faces away from every ordinary body", "black wherever"}},
        {"floor alone, wound down", floorDown, kAbove, false, {"every face in view faces away"}},
        {"two-sided shows the floor wound down", floorDown, kAbove, true, {}},
        {"from below the floor", {}, {{3, -3, -0.5f}, {0, 0, 0.5f}}, false, {"black wherever", "not closed"}},
        {"inside the cube", {}, {{0, 0, 1}, {0, 5, 1}}, false, {"the camera is inside it"}},
        {"looking away", {}, {{0, -10, 1}, {0, -20, 1}}, false, {"sees no face of the scene"}},
        {"lit too dimly for the bytes", dim, kAbove, false, {"--auto-exposure or --exposure brightens it"}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes its scene under the name "cube", so a folder of its own keeps one
        // case's files from the next.
        tempFolder folder;
        const std::unique_ptr<bodyList> list = loadCube(folder, c.scene, c.twoSided);
        ASSERT_TRUE(list);
        const std::vector<std::string> lines = warningsOf(*list, c.camera);
        // This must stop the test: the loop below indexes expected by the number of lines, and a
        // surplus warning would read past its end. An empty expected list demands silence.
        ASSERT_EQ(lines.size(), c.expected.size()) << joinedLines(lines);
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_NE(lines[k].find(c.expected[k]), std::string::npos) << lines[k];
        }
    }
}

// The first kMaxLightWarnings lights get a line each and the rest share one closing line.
TEST(sceneWarnings, DarkLightsAreCountedBeyondTheFirstFew) {
    // Five lamps of their own materials, all shining up, over a floor.
    std::string obj = "mtllib m.mtl\nv -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\n";
    std::string mtl = "newmtl white\nKd 1 1 1\n";
    // Lamp k hangs at height 3 + k with red emission k + 1. The differing emissions let the
    // messages be matched to lamps.
    for (int k = 0; k < 5; ++k) {
        const std::string y = std::to_string(3 + k);
        obj += "v -1 " + y + " -1\nv 1 " + y + " -1\nv 1 " + y + " 1\n";
        mtl += "newmtl lamp" + std::to_string(k) + "\nKe " + std::to_string(k + 1) + " 1 1\n";
    }
    for (int k = 0; k < 5; ++k) {
        // OBJ indices start at 1 and run through the whole file. The floor takes 1 to 4, so lamp 0
        // has 5 to 7 and lamp 4 has 17 to 19.
        const int first = 5 + 3 * k;
        // The corners are listed backwards to turn the front upwards: from (1, y, 1), the edges
        // (0, 0, -2) and (-2, 0, -2) have the cross product (0, 4, 0).
        obj += "usemtl lamp" + std::to_string(k) + "\nf " + std::to_string(first + 2) + " " +
               std::to_string(first + 1) + " " + std::to_string(first) + "\n";
    }
    obj += "usemtl white\nf 1 4 3 2\n";
    tempFolder folder;
    // Both streams are temporaries that close at the end of their statements, so the files are
    // complete before the load reads them.
    std::ofstream(folder.path() / "m.mtl") << mtl;
    std::ofstream(folder.path() / "lamps.obj") << obj;
    std::string error;
    const std::unique_ptr<bodyList> list = loadSceneFile(folder.file("lamps.obj"), error);
    ASSERT_TRUE(list) << error;
    const std::vector<std::string> lines = lightWarnings(*list);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kMaxLightWarnings + 1)) << joinedLines(lines);
    EXPECT_EQ(lines[0].find("a light of 1 triangle, emission 1 1 1, faces away"), 0u) << lines[0];
    EXPECT_EQ(lines[2].find("a light of 1 triangle, emission 3 1 1, faces away"), 0u) << lines[2];
    // Five lamps less the three named above.
    EXPECT_EQ(lines[3], "2 more lights face away from every ordinary body");
}

// No false alarms: the sample scenes from their framing views and the built-in scene from its start.
TEST(sceneWarnings, SampleScenesWarnOfNothing) {
    struct testCase {
        const char* file;
        sceneOptions options;
    };
    // The torus file has no lights of its own and fails to load without the rig.
    sceneOptions zUpRig;
    zUpRig.up = sceneUp::z;
    zUpRig.lightRig = true;
    const testCase cases[] = {{"builtin.obj", {}},
                              {"cornell_box.obj", {}},
                              {"sphere.obj", {}},
                              {"blocks.gltf", {}},
                              {"torus.ply", zUpRig}};
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        const std::unique_ptr<bodyList> list =
            loadSceneFile(std::string(PENUMBRA_SCENES) + "/" + c.file, c.options, error);
        ASSERT_TRUE(list) << error;
        // 64 by 48 has the same 4:3 shape as the 48 by 36 image in warningsOf, so the framing
        // computed here also suits that render.
        frameSettings s = smallFrame(64, 48);
        const sceneView view = framingView(*list, s.fov, s.windowWidth, s.windowHeight);
        EXPECT_EQ(joinedLines(warningsOf(*list, {view.eye, view.target})), "");
    }
    EXPECT_EQ(joinedLines(warningsOf(sceneBodyList(), {kBuiltinStartEye, {0.5f, 4.5f, 2}})), "");
}

} // namespace
