// The mesh formats (glTF, GLB, PLY, STL, OFF) against the same scenes written as OBJ files by
// scripts/make-format-scenes, which holds the same numbers in every form, and broken files of each format.

#include "bodies/mesh_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "apps/framing.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "tests/support/process_run.h"
#include "tests/support/small_frames.h"
#include "tests/support/temp_folder.h"

namespace {

// The scenes of scripts/make-format-scenes, written once for the suite into a temporary folder.
class meshFormats : public testing::Test {
  protected:
    // The suite runs this once before its first test, so the Python script is started a single
    // time and the tests share its output. Any result other than 0 leaves made_ false; SetUp then
    // reports it for each test.
    static void SetUpTestSuite() {
        folder_ = new tempFolder;
        made_ = runProgram({"python3", std::string(PENUMBRA_SCRIPTS) + "/make-format-scenes",
                            folder_->path().string()}) == 0;
    }
    // The folder is freed once, after the last test of the suite. Clearing the pointer leaves
    // nothing dangling if the suite is set up again in the same process.
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test goes on to open
    // files that were never written.
    void SetUp() override { ASSERT_TRUE(made_) << "scripts/make-format-scenes failed"; }
    // Works only between SetUpTestSuite and TearDownTestSuite, since it dereferences folder_.
    static std::string file(const std::string& name) { return folder_->file(name); }

  private:
    // Static because GoogleTest builds a new fixture object for each test, while the folder has to
    // outlive them. A file that one test adds to it stays visible to the tests after it.
    static tempFolder* folder_;
    static bool made_;
};

tempFolder* meshFormats::folder_ = nullptr;
bool meshFormats::made_ = false;

// One mesh file and the OBJ file it must equal. Both are loaded with the same up axis and light
// rig setting, so a difference between them can come only from reading the format.
struct pairCase {
    const char* file;
    const char* obj;
    sceneUp up;
    bool lightRig;
};

// The blocks files are loaded without the rig, so their lights must come from their own materials.
// PLY, STL and OFF have no materials, so the torus pairs need the rig to have a light at all. The
// last pair loads torus.ply again with y up, so that a format loaded with z up is also checked
// under the other axis.
const pairCase kPairs[] = {
    {"blocks.gltf", "blocks.obj", sceneUp::y, false}, {"blocks.glb", "blocks.obj", sceneUp::y, false},
    {"torus.ply", "torus.obj", sceneUp::z, true},     {"torus_ascii.ply", "torus.obj", sceneUp::z, true},
    {"torus.stl", "torus.obj", sceneUp::z, true},     {"torus_ascii.stl", "torus.obj", sceneUp::z, true},
    {"torus.off", "torus.obj", sceneUp::z, true},     {"torus.ply", "torus.obj", sceneUp::y, true},
};

// On failure the pointer is null and error holds the reason, which the callers print. Options not
// set here keep their defaults.
std::unique_ptr<bodyList> loadWith(const std::string& path, sceneUp up, bool lightRig, std::string& error) {
    sceneOptions options;
    options.up = up;
    options.lightRig = lightRig;
    return loadSceneFile(path, options, error);
}

// The cast to a reference throws std::bad_cast if the body is of another type, which GoogleTest
// reports as a failure of the running test. The index is not checked, so callers compare drawCount
// first.
const polyBody& polyAt(const bodyList& list, int k) {
    return dynamic_cast<const polyBody&>(*list.bodies[k]);
}

// A light's flat colour, or an ordinary body's albedo.
fcolor colorOf(const body& b) {
    // The pointer cast asks whether the body is Lambertian and gives null if not. The reference
    // casts after it demand a flat colour and throw for any other shader, so an unexpected shader
    // fails the test instead of yielding a made-up colour.
    if (const auto* lambertian = dynamic_cast<const lambertianShader*>(b.surfaceShader.get())) {
        return dynamic_cast<const flatColorShader&>(*lambertian->base).color;
    }
    return dynamic_cast<const flatColorShader&>(*b.surfaceShader).color;
}

// Stricter than ==: 0.0 and -0.0 compare equal as numbers but differ here, and NaNs of the same
// bit pattern count as the same.
bool sameBits(const vec3& a, const vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bodies are compared pairwise by position in the list, so a format that yields the right
// triangles in another order fails too.
TEST_F(meshFormats, HoldTheBodiesOfTheirObjFiles) {
    for (const pairCase& c : kPairs) {
        SCOPED_TRACE(c.file);
        std::string error;
        const std::unique_ptr<bodyList> mesh = loadWith(file(c.file), c.up, c.lightRig, error);
        ASSERT_TRUE(mesh) << error;
        const std::unique_ptr<bodyList> obj = loadWith(file(c.obj), c.up, c.lightRig, error);
        ASSERT_TRUE(obj) << error;
        // These counts are asserted, not merely expected, because the loop below indexes both
        // lists up to the OBJ file's drawCount.
        ASSERT_EQ(mesh->lightCount, obj->lightCount);
        ASSERT_EQ(mesh->drawCount, obj->drawCount);
        EXPECT_EQ(mesh->nearDistance, obj->nearDistance);
        for (int k = 0; k < obj->drawCount; ++k) {
            SCOPED_TRACE(k);
            const polyBody& a = polyAt(*mesh, k);
            const polyBody& b = polyAt(*obj, k);
            // Each body holds exactly one triangle, so looking at triangles[0] below covers the
            // whole body.
            ASSERT_EQ(a.triangles.count, 1);
            ASSERT_EQ(b.triangles.count, 1);
            const indexTriple& s = a.triangles[0];
            const indexTriple& t = b.triangles[0];
            // Corners are compared through their indices, not by index value, because formats may
            // number the same points differently: STL, for one, repeats the corners in every
            // facet. The order i0, i1, i2 must agree as well, so a face that starts at another
            // corner fails.
            EXPECT_TRUE(sameBits(a.points[s.i0], b.points[t.i0]));
            EXPECT_TRUE(sameBits(a.points[s.i1], b.points[t.i1]));
            EXPECT_TRUE(sameBits(a.points[s.i2], b.points[t.i2]));
            EXPECT_EQ(a.twoSided, b.twoSided);
            EXPECT_EQ(colorOf(a), colorOf(b));
            // Lights come first in the list: the bodies below lightCount carry a bare flat colour,
            // and those from lightCount on a Lambertian shader.
            EXPECT_EQ(k < obj->lightCount,
                      dynamic_cast<const lambertianShader*>(a.surfaceShader.get()) == nullptr);
        }
    }
}

TEST_F(meshFormats, RenderTheImagesOfTheirObjFiles) {
    for (const pairCase& c : kPairs) {
        SCOPED_TRACE(c.file);
        std::string error;
        const std::unique_ptr<bodyList> mesh = loadWith(file(c.file), c.up, c.lightRig, error);
        ASSERT_TRUE(mesh) << error;
        const std::unique_ptr<bodyList> obj = loadWith(file(c.obj), c.up, c.lightRig, error);
        ASSERT_TRUE(obj) << error;
        frameSettings s = smallFrame(64, 48);
        // The view is framed on the OBJ scene alone and used for both renders. Framing each scene
        // by itself could hide a shift or a change of scale between them.
        const sceneView view = framingView(*obj, s.fov, s.windowWidth, s.windowHeight);
        // This completes the settings in s, so it has to come before both renders.
        ASSERT_TRUE(aimCamera(view.eye, view.target, s, error)) << error;
        const renderedImage a = renderImage(*mesh, s);
        const renderedImage b = renderImage(*obj, s);
        EXPECT_EQ(a.rgba, b.rgba);
        // Equal sizes are asserted first because memcmp below reads as many bytes from b as a
        // holds.
        ASSERT_EQ(a.colors.size(), b.colors.size());
        EXPECT_EQ(std::memcmp(a.colors.data(), b.colors.data(), a.colors.size() * sizeof(fcolor)), 0);
        // Something was lit.
        EXPECT_NE(std::count(a.rgba.begin(), a.rgba.end(), 0),
                  static_cast<std::ptrdiff_t>(a.rgba.size()) * 3 / 4);
    }
}

TEST_F(meshFormats, ExtensionsAreReadInAnyCase) {
    // copy_file throws if the target already exists, so the name must be new to the shared folder.
    std::filesystem::copy_file(file("torus.ply"), file("TORUS.PLY"));
    std::string error;
    const std::unique_ptr<bodyList> list = loadWith(file("TORUS.PLY"), sceneUp::z, true, error);
    ASSERT_TRUE(list) << error;
    // The sum is 1028, so a triangle lost or doubled on the way in shows here.
    EXPECT_EQ(list->totalTriangles, 2 + 2 * 32 * 16 + 2); // the floor, the torus, the rig's lamp and sky
    // Only the text after the last dot of the name decides, in any mix of case; the .obj in the
    // folder's name below must not count.
    EXPECT_TRUE(isMeshFile("a.GlB"));
    EXPECT_TRUE(isMeshFile("dir.obj/a.off"));
    // OBJ files are scenes too, but are not among the mesh formats. The next name ends in .gz, and
    // the last has no dot and so no extension.
    EXPECT_FALSE(isMeshFile("a.obj"));
    EXPECT_FALSE(isMeshFile("a.ply.gz"));
    EXPECT_FALSE(isMeshFile("ply"));
}

// Packs three bytes at a time into a 24-bit number and writes it as four digits of six bits,
// highest first. The single byte "M" (0x4D) gives n = 0x4D0000, whose top digits are 19 and 16, so
// the result is "TQ==". Empty input gives an empty string.
std::string base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        // The cast to unsigned char is needed because plain char may be signed: a byte of 0x80 or
        // more would otherwise be sign-extended and overwrite the bits of its neighbours. Bytes
        // past the end count as zero.
        const std::uint32_t n =
            std::uint32_t(static_cast<unsigned char>(bytes[k])) << 16 |
            (k + 1 < bytes.size() ? std::uint32_t(static_cast<unsigned char>(bytes[k + 1])) << 8 : 0) |
            (k + 2 < bytes.size() ? std::uint32_t(static_cast<unsigned char>(bytes[k + 2])) : 0);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        // A digit made up wholly of missing bytes is written as '=', so the output length is
        // always a multiple of four.
        out += k + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        out += k + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// A glTF file of one triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) and the given corner indices, with one
// material (JSON) and one node (JSON without its mesh).
std::string gltfTriangle(const std::vector<float>& corners, const std::vector<std::uint32_t>& indices,
                         const std::string& material, const std::string& node) {
    // The corners and indices are copied as they lie in memory. glTF buffers are little-endian, so
    // the host has to be too.
    std::string buffer(reinterpret_cast<const char*>(corners.data()), corners.size() * sizeof(float));
    // Taken before the indices are appended, this is both the length of the first buffer view and
    // the offset of the second. For kTriangle and three indices it is 36, in a buffer of 48 bytes.
    const size_t positions = buffer.size();
    buffer.append(reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(std::uint32_t));
    // The node text is pasted straight after "mesh":0, so it must be empty or start with a comma,
    // while the material must be a complete JSON object. Counts and lengths follow from the
    // vectors, but the indices are not checked against the corners, which lets a test write one
    // that is out of range.
    return std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],") +
           "\"nodes\":[{\"mesh\":0" + node + "}]," +
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"material\":0}]}]," +
           "\"materials\":[" + material + "]," +
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
           std::to_string(corners.size() / 3) +
           ",\"type\":\"VEC3\"},{\"bufferView\":1,\"componentType\":5125,\"count\":" +
           std::to_string(indices.size()) + ",\"type\":\"SCALAR\"}]," +
           "\"bufferViews\":[{\"buffer\":0,\"byteLength\":" + std::to_string(positions) +
           "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positions) +
           ",\"byteLength\":" + std::to_string(buffer.size() - positions) + "}]," +
           "\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
           ",\"uri\":\"data:application/octet-stream;base64," + base64(buffer) + "\"}]}";
}

const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// A non-zero emissive factor makes the triangle a light, so a file with this material loads
// without the light rig.
const char kLamp[] = R"({"emissiveFactor":[1,0.5,0.25]})";

// The emissive strength multiplies the emissive factor; the base colour factor is the albedo; a node that
// mirrors keeps each face's front by turning its corners.
TEST(loadMeshFile, MapsGltfMaterialsAndNodes) {
    tempFolder folder;
    struct testCase {
        const char* name;
        std::string material;
        std::string node;
        // Whether the triangle itself must become a light. This also decides whether the rig is
        // asked for and where the triangle stands in the body list.
        bool light;
        fcolor color;
        vec3 corners[3]; // in their order in the body
    };
    // The strength case gives 12 * (1, 0.5, 0.25) = (12, 6, 3). Scale acts before translation: (0,
    // 1, 0) becomes (0, 4, 0) and then (1, 6, 3). The rotation is a quaternion in the order x, y,
    // z, w, so [0,0,1,0] is a half turn that negates x and y. Mirroring in x alone would flip the
    // face, so its corners are expected in reverse order, beginning with (0, 1, 0).
    const testCase cases[] = {
        {"emissive", kLamp, "", true, {1, 0.5f, 0.25f, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"emissive strength",
         R"({"emissiveFactor":[1,0.5,0.25],"extensions":{"KHR_materials_emissive_strength":{"emissiveStrength":12}}})",
         "",
         true,
         {12, 6, 3, 1},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"base colour",
         R"({"pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,0.125,1]}})",
         "",
         false,
         {0.5f, 0.25f, 0.125f, 1},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"no base colour", "{}", "", false, {1, 1, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"translated and scaled",
         kLamp,
         R"(,"translation":[1,2,3],"scale":[2,4,0.5])",
         true,
         {1, 0.5f, 0.25f, 1},
         {{1, 2, 3}, {3, 2, 3}, {1, 6, 3}}},
        {"turned half about z",
         kLamp,
         R"(,"rotation":[0,0,1,0])",
         true,
         {1, 0.5f, 0.25f, 1},
         {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}},
        {"mirrored",
         kLamp,
         R"(,"scale":[-1,1,1])",
         true,
         {1, 0.5f, 0.25f, 1},
         {{0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            folder.write("t.gltf", gltfTriangle(kTriangle, {0, 1, 2}, c.material, c.node));
        std::string error;
        sceneOptions options;
        // A scene with no light is refused, so the rig is switched on for just those cases whose
        // triangle is not a light.
        options.lightRig = !c.light;
        const std::unique_ptr<bodyList> list = loadSceneFile(path, options, error);
        ASSERT_TRUE(list) << error;
        ASSERT_EQ(list->drawCount, c.light ? 1 : 3); // with the rig's lamp and sky before it
        // The rig's two bodies are lights and precede the triangle, which then stands at index 2
        // and not 0.
        const polyBody& b = polyAt(*list, c.light ? 0 : 2);
        EXPECT_EQ(colorOf(b), c.color);
        const indexTriple& t = b.triangles[0];
        const vec3 got[3] = {b.points[t.i0], b.points[t.i1], b.points[t.i2]};
        for (int k = 0; k < 3; ++k) {
            // Compared as numbers, not bits, because negating a zero coordinate by a mirror or
            // half turn may give -0.0, which == accepts as 0.
            EXPECT_EQ(got[k].x, c.corners[k].x) << k;
            EXPECT_EQ(got[k].y, c.corners[k].y) << k;
            EXPECT_EQ(got[k].z, c.corners[k].z) << k;
        }
    }
}

std::string plyText(const std::string& vertices, const std::string& faces, int vertexCount, int faceCount) {
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertexCount) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
           std::to_string(faceCount) + "\nproperty list uchar int vertex_indices\nend_header\n" + vertices +
           faces;
}

// Writes an 80-byte header, a 4-byte facet count and 50 bytes for each facet. The declared count
// is independent of the corners: one triangle makes 134 bytes, whereas declaring 2 calls for 184.
std::string binaryStl(const std::vector<float>& corners, std::uint32_t declared) {
    std::string bytes(80, ' ');
    bytes.append(reinterpret_cast<const char*>(&declared), 4);
    // Nine floats make a facet; a remainder of fewer than nine is dropped.
    for (size_t k = 0; k + 9 <= corners.size(); k += 9) {
        // The normal is fixed at (0, 0, 1) whatever the corners are, followed by the three
        // corners.
        const float facet[12] = {0,
                                 0,
                                 1,
                                 corners[k],
                                 corners[k + 1],
                                 corners[k + 2],
                                 corners[k + 3],
                                 corners[k + 4],
                                 corners[k + 5],
                                 corners[k + 6],
                                 corners[k + 7],
                                 corners[k + 8]};
        // The floats and the two attribute bytes are appended separately, since a struct holding
        // both would usually be padded from 50 to 52 bytes.
        bytes.append(reinterpret_cast<const char*>(facet), sizeof facet);
        bytes.append(2, '\0');
    }
    return bytes;
}

// Wraps the JSON as a GLB file with a single chunk: a 12-byte file header, an 8-byte chunk header,
// then the text. The magic must have four characters, because a longer or shorter one would shift
// everything behind it.
std::string glb(const std::string& json, const std::string& magic = "glTF") {
    std::string text = json;
    // Chunks are aligned to four bytes and JSON is padded with spaces. A text of 10 bytes gets 2;
    // the outer remainder turns the 4 that a text of 12 would get into 0.
    text.append((4 - text.size() % 4) % 4, ' ');
    // The leading 0 only holds the place of the magic, which is written over it below. The total
    // length counts both headers and the padded text.
    const std::uint32_t head[3] = {0, 2, static_cast<std::uint32_t>(12 + 8 + text.size())};
    std::string bytes(reinterpret_cast<const char*>(head), sizeof head);
    bytes.replace(0, 4, magic);
    const std::uint32_t chunk[2] = {static_cast<std::uint32_t>(text.size()), 0x4E4F534A};
    bytes.append(reinterpret_cast<const char*>(chunk), sizeof chunk);
    return bytes + text;
}

// Each case writes one broken file and checks that loading fails with the file's path, the
// expected reason and no line break.
TEST(loadMeshFile, RefusesBrokenFilesOnOneLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string triangle = "0 0 0\n1 0 0\n0 1 0\n";
    struct testCase {
        const char* name;
        const char* file;
        // A std::string keeps its length even when the contents hold zero bytes, as the binary STL
        // and GLB cases do.
        std::string bytes;
        // Where the expected text ends in ": ", the rest of the message is left open and not
        // compared.
        const char* message; // the start of what follows "PATH: "
    };
    // Most cases spoil one thing in a file that is otherwise well formed. Cutting a GLB to 40
    // bytes leaves its headers and 20 bytes of text, fewer than the headers declare. In the case
    // of a huge node scale the message names the corner as stored, (1, 0, 0), although it is the
    // scaled value 2e9 that is out of range. The STL of no area has its corners at x = 0, 1 and 2
    // on one line. The float nearest 1e30 prints as 1.00000002e+30.
    const testCase cases[] = {
        {"gltf not JSON", "s.gltf", "ply\n", "not a glTF file"},
        {"gltf cut short", "s.gltf", R"({"asset":{"version":"2.0"})", "cannot read it as glTF: "},
        {"gltf nested too deeply", "s.gltf", "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}",
         "its JSON nests deeper than 256 levels"},
        {"gltf index out of range", "s.gltf", gltfTriangle(kTriangle, {0, 1, 7}, kLamp, ""),
         "cannot read it as glTF: "},
        {"gltf not a number", "s.gltf", gltfTriangle({0, 0, 0, nan, 0, 0, 0, 1, 0}, {0, 1, 2}, kLamp, ""),
         "mesh 0 ('meshes[0]'), vertex 1: (nan, 0, 0) is not finite or out of range"},
        {"gltf huge coordinate", "s.gltf", gltfTriangle({0, 0, 0, 2e9f, 0, 0, 0, 1, 0}, {0, 1, 2}, kLamp, ""),
         "mesh 0 ('meshes[0]'), vertex 1: (2e+09, 0, 0) is not finite or out of range"},
        {"gltf huge after its node", "s.gltf",
         gltfTriangle(kTriangle, {0, 1, 2}, kLamp, R"(,"scale":[2e9,3,1])"),
         "mesh 0 ('meshes[0]'), vertex 1: (1, 0, 0) is not finite or out of range"},
        {"gltf negative strength", "s.gltf",
         gltfTriangle(
             kTriangle, {0, 1, 2},
             R"({"emissiveFactor":[1,1,1],"extensions":{"KHR_materials_emissive_strength":{"emissiveStrength":-1}}})",
             ""),
         "material 0: emissiveStrength is not a number of at least 0"},
        {"gltf without light", "s.gltf", gltfTriangle(kTriangle, {0, 1, 2}, "{}", ""),
         "no light: no material has a non-zero emissive factor (--light-rig adds a lamp and a sky)"},
        {"glb of another magic", "s.glb", glb(gltfTriangle(kTriangle, {0, 1, 2}, kLamp, ""), "gLTF"),
         "not a GLB file"},
        {"glb of a wrong length", "s.glb", glb(gltfTriangle(kTriangle, {0, 1, 2}, kLamp, "")) + "    ",
         "the GLB header's lengths do not fit the file"},
        {"gltf buffer longer than its data", "s.gltf",
         std::string(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4000000000,"uri":"data:,"}]})"),
         "buffer 0 declares more bytes than its data holds"},
        {"gltf buffer file missing", "s.gltf",
         std::string(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":"none.bin"}]})"),
         "buffer 0 declares more bytes than its data holds"},
        {"glb cut short", "s.glb", glb(gltfTriangle(kTriangle, {0, 1, 2}, kLamp, "")).substr(0, 40),
         "the GLB header's lengths do not fit the file"},
        {"ply without its line", "s.ply", "v 0 0 0\n", "not a PLY file"},
        {"ply of more vertices than bytes", "s.ply", plyText(triangle, "3 0 1 2\n", 99999999, 1),
         "PLY header line 3: element 'vertex' declares '99999999' items, more than the file holds"},
        {"ply header line not of the format", "s.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "el\xc9ment face 1\nproperty list uchar int vertex_indices\nend_header\n" +
             triangle + "3 0 1 2\n",
         "PLY header line 7: not a PLY header statement: 'el\\xc9ment'"},
        {"ply index out of range", "s.ply", plyText(triangle, "3 0 1 7\n", 3, 1), "cannot read it as PLY: "},
        {"ply not a number", "s.ply", plyText("0 0 0\nnan 0 0\n0 1 0\n", "3 0 1 2\n", 3, 1),
         "mesh 0, vertex 1: (nan, 0, 0) is not finite or out of range"},
        {"ply huge coordinate", "s.ply", plyText("0 0 0\n0 3e9 0\n0 1 0\n", "3 0 1 2\n", 3, 1),
         "mesh 0, vertex 1: (0, 3e+09, 0) is not finite or out of range"},
        {"ply without faces", "s.ply", plyText(triangle, "", 3, 0), "cannot read it as PLY: "},
        {"ply without light", "s.ply", plyText(triangle, "3 0 1 2\n", 3, 1),
         "no light: PLY files have no materials; use --light-rig to add a lamp and a sky"},
        {"stl of the wrong size", "s.stl", binaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0}, 2), "not an STL file"},
        {"stl text cut short", "s.stl", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0\n",
         "cannot read it as STL: "},
        {"stl not a number", "s.stl", binaryStl({0, 0, 0, 1, nan, 0, 0, 1, 0}, 1),
         "mesh 0, vertex 1: (1, nan, 0) is not finite or out of range"},
        {"stl of no area", "s.stl", binaryStl({0, 0, 0, 1, 0, 0, 2, 0, 0}, 1), "no triangles"},
        {"stl without light", "s.stl", binaryStl({0, 0, 0, 1, 0, 0, 0, 1, 0}, 1),
         "no light: STL files have no materials; use --light-rig"},
        {"off without its keyword", "s.off", "3 1 0\n" + triangle + "3 0 1 2\n", "not an OFF file"},
        {"off counts beyond the file", "s.off", "OFF\n3 5 0\n" + triangle + "3 0 1 2\n",
         "the OFF counts (vertices, faces) are not whole numbers that the file's lines hold"},
        {"off without its face line", "s.off", "OFF\n3 1 0\n" + triangle,
         "the OFF counts (vertices, faces) are not whole numbers that the file's lines hold"},
        {"off counts on the keyword's line", "s.off", "OFF 3 1 0\n" + triangle,
         "the OFF counts (vertices, faces) are not whole numbers that the file's lines hold"},
        {"off index out of range", "s.off", "OFF\n3 1 0\n" + triangle + "3 0 1 3\n",
         "face 0: vertex index 3 is out of range: the file has 3 vertices"},
        {"off negative index", "s.off", "OFF\n3 1 0\n" + triangle + "3 0 -1 2\n",
         "face 0: vertex index -1 is out of range"},
        {"off face short of its corners", "s.off", "OFF\n3 1 0\n" + triangle + "4 0 1 2\n",
         "face 0: it declares 4 corners but lists 3"},
        {"off huge coordinate", "s.off", "OFF\n3 1 0\n0 0 0\n1e30 0 0\n0 1 0\n3 0 1 2\n",
         "mesh 0, vertex 1: (1.00000002e+30, 0, 0) is not finite or out of range"},
        {"off without light", "s.off", "OFF\n3 1 0\n" + triangle + "3 0 1 2\n",
         "no light: OFF files have no materials; use --light-rig"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no file from an earlier case can be found by a later
        // one.
        tempFolder folder;
        const std::string path = folder.write(c.file, c.bytes);
        std::string error;
        // No options are passed, so no light rig is asked for, and files without a light are
        // refused on that ground.
        EXPECT_FALSE(loadSceneFile(path, error));
        // rfind with position 0 can match only at the very start, so this tests for a prefix
        // without searching the rest of the message.
        EXPECT_EQ(error.rfind(path + ": " + c.message, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    tempFolder folder;
    std::string error;
    EXPECT_FALSE(loadSceneFile(folder.file("none.ply"), error));
    // For a missing file the whole message is compared, not just its start.
    EXPECT_EQ(error, folder.file("none.ply") + ": no such file");
}

} // namespace
