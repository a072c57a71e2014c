#include <gtest/gtest.h>

#include <string>

#include "apps/window/fly_speed.h"
#include "bodies/body_list.h"
#include "bodies/scene_file.h"
#include "tests/support/temp_folder.h"

namespace {

// An OBJ text of two triangles: a lamp (material "lamp", emitting) of side lampSide and, unless its side
// is 0, a white triangle of sides x, y, z spanning a box of those extents.
std::string twoFaces(double lampSide, double x, double y, double z) {
    std::string text = "mtllib m.mtl\n";
    text += "v 0 0 0\nv " + std::to_string(lampSide) + " 0 0\nv 0 0 " + std::to_string(lampSide) + "\n";
    text += "usemtl lamp\nf 1 2 3\n";
    if (x > 0) {
        text += "v 0 0 0\nv " + std::to_string(x) + " " + std::to_string(y) + " 0\nv 0 " + std::to_string(y) +
                " " + std::to_string(z) + "\nusemtl white\nf 4 5 6\n";
    }
    return text;
}

} // namespace

TEST(sceneFlySpeed, CrossesTheOrdinaryBodiesLongestSideInTenSeconds) {
    struct speedCase {
        const char* name;
        double lampSide, x, y, z;
        float speed;
    };
    const speedCase cases[] = {
        {"the built-in scene's size keeps its speed", 1, 20, 3, 4, 2},
        {"millimetres", 10, 556, 548.8, 559.2, 55.92f},
        {"the longest side is any axis", 1, 3, 4, 50, 5},
        {"a large lamp does not count", 1000, 20, 1, 1, 2},
        {"lights alone count when nothing else is there", 30, 0, 0, 0, 3},
    };
    tempFolder folder;
    folder.write("m.mtl", "newmtl lamp\nKe 1 1 1\nnewmtl white\nKd 1 1 1\n");
    for (const speedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("scene.obj", twoFaces(c.lampSide, c.x, c.y, c.z));
        std::string error;
        const auto list = loadSceneFile(path, sceneOptions{}, error);
        ASSERT_TRUE(list) << error;
        EXPECT_FLOAT_EQ(sceneFlySpeed(*list), c.speed);
    }
}
