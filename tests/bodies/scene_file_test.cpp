/*
 * Checks that OBJ text and its material files become a list of triangle bodies with the lights in
 * front, or are refused with a one-line message that begins with the name of the file at fault.
 * Most tests build the scene as a string and load it with materials held in memory; the
 * loadSceneFile tests write real files into a temporary folder. Accepted scenes are read back
 * through helpers that cast bodies and shaders to their concrete types, and cross products of the
 * corners give area and facing. The last test feeds in seeded random edits of a good scene.
 */
#include "bodies/scene_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/shader.h"
#include "tests/support/random_cases.h"
#include "tests/support/temp_folder.h"

namespace {

// Sums of a few products of short decimals: a few roundings.
constexpr double kAreaTolerance = 1e-12;

constexpr int kMutatedFiles = randomCases(3000);

// Material files held in memory, by the name the OBJ gives.
class memoryMaterials final : public materialSource {
  public:
    explicit memoryMaterials(std::map<std::string, std::string> files) : files_(std::move(files)) {}
    // Matches the whole name exactly, blanks included. On a miss it returns false and leaves both
    // outputs alone; on a hit shownName becomes the name that error messages begin with, as in
    // "m.mtl:2: Ke: ...".
    bool read(const std::string& name, std::string& text, std::string& shownName) override {
        const auto found = files_.find(name);
        if (found == files_.end()) {
            return false;
        }
        text = found->second;
        shownName = name;
        return true;
    }

  private:
    std::map<std::string, std::string> files_;
};

// Fixes both names: the OBJ is reported as scene.obj, and its materials are found only if it says
// "mtllib m.mtl". The expected messages below rely on these names. The material source lives only
// until the call returns.
std::unique_ptr<bodyList> load(const std::string& obj, const std::string& mtl, std::string& error) {
    memoryMaterials materials({{"m.mtl", mtl}});
    return loadSceneText(obj, "scene.obj", materials, error);
}

const polyBody& polyAt(const bodyList& list, int k) {
    return dynamic_cast<const polyBody&>(*list.bodies[k]);
}

// Any c other than 0 and 1 gives the third corner. Follows the index triple, so corners come in
// the order of the face's winding, whatever the order of the points.
vec3 corner(const polyBody& b, int c) {
    const indexTriple& t = b.triangles[0];
    return b.points[c == 0 ? t.i0 : c == 1 ? t.i1 : t.i2];
}

// Points to the side from which the corners run counter-clockwise, and is twice the triangle's
// area long. For (0,0,-2), (0,1,-2), (1,0,-2) it is (0,0,-1): area 0.5, facing -z.
vec3 crossOf(const polyBody& b) {
    return cross(corner(b, 1) - corner(b, 0), corner(b, 2) - corner(b, 0));
}

fcolor flatColorOf(const shader& s) {
    return dynamic_cast<const flatColorShader&>(s).color;
}

// A lit body's colour sits one level deeper than a light's: the Lambertian shader holds a base
// shader, and that one is the flat colour. For a light, call flatColorOf on the surface shader
// itself.
fcolor albedoOf(const body& b) {
    const auto& lambertian = dynamic_cast<const lambertianShader&>(*b.surfaceShader);
    return flatColorOf(*lambertian.base);
}

// Exact comparison works because the colours used here, such as 0.5, 0.25 and 0.125, have exact
// binary values.
void expectColor(const fcolor& c, float r, float g, float b) {
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
}

// The lamp has both Ke and Kd, to show that its light takes the colour of Ke. The last material
// has neither, so its faces must fall back to white.
const char kMaterials[] = "newmtl lamp\n"
                          "Ke 2 3 4\n"
                          "Kd 0.5 0.5 0.5\n"
                          "newmtl red\n"
                          "Kd 0.5 0.25 0.125\n"
                          "newmtl plain\n"
                          "Ns 10\n";

// A face of each kind; the light comes last in the file but first in the list.
const char kMapped[] = "mtllib m.mtl\n"
                       "v 0 0 -2\nv 1 0 -2\nv 0 1 -2\n" // 1-3: a triangle, no material
                       "f 1 3 2\n"                      // turned clockwise: faces -z
                       "v 0 0 -1\nv 4 0 -1\nv 4 1 -1\nv 1 1 -1\nv 1 3 -1\nv 0 3 -1\n" // 4-9: an L of area 6
                       "usemtl red\n"
                       "f 6 7 8 9 4 5\n" // from a corner next to the notch: a fan would fold
                       "usemtl plain\n"
                       "f -3 -2 -1\n"                         // 7, 8, 9
                       "v 0 2 0\nv 2 2 0\nv 2 2 2\nv 0 2 2\n" // 10-13: a square of area 4
                       "usemtl lamp\n"
                       "f 10 13 12 11\n";

TEST(loadSceneText, MapsMaterialsCornersAndWinding) {
    std::string error;
    const std::unique_ptr<bodyList> list = load(kMapped, kMaterials, error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->lightCount, 2);
    // Two triangles of the lamp's square, one without a material, four from the six-cornered L and
    // one by negative indices. The lights are part of drawCount.
    ASSERT_EQ(list->drawCount, 2 + 1 + 4 + 1);
    EXPECT_EQ(list->totalTriangles, 8);

    // The lamp: two light triangles of the flat colour Ke, facing +y as the corners run.
    double lightArea = 0;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const polyBody& b = polyAt(*list, k);
        EXPECT_FALSE(b.twoSided);
        expectColor(flatColorOf(*b.surfaceShader), 2, 3, 4);
        const vec3 n = crossOf(b);
        // The face 10 13 12 11 starts with edges (0,0,2) and (2,0,2), whose cross product is
        // (0,4,0): facing +y with an area of 2, half the square.
        EXPECT_GT(n.y, 0);
        lightArea += 0.5 * std::sqrt(dot(n, n));
    }
    EXPECT_NEAR(lightArea, 4, kAreaTolerance);

    // The triangle without a material: white, its clockwise corners kept.
    const polyBody& plainTriangle = polyAt(*list, 2);
    expectColor(albedoOf(plainTriangle), 1, 1, 1);
    EXPECT_LT(crossOf(plainTriangle).z, 0);

    // The L in red: triangles covering exactly its area, all facing +z.
    double area = 0;
    for (int k = 3; k < 7; ++k) {
        SCOPED_TRACE(k);
        const polyBody& b = polyAt(*list, k);
        expectColor(albedoOf(b), 0.5f, 0.25f, 0.125f);
        const vec3 n = crossOf(b);
        // A fan from the L's first listed corner would begin with 6, 7, 8, that is (4,1), (1,1),
        // (1,3), whose z here is 3 * 0 - 3 * 2 = -6. With each triangle positive and the sum equal
        // to the L's area, none can be folded over.
        EXPECT_GT(n.z, 0);
        area += 0.5 * n.z;
        EXPECT_EQ(corner(b, 0).z, -1);
    }
    EXPECT_NEAR(area, 6, kAreaTolerance);

    // A material without Kd is white; negative indices count back from the last vertex read.
    const polyBody& last = polyAt(*list, 7);
    expectColor(albedoOf(last), 1, 1, 1);
    EXPECT_EQ(corner(last, 0).x, 1);
    EXPECT_EQ(corner(last, 0).y, 1);
    EXPECT_EQ(corner(last, 2).y, 3);

    vec3 low;
    vec3 high;
    // Starting at 0 takes in the lights as well: the upper z of 2 comes from the lamp alone, the
    // lower z of -2 from the first triangle.
    ASSERT_TRUE(sceneBounds(*list, 0, list->drawCount, low, high));
    EXPECT_EQ(low.x, 0);
    EXPECT_EQ(low.y, 0);
    EXPECT_EQ(low.z, -2);
    EXPECT_EQ(high.x, 4);
    EXPECT_EQ(high.y, 3);
    EXPECT_EQ(high.z, 2);
}

// A comb of two teeth, started at a tooth's tip: the library's own triangulation folds it (its triangles
// cover 6.42 for an area of 2.20).
TEST(loadSceneText, ConcaveFacesAreCutWithoutFolds) {
    const double corners[][2] = {{2.045547, 2.897898}, {1.610228, 2.897898},  {1.597415, 0.568242},
                                 {0.961535, 0.568242}, {0.998807, 1.140631},  {0.647782, 1.140631},
                                 {0.59804, 0.324772},  {-0.018815, 0.324772}, {-0.012377, 0},
                                 {2.013441, 0}};
    std::string obj = "mtllib m.mtl\nusemtl lamp\n";
    double shoelace = 0;
    for (int k = 0; k < 10; ++k) {
        // std::to_string writes six decimals, as many as the longest numbers in the table, so the
        // loader reads the same values that the shoelace sum uses.
        obj += "v " + std::to_string(corners[k][0]) + " " + std::to_string(corners[k][1]) + " 0\n";
        shoelace += corners[k][0] * corners[(k + 1) % 10][1] - corners[(k + 1) % 10][0] * corners[k][1];
    }
    obj += "f 1 2 3 4 5 6 7 8 9 10\n";
    std::string error;
    const std::unique_ptr<bodyList> list = load(obj, kMaterials, error);
    ASSERT_TRUE(list) << error;
    double area = 0;
    for (int k = 0; k < list->drawCount; ++k) {
        const vec3 n = crossOf(polyAt(*list, k));
        // The corners run counter-clockwise, so a triangle turned the other way is a fold. The
        // area check after the loop catches the rest: positive triangles that overlap would add up
        // to more than the polygon.
        EXPECT_GT(n.z, 0);
        area += 0.5 * n.z;
    }
    EXPECT_NEAR(area, 0.5 * shoelace, kAreaTolerance);
}

// A quad of a subdivided head, three of its corners on its mirror plane x = 0: both its triangles stay, cut
// on the diagonal from its first corner as the file's writers cut it.
TEST(loadSceneText, FoldedQuadKeepsBothTrianglesOnTheWritersDiagonal) {
    const std::string obj = "mtllib m.mtl\nusemtl lamp\n"
                            "v 0 0 0\nv 0 -0.849 1.784\nv 2.502 1.18 0.457\nv 0 1.885 -1.369\nf 1 2 3 4\n";
    std::string error;
    const std::unique_ptr<bodyList> list = load(obj, kMaterials, error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->totalTriangles, 2);
    const vec3 quad[] = {{0, 0, 0}, {0, -0.849, 1.784}, {2.502, 1.18, 0.457}, {0, 1.885, -1.369}};
    // Corners 0 to 2 of each triangle as places in the quad. The cut from 1 to 3 would also give
    // two triangles, but another surface, because the quad is not planar.
    const int expected[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const polyBody& b = polyAt(*list, k);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(corner(b, c).x, quad[expected[k][c]].x);
            EXPECT_EQ(corner(b, c).y, quad[expected[k][c]].y);
            EXPECT_EQ(corner(b, c).z, quad[expected[k][c]].z);
        }
    }
}

// Each number would change if it passed through a float: 1e-300 would become 0, and
// 123456789.12345678 would keep only about seven digits. 0.30000000000000004 is the double next to
// 0.3, so a reader that stops at 15 digits fails as well.
TEST(loadSceneText, CoordinatesKeepDoublePrecision) {
    std::string error;
    const std::unique_ptr<bodyList> list = load(
        "mtllib m.mtl\nusemtl lamp\nv 0.1 0.2 0.30000000000000004\nv 1e-300 1 0\nv 0 0 123456789.12345678\n"
        "f 1 2 3\n",
        kMaterials, error);
    ASSERT_TRUE(list) << error;
    const polyBody& b = polyAt(*list, 0);
    EXPECT_EQ(corner(b, 0).x, 0.1);
    EXPECT_EQ(corner(b, 0).z, 0.30000000000000004);
    EXPECT_EQ(corner(b, 1).x, 1e-300);
    EXPECT_EQ(corner(b, 2).z, 123456789.12345678);
}

TEST(loadSceneText, NearDistanceFollowsTheScenesSize) {
    // A lamp far away, and a floor 20 units across as the built-in scene's: the light does not count.
    const auto scene = [](double k) {
        // Six decimals are enough for the floor even at the smallest scale, where its corners are
        // at 0.01 and 0.005.
        const auto n = [k](double x) { return std::to_string(x * k); };
        return "mtllib m.mtl\nusemtl lamp\nv " + n(-500) + " 0 0\nv 500 0 " + n(900) + "\nv 0 " + n(700) +
               " 0\nf 1 2 3\nusemtl red\nv " + n(-10) + " 0 0\nv " + n(10) + " 0 0\nv 0 0 " + n(-5) +
               "\nf 4 5 6\n";
    };
    struct testCase {
        double scale;
        double nearDistance;
    };
    // The floor is 20 times the scale across. The expected distances are 0.01 times the scale
    // rounded to a power of ten by its logarithm: log10 of 3 is 0.48 and goes down to 1, log10 of
    // 4 is 0.60 and goes up to 10, log10 of 0.25 is -0.60 and gives 0.1. So 3 and 4 lie on either
    // side of a step.
    const testCase cases[] = {{1, 0.01}, {3, 0.01}, {4, 0.1}, {1000, 10}, {0.001, 1e-5}, {0.25, 0.001}};
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.scale);
        std::string error;
        const std::unique_ptr<bodyList> list = load(scene(c.scale), kMaterials, error);
        ASSERT_TRUE(list) << error;
        EXPECT_DOUBLE_EQ(list->nearDistance, c.nearDistance);
    }
}

TEST(loadSceneText, ReportsBadFilesOnOneLineWithFileAndLine) {
    struct testCase {
        const char* name;
        std::string obj;
        std::string mtl;
        const char* message; // the start of the message
    };
    const std::string light = "mtllib m.mtl\nusemtl lamp\n";    // lines 1-2
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n"; // lines 3-5 after light
    std::string manyCorners = "f";
    // One corner more than the limit of 1024. The indices repeat 1, 2, 3 and are all valid, so
    // only the count can be refused.
    for (int k = 0; k < 1025; ++k) {
        manyCorners += " " + std::to_string(1 + k % 3);
    }
    // Line numbers count from the start of the OBJ, with the two lines of light first. The strings
    // with a zero byte pass their length, 14 and 9, as they would otherwise end at that byte. In
    // the case of negative indices only one vertex has been read, so -2 is refused although more
    // vertices follow. Faces without area are dropped, so a file of nothing else is reported as
    // having no faces.
    const testCase cases[] = {
        {"empty file", "", kMaterials, "scene.obj: no faces"},
        {"prose", "Dear reader,\nthis is no scene.\n", kMaterials,
         "scene.obj:1: not an OBJ statement: 'Dear'"},
        {"binary",
         light + std::string("v 0 0 0\n\x7f"
                             "ELF\0\x01",
                             14),
         kMaterials, "scene.obj:4: not a text file"},
        {"index out of range", light + triangle + "f 1 2 4\n", kMaterials,
         "scene.obj:6: vertex index 4 is out of range"},
        {"index 0", light + triangle + "f 0 1 2\n", kMaterials, "scene.obj:6: vertex index 0"},
        {"negative index before the first vertex", light + "v 0 0 0\nf -1 -2 -3\n" + triangle, kMaterials,
         "scene.obj:4: vertex index -2 reaches before the first one"},
        {"huge index", light + triangle + "f 1 2 99999999999\n", kMaterials, "scene.obj:6: bad vertex index"},
        {"texture index out of range", light + triangle + "vt 0 0\nf 1/1 2/2 3/1\n", kMaterials,
         "scene.obj:7: texture coordinate index 2 is out of range"},
        {"bad corner", light + triangle + "f 1// 2 3\n", kMaterials, "scene.obj:6: bad corner '1//'"},
        {"two corners", light + triangle + "f 1 2\n", kMaterials, "scene.obj:6: f needs at least 3 corners"},
        {"too many corners", light + triangle + manyCorners + "\n", kMaterials,
         "scene.obj:6: f has more than 1024 corners"},
        {"nan", light + "v 0 0 0\nv nan 0 0\n", kMaterials, "scene.obj:4: 'nan' is not a finite number"},
        {"inf", light + "v 0 0 0\r\nv 0 -inf 0\r\n", kMaterials,
         "scene.obj:4: '-inf' is not a finite number"},
        {"overflow", light + "v 0 0 1e999\n", kMaterials, "scene.obj:3: '1e999' is not a finite number"},
        {"hexadecimal", light + "v 0x10 0 0\n", kMaterials, "scene.obj:3: '0x10' is not a finite number"},
        {"absurd coordinate", light + "v 0 2e9 0\n", kMaterials,
         "scene.obj:3: coordinate 2e9 is out of range"},
        {"too few coordinates", light + "v 0 0\n", kMaterials, "scene.obj:3: v needs 3 to 7 numbers, not 2"},
        {"missing material file", "# scene\nmtllib other.mtl\n", kMaterials,
         "scene.obj:2: cannot find the material file 'other.mtl'"},
        {"undefined material", "mtllib m.mtl\nusemtl gold\n", kMaterials,
         "scene.obj:2: material 'gold' is not defined"},
        {"material before its file", "usemtl lamp\nmtllib m.mtl\n", kMaterials,
         "scene.obj:1: material 'lamp' is not defined"},
        {"radiance not a number", light + triangle + "f 1 2 3\n", "newmtl lamp\nKe 1 nan 1\n",
         "m.mtl:2: Ke: 'nan' is not a finite number"},
        {"negative albedo", light + triangle + "f 1 2 3\n", "newmtl lamp\nKe 1 1 1\n\nKd 1 -1 1\n",
         "m.mtl:4: Kd: '-1' is negative"},
        {"radiance of two numbers", light + triangle + "f 1 2 3\n", "newmtl lamp\nKe 1 1\n",
         "m.mtl:2: Ke needs three numbers"},
        {"material file not text", light, std::string("newmtl a\0", 9), "m.mtl:1: not a text file"},
        {"no light", "mtllib m.mtl\nusemtl red\n" + triangle + "f 1 2 3\n", kMaterials,
         "scene.obj: no light"},
        {"only degenerate faces", light + "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", kMaterials,
         "scene.obj: no faces"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(load(c.obj, c.mtl, error));
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the message may go on after the expected words, but not before them.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// An mtllib line's words name its file when they are one word; when none of several words names a file,
// the whole rest of the line does, as modelling programs write it for "my scene.obj".
TEST(loadSceneText, NamesAMaterialFileByTheWholeLineWhenItsWordsNameNone) {
    const std::string lamp = "newmtl lamp\nKe 2 3 4\n";
    const std::string other = "newmtl lamp\nKe 5 6 7\n";
    const std::string faces = "usemtl lamp\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    struct testCase {
        const char* name;
        std::string mtllib;
        std::map<std::string, std::string> files;
        float red; // Ke's red of the light that loads; 0 when the file is refused
        const char* message;
    };
    // Of several words, one that names a file is enough for a refusal, even if the whole line
    // names a file too: the loader does not choose between the readings. Blanks around the name
    // are cut, but those inside it count, so two spaces and a tab must match exactly. In "neither
    // exists" the file "scene" does not help, because the words are "my" and "scene.mtl".
    const testCase cases[] = {
        {"a name with a space", "mtllib my scene.mtl", {{"my scene.mtl", lamp}}, 2, ""},
        {"a name with spaces and a tab", "mtllib my  big\tscene.mtl", {{"my  big\tscene.mtl", lamp}}, 2, ""},
        {"blanks around the name", "mtllib   m.mtl \t", {{"m.mtl", lamp}}, 2, ""},
        {"blanks around a name with a space", "mtllib  my scene.mtl ", {{"my scene.mtl", lamp}}, 2, ""},
        {"a word names a file",
         "mtllib my scene.mtl",
         {{"my", other}, {"my scene.mtl", lamp}},
         0,
         "scene.obj:1: mtllib names more than one material file ('my' is one); give each its own mtllib "
         "line"},
        {"two names",
         "mtllib a.mtl m.mtl",
         {{"m.mtl", lamp}},
         0,
         "scene.obj:1: mtllib names more than one material file ('m.mtl' is one); give each its own mtllib "
         "line"},
        {"neither exists",
         "mtllib my scene.mtl",
         {{"scene", lamp}},
         0,
         "scene.obj:1: cannot find the material file 'my scene.mtl', nor one named by a word of it"},
        {"one missing word",
         "mtllib  gone.mtl",
         {{"m.mtl", lamp}},
         0,
         "scene.obj:1: cannot find the material file 'gone.mtl'"},
        {"a backslash",
         "mtllib my\\ scene.mtl",
         {{"my scene.mtl", lamp}},
         0,
         "scene.obj:1: mtllib takes a material file name without backslashes"},
        {"no name", "mtllib  ", {{"m.mtl", lamp}}, 0, "scene.obj:1: mtllib needs a material file name"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        memoryMaterials materials(c.files);
        std::string error;
        const std::unique_ptr<bodyList> list =
            loadSceneText(c.mtllib + "\n" + faces, "scene.obj", materials, error);
        // A red of 0 marks a case that must be refused. Here the message is compared whole, so its
        // ending, which tells the one-word form from the others, is checked too.
        if (c.red == 0) {
            EXPECT_FALSE(list);
            EXPECT_EQ(error, c.message);
            continue;
        }
        ASSERT_TRUE(list) << error;
        ASSERT_EQ(list->lightCount, 1);
        EXPECT_EQ(flatColorOf(*list->bodies[0]->surfaceShader).r, c.red);
    }
}

TEST(loadSceneFile, ReadsTheMaterialFileOfASceneNamedWithASpace) {
    tempFolder folder;
    folder.write("my scene.mtl", "newmtl lamp\nKe 2 3 4\nnewmtl grey\nKd 0.5 0.5 0.5\n");
    // Two faces on the same corners, wound opposite ways: the lamp gives the scene its required
    // light, and the grey one shows that a second material is read from the same file.
    const std::string path = folder.write(
        "my scene.obj", "# written by a modelling program\nmtllib my scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                        "usemtl lamp\nf 1 2 3\nusemtl grey\nf 1 3 2\n");
    std::string error;
    const std::unique_ptr<bodyList> list = loadSceneFile(path, error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->lightCount, 1);
    ASSERT_EQ(list->drawCount, 2);
    expectColor(flatColorOf(*list->bodies[0]->surfaceShader), 2, 3, 4);
    expectColor(albedoOf(*list->bodies[1]), 0.5f, 0.5f, 0.5f);

    std::filesystem::remove(folder.file("my scene.mtl"));
    EXPECT_FALSE(loadSceneFile(path, error));
    EXPECT_EQ(error,
              path + ":2: cannot find the material file 'my scene.mtl', nor one named by a word of it");
}

// The OBJ text with each vertex (x, y, z) written as (x, z, -y), to the digits that read back the same.
std::string turnedToYUp(const std::string& obj) {
    std::istringstream lines(obj);
    std::string line;
    std::string out;
    while (std::getline(lines, line)) {
        double x, y, z;
        // Only a vertex line yields three numbers; materials, faces and blank lines pass through
        // unchanged. This expects one statement to a line.
        if (std::sscanf(line.c_str(), "v %lf %lf %lf", &x, &y, &z) == 3) {
            char text[128];
            // 17 significant digits bring back the same double. A y of 0 is written as "-0", which
            // keeps the sign that the comparison of bytes in the test below sees.
            std::snprintf(text, sizeof text, "v %.17g %.17g %.17g", x, z, -y);
            line = text;
        }
        out += line + "\n";
    }
    return out;
}

// A z-up file read with up z is the same file turned by hand into y up: corner for corner, bit for bit,
// with the same windings (concave polygons included).
TEST(loadSceneText, ZUpFileEqualsTheFileTurnedByHand) {
    memoryMaterials materials({{"m.mtl", std::string(kMaterials)}});
    std::string error;
    sceneOptions zUp;
    zUp.up = sceneUp::z;
    const std::unique_ptr<bodyList> turned = loadSceneText(kMapped, "scene.obj", materials, zUp, error);
    ASSERT_TRUE(turned) << error;
    const std::unique_ptr<bodyList> byHand =
        loadSceneText(turnedToYUp(kMapped), "scene.obj", materials, error);
    ASSERT_TRUE(byHand) << error;
    // Loaded without a turn, as a check that does not depend on turnedToYUp: if the helper and the
    // loader both turned the wrong way, they would still agree with each other.
    const std::unique_ptr<bodyList> asGiven = loadSceneText(kMapped, "scene.obj", materials, error);
    ASSERT_TRUE(asGiven) << error;
    ASSERT_EQ(turned->lightCount, byHand->lightCount);
    ASSERT_EQ(turned->drawCount, byHand->drawCount);
    EXPECT_EQ(turned->nearDistance, byHand->nearDistance);
    for (int k = 0; k < turned->drawCount; ++k) {
        SCOPED_TRACE(k);
        for (int c = 0; c < 3; ++c) {
            const vec3 a = corner(polyAt(*turned, k), c);
            const vec3 b = corner(polyAt(*byHand, k), c);
            // Bytes rather than values, because == takes 0 and -0 as equal. The same k and c on
            // both sides also require the same cut of each polygon and the same order of bodies.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            // A turn about x: the given file's corner (x, y, z) is at (x, z, -y).
            const vec3 given = corner(polyAt(*asGiven, k), c);
            EXPECT_EQ(a.x, given.x);
            EXPECT_EQ(a.y, given.z);
            EXPECT_EQ(a.z, -given.y);
        }
    }
}

TEST(loadSceneFile, ReportsFilesThatCannotBeRead) {
    tempFolder folder;
    const std::string lamp = "newmtl lamp\nKe 1 1 1\n";
    const std::string obj = "mtllib lamp.mtl\nusemtl lamp\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string good = folder.write("good.obj", obj);
    folder.write("lamp.mtl", lamp);
    const std::string orphan = folder.write("sub_orphan.obj", "mtllib missing.mtl\n");
    // A folder whose name ends like a scene's: the path exists, so it must get a message of its
    // own and not "no such file".
    std::filesystem::create_directory(folder.path() / "dir.obj");

    std::string error;
    // The good scene loads first, which shows that the folder is set up properly and that the
    // refusals below come from the cases themselves.
    const std::unique_ptr<bodyList> list = loadSceneFile(good, error);
    ASSERT_TRUE(list) << error;
    EXPECT_EQ(list->lightCount, 1);

    struct testCase {
        const char* name;
        std::string path;
        std::string message;
    };
    const testCase cases[] = {
        {"missing file", folder.file("none.obj"), folder.file("none.obj") + ": no such file"},
        {"folder", folder.file("dir.obj"), folder.file("dir.obj") + ": not a regular file"},
        {"material file missing beside it", orphan,
         orphan + ":1: cannot find the material file 'missing.mtl'"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(loadSceneFile(c.path, error));
        // The same string serves all cases and still holds the previous message, so equality also
        // requires that each failed load replaces the text and does not append to it.
        EXPECT_EQ(error, c.message);
    }
}

// Seeded mutations of a good file: each loads into a lit scene of finite corners or fails with a one-line
// message naming one of the two files; none crashes (the sanitizer builds check memory too).
TEST(loadSceneText, MutatedFilesLoadOrFailCleanly) {
    const std::string obj = kMapped;
    const std::string mtl = kMaterials;
    // Digits, signs, separators, line ends and letters of the statements, so that many edits give
    // text that is almost valid and gets past the first checks of the parser.
    const std::string alphabet = "0123456789-+./e \t\n\r#vfnatiKdlsumtb";
    std::mt19937 random(20261222);
    int loaded = 0;
    for (int k = 0; k < kMutatedFiles; ++k) {
        std::string o = obj;
        std::string m = mtl;
        // About one file in four has its materials edited, the others their OBJ. The reference is
        // to this round's copy, so each round starts again from the good text.
        std::string& target = random() % 4 == 0 ? m : o;
        const int edits = 1 + static_cast<int>(random() % 4);
        // Erasing can leave nothing, and the remainder by a size of 0 on the next line would be
        // undefined, so the edits end there.
        for (int e = 0; e < edits && !target.empty(); ++e) {
            const size_t at = random() % target.size();
            switch (random() % 4) {
            case 0:
                target[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                target.erase(at, 1 + random() % 8);
                break;
            case 2:
                // Repeats a piece of 1 to 12 characters elsewhere, which can double a number, an
                // index or a line break. substr returns a copy, so the insertion does not read
                // from the string it is changing, and it stops at the end of the text.
                target.insert(at, target.substr(random() % target.size(), 1 + random() % 12));
                break;
            default:
                // Any byte value, zero and those outside ASCII included, to reach the refusal of
                // files that are not text.
                target[at] = static_cast<char>(random() % 256);
                break;
            }
        }
        std::string error;
        const std::unique_ptr<bodyList> list = load(o, m, error);
        if (!list) {
            ASSERT_TRUE(error.rfind("scene.obj", 0) == 0 || error.rfind("m.mtl", 0) == 0) << error;
            ASSERT_EQ(error.find('\n'), std::string::npos) << error;
            continue;
        }
        ++loaded;
        ASSERT_GE(list->lightCount, 1);
        for (int b = 0; b < list->drawCount; ++b) {
            for (const vec3& p : polyAt(*list, b).points) {
                // Written as "at most" so that it also catches a coordinate that is not a number:
                // each comparison with NaN is false. Infinity fails as well.
                ASSERT_TRUE(std::fabs(p.x) <= kMaxSceneCoordinate && std::fabs(p.y) <= kMaxSceneCoordinate &&
                            std::fabs(p.z) <= kMaxSceneCoordinate);
            }
        }
    }
    // Many mutations only touch a comment or a digit; the test must see both outcomes.
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, kMutatedFiles);
}

} // namespace
