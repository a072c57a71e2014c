// The mesh-format loader. assimp reads the file, asked only to check what it hands over (no joining of
// vertices, no smoothing, no generated normals), so that every corner is the file's own float. Polygons
// are cut into triangles here, as the OBJ loader cuts them: the library's triangulation stops the process
// on some faces (an assertion of Debian's build), and folds concave ones. A check of our own runs first,
// because the library tries every other reader on a file its extension's reader refuses, and allocates
// whatever counts a header declares. The glTF materials' emissive strength (KHR_materials_emissive_strength),
// which this version of the library does not read, comes from the file's JSON.

#include "bodies/mesh_file.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/obj_text.h"
#include "bodies/scene_assembly.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "bodies/shown_text.h"

namespace {

// Longest piece of the library's message, or of a name from the file, that a message quotes.
constexpr size_t kShownTextLength = 160;

// Faces of more corners are refused, as in OBJ files: cutting a polygon into triangles takes up to the cube
// of its corners.
constexpr unsigned kMaxFaceCorners = 1024;

// Deeper nesting of a glTF file's JSON is refused: the library's parser recurses once per level.
constexpr int kMaxJsonDepth = 256;

// A binary STL file: an 80-byte header, a 4-byte count and 50 bytes per triangle.
constexpr size_t kStlHeaderBytes = 84;
constexpr size_t kStlTriangleBytes = 50;

// A GLB file: a 12-byte header, then chunks of an 8-byte head (length, type) and their bytes.
constexpr size_t kGlbHeaderBytes = 12;
constexpr size_t kGlbChunkHeadBytes = 8;

enum class meshFormat { gltf, glb, ply, stl, off };

struct formatEntry {
    const char* extension;
    meshFormat format;
    const char* name;
};

const formatEntry kFormats[] = {{".gltf", meshFormat::gltf, "glTF"},
                                {".glb", meshFormat::glb, "glTF"},
                                {".ply", meshFormat::ply, "PLY"},
                                {".stl", meshFormat::stl, "STL"},
                                {".off", meshFormat::off, "OFF"}};

const formatEntry* formatOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const formatEntry& f : kFormats) {
        if (extension == f.extension) {
            return &f;
        }
    }
    return nullptr;
}

// Text fit for a one-line message.
std::string shown(const std::string& text) {
    return shownText(text, kShownTextLength);
}

std::uint32_t littleEndian32(const std::string& bytes, size_t at) {
    return std::uint32_t(static_cast<unsigned char>(bytes[at])) |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// The JSON of a GLB file (its first chunk), or empty when there is none.
std::string glbJson(const std::string& bytes) {
    if (bytes.size() < kGlbHeaderBytes + kGlbChunkHeadBytes) {
        return {};
    }
    const size_t length = littleEndian32(bytes, kGlbHeaderBytes);
    if (std::memcmp(bytes.data() + kGlbHeaderBytes + 4, "JSON", 4) != 0 ||
        length > bytes.size() - kGlbHeaderBytes - kGlbChunkHeadBytes) {
        return {};
    }
    return bytes.substr(kGlbHeaderBytes + kGlbChunkHeadBytes, length);
}

// Whether a GLB file's total length is the file's and its chunks lie within it: the library allocates
// what they declare.
bool glbLengthsFit(const std::string& bytes) {
    if (bytes.size() < kGlbHeaderBytes || littleEndian32(bytes, 8) != bytes.size()) {
        return false;
    }
    size_t at = kGlbHeaderBytes;
    while (at < bytes.size()) {
        if (bytes.size() - at < kGlbChunkHeadBytes) {
            return false;
        }
        const size_t length = littleEndian32(bytes, at);
        at += kGlbChunkHeadBytes;
        if (length > bytes.size() - at) {
            return false;
        }
        at += length;
    }
    return true;
}

// How deeply the JSON's arrays and objects nest, outside its strings.
int jsonDepth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (inString) {
            if (c == '\\') {
                ++k;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The first line's words of a text file (at most the first few), for the header checks.
std::vector<std::string> headerWords(const std::string& bytes, size_t lines) {
    std::vector<std::string> words;
    std::istringstream stream(bytes.substr(0, std::min(bytes.size(), size_t(4096))));
    std::string line;
    while (lines-- > 0 && std::getline(stream, line)) {
        const std::vector<std::string> w = objFile::wordsOf(line);
        words.insert(words.end(), w.begin(), w.end());
    }
    return words;
}

bool isPlyType(const std::string& word) {
    static const char* const types[] = {"char",  "uchar",  "short",   "ushort", "int",   "uint",
                                        "float", "double", "int8",    "uint8",  "int16", "uint16",
                                        "int32", "uint32", "float32", "float64"};
    for (const char* t : types) {
        if (word == t) {
            return true;
        }
    }
    return false;
}

// A PLY header checked line by line: every line a statement of the format, and element counts that fit the
// file (every item takes a byte or more). The library loops without end on some lines it does not know.
bool plyHeaderFits(const std::string& bytes, std::string& problem) {
    // The header ends at a line that is "end_header" and nothing else: the library takes "end_headerr" for
    // the end too, and then loops without end in what follows.
    size_t end = bytes.find("\nend_header");
    while (end != std::string::npos) {
        const size_t after = end + 11;
        if (after == bytes.size() || bytes[after] == '\n' ||
            (bytes[after] == '\r' && after + 1 < bytes.size() && bytes[after + 1] == '\n')) {
            break;
        }
        end = bytes.find("\nend_header", after);
    }
    if (end == std::string::npos) {
        problem = "the PLY header has no end_header line";
        return false;
    }
    const std::vector<objFile::textLine> lines = objFile::linesOf(bytes.substr(0, end + 1));
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> words = objFile::wordsOf(lines[k].text);
        const std::string where = "PLY header line " + std::to_string(lines[k].number) + ": ";
        if (words.empty()) {
            problem = where + "empty";
            return false;
        }
        const std::string& keyword = words[0];
        if (keyword == "comment" || keyword == "obj_info") {
            continue;
        }
        if (keyword == "format") {
            if (words.size() != 3 || (words[1] != "ascii" && words[1] != "binary_little_endian" &&
                                      words[1] != "binary_big_endian")) {
                problem = where + "the format is not ascii, binary_little_endian or binary_big_endian";
                return false;
            }
            continue;
        }
        if (keyword == "element") {
            double count = 0;
            if (words.size() != 3 || !objFile::parseDecimal(words[2], count) || count < 0 ||
                count != std::floor(count) || count > static_cast<double>(bytes.size())) {
                problem = where + "element " +
                          (words.size() > 1 ? "'" + shown(words[1]) + "'" : std::string()) + " declares " +
                          (words.size() > 2 ? "'" + shown(words[2]) + "'" : std::string("no")) +
                          " items, more than the file holds";
                return false;
            }
            continue;
        }
        if (keyword == "property") {
            const bool scalar = words.size() == 3 && isPlyType(words[1]);
            const bool list =
                words.size() == 5 && words[1] == "list" && isPlyType(words[2]) && isPlyType(words[3]);
            if (!scalar && !list) {
                problem = where + "not a property of a PLY type";
                return false;
            }
            continue;
        }
        problem = where + "not a PLY header statement: '" + shown(keyword) + "'";
        return false;
    }
    return true;
}

// An OFF file's counts and faces, checked line by line: the library reads an index out of range, or a face
// of fewer indices than it declares, as some other vertex. Comments and blank lines are skipped.
bool offFacesFit(const std::string& bytes, std::string& problem) {
    std::vector<std::vector<std::string>> lines;
    for (const objFile::textLine& line : objFile::linesOf(bytes)) {
        std::vector<std::string> words = objFile::wordsOf(line.text.substr(0, line.text.find('#')));
        if (!words.empty()) {
            lines.push_back(std::move(words));
        }
    }
    // The keyword may share its line with the counts.
    std::vector<std::string> counts(lines[0].begin() + 1, lines[0].end());
    size_t next = 1;
    if (counts.empty() && next < lines.size()) {
        counts = lines[next++];
    }
    double vertices = 0;
    double faces = 0;
    if (counts.size() < 2 || !objFile::parseDecimal(counts[0], vertices) ||
        !objFile::parseDecimal(counts[1], faces) || vertices < 0 || faces < 0 ||
        vertices != std::floor(vertices) || faces != std::floor(faces) ||
        static_cast<double>(next) + vertices + faces > static_cast<double>(lines.size())) {
        problem = "the OFF counts (vertices, faces) are not whole numbers that the file's lines hold";
        return false;
    }
    const size_t firstFace = next + static_cast<size_t>(vertices);
    for (size_t f = 0; f < static_cast<size_t>(faces); ++f) {
        const std::vector<std::string>& words = lines[firstFace + f];
        const std::string where = "face " + std::to_string(f) + ": ";
        double corners = 0;
        if (!objFile::parseDecimal(words[0], corners) || corners < 0 || corners != std::floor(corners)) {
            problem = where + "the corner count " + shown(words[0]) + " is not a whole number";
            return false;
        }
        if (corners + 1 > static_cast<double>(words.size())) {
            problem =
                where + "it declares " + words[0] + " corners but lists " + std::to_string(words.size() - 1);
            return false;
        }
        for (size_t c = 1; c <= static_cast<size_t>(corners); ++c) {
            const std::string& w = words[c];
            if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos ||
                std::stol(w) >= static_cast<long>(vertices)) {
                problem = where + "vertex index " + shown(w) + " is out of range: the file has " +
                          std::to_string(static_cast<long>(vertices)) + " vertices";
                return false;
            }
        }
    }
    return true;
}

// Whether the bytes begin as the format's files do, with counts that fit the file.
bool looksLike(meshFormat format, const std::string& bytes, std::string& problem) {
    switch (format) {
    case meshFormat::gltf: {
        const size_t first = bytes.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || bytes[first] != '{') {
            problem = "not a glTF file (it does not begin with '{')";
            return false;
        }
        if (jsonDepth(bytes) > kMaxJsonDepth) {
            problem = "its JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        return true;
    }
    case meshFormat::glb:
        if (bytes.compare(0, 4, "glTF") != 0) {
            problem = "not a GLB file (it does not begin with 'glTF')";
            return false;
        }
        if (!glbLengthsFit(bytes)) {
            problem = "the GLB header's lengths do not fit the file";
            return false;
        }
        if (jsonDepth(glbJson(bytes)) > kMaxJsonDepth) {
            problem = "its JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        return true;
    case meshFormat::ply:
        if (bytes.compare(0, 4, "ply\n") != 0 && bytes.compare(0, 5, "ply\r\n") != 0) {
            problem = "not a PLY file (it does not begin with a line 'ply')";
            return false;
        }
        return plyHeaderFits(bytes, problem);
    case meshFormat::off: {
        const std::vector<std::string> words = headerWords(bytes, 1);
        std::string keyword = words.empty() ? std::string() : words[0];
        for (char& c : keyword) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (keyword.size() < 3 || keyword.compare(keyword.size() - 3, 3, "OFF") != 0) {
            problem = "not an OFF file (it does not begin with 'OFF')";
            return false;
        }
        return offFacesFit(bytes, problem);
    }
    case meshFormat::stl: {
        const bool binary =
            bytes.size() >= kStlHeaderBytes &&
            bytes.size() == kStlHeaderBytes + kStlTriangleBytes * size_t(littleEndian32(bytes, 80));
        if (!binary && bytes.compare(0, 5, "solid") != 0) {
            problem = "not an STL file (neither text beginning with 'solid' nor 84 + 50 bytes per triangle)";
            return false;
        }
        return true;
    }
    }
    return false;
}

// Whether each of a glTF file's buffers holds the bytes it declares (byteLength): a data URI, the file
// beside it that its URI names, or the GLB file's binary chunk (at most dataBytes). The library allocates
// what a buffer declares.
bool buffersFit(const nlohmann::json& document, const std::filesystem::path& folder, size_t dataBytes,
                std::string& problem) {
    const auto buffers = document.find("buffers");
    if (buffers == document.end() || !buffers->is_array()) {
        return true;
    }
    size_t index = 0;
    for (const nlohmann::json& b : *buffers) {
        if (!b.is_object()) {
            ++index;
            continue; // the library refuses it
        }
        const auto length = b.find("byteLength");
        if (length == b.end() || !length->is_number()) {
            ++index;
            continue;
        }
        double holds = static_cast<double>(dataBytes);
        const auto uri = b.find("uri");
        if (uri != b.end() && uri->is_string()) {
            const std::string& name = uri->get_ref<const std::string&>();
            if (name.rfind("data:", 0) == 0) {
                holds = static_cast<double>(name.size());
            } else {
                std::error_code ec;
                const auto size = std::filesystem::file_size(folder / name, ec);
                holds = ec ? 0 : static_cast<double>(size);
            }
        }
        if (!(length->get<double>() <= holds)) {
            problem = "buffer " + std::to_string(index) + " declares more bytes than its data holds";
            return false;
        }
        ++index;
    }
    return true;
}

// The emissive strength of each of a glTF file's materials (KHR_materials_emissive_strength; 1 without
// it), after checking its buffers (buffersFit); false with the problem for a strength that is not a finite
// number of at least 0 or a buffer that does not fit.
bool emissiveStrengths(const std::string& json, const std::filesystem::path& folder, size_t dataBytes,
                       std::vector<double>& strengths, std::string& problem) {
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return true; // the library refuses it
    }
    if (!buffersFit(document, folder, dataBytes, problem)) {
        return false;
    }
    const auto materials = document.find("materials");
    if (materials == document.end() || !materials->is_array()) {
        return true;
    }
    for (const nlohmann::json& m : *materials) {
        double strength = 1;
        if (m.is_object()) {
            const auto extensions = m.find("extensions");
            if (extensions != m.end() && extensions->is_object()) {
                const auto extension = extensions->find("KHR_materials_emissive_strength");
                if (extension != extensions->end() && extension->is_object()) {
                    const auto value = extension->find("emissiveStrength");
                    if (value != extension->end()) {
                        if (!value->is_number() || !(value->get<double>() >= 0) ||
                            !std::isfinite(value->get<double>())) {
                            problem = "material " + std::to_string(strengths.size()) +
                                      ": emissiveStrength is not a number of at least 0";
                            return false;
                        }
                        strength = value->get<double>();
                    }
                }
            }
        }
        strengths.push_back(strength);
    }
    return true;
}

// An affine map in double precision: rows of x, y and z.
struct affine {
    double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    bool identity = true;
};

affine composed(const affine& outer, const aiMatrix4x4& local) {
    const double l[3][4] = {{local.a1, local.a2, local.a3, local.a4},
                            {local.b1, local.b2, local.b3, local.b4},
                            {local.c1, local.c2, local.c3, local.c4}};
    const bool localIdentity = local.a1 == 1 && local.b2 == 1 && local.c3 == 1 && local.a2 == 0 &&
                               local.a3 == 0 && local.a4 == 0 && local.b1 == 0 && local.b3 == 0 &&
                               local.b4 == 0 && local.c1 == 0 && local.c2 == 0 && local.c4 == 0;
    if (localIdentity) {
        return outer;
    }
    if (outer.identity) {
        affine a;
        std::memcpy(a.m, l, sizeof a.m);
        a.identity = false;
        return a;
    }
    affine a;
    a.identity = false;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            a.m[r][c] = outer.m[r][0] * l[0][c] + outer.m[r][1] * l[1][c] + outer.m[r][2] * l[2][c] +
                        (c == 3 ? outer.m[r][3] : 0.0);
        }
    }
    return a;
}

vec3 applied(const affine& a, const aiVector3D& v) {
    const vec3 p = {v.x, v.y, v.z};
    if (a.identity) {
        return p;
    }
    return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.m[0][3],
            a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.m[1][3],
            a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.m[2][3]};
}

// A mirroring map turns every face over; the corners are swapped to keep its front.
bool mirrors(const affine& a) {
    const double det = a.m[0][0] * (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) -
                       a.m[0][1] * (a.m[1][0] * a.m[2][2] - a.m[1][2] * a.m[2][0]) +
                       a.m[0][2] * (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]);
    return det < 0;
}

bool finiteMatrix(const aiMatrix4x4& m) {
    const float* e = &m.a1;
    for (int k = 0; k < 16; ++k) {
        if (!std::isfinite(e[k])) {
            return false;
        }
    }
    return m.d1 == 0 && m.d2 == 0 && m.d3 == 0 && m.d4 == 1;
}

std::string meshName(unsigned index, const aiMesh& mesh) {
    const std::string name = mesh.mName.C_Str();
    return "mesh " + std::to_string(index) + (name.empty() ? std::string() : " ('" + shown(name) + "')");
}

// What a glTF material makes of its faces: a light of a flat colour, or a diffuse surface of an albedo.
struct surfaceFacts {
    bool light = false;
    fcolor color{1, 1, 1, 1};
};

bool usableColor(const aiColor4D& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && c.r >= 0 && c.g >= 0 && c.b >= 0;
}

bool glTFSurface(const aiMaterial& material, unsigned index, double strength, surfaceFacts& facts,
                 std::string& problem) {
    aiColor4D emissive(0, 0, 0, 1);
    material.Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    aiColor4D base(1, 1, 1, 1);
    if (material.Get(AI_MATKEY_BASE_COLOR, base) != AI_SUCCESS) {
        material.Get(AI_MATKEY_COLOR_DIFFUSE, base);
    }
    if (!usableColor(emissive) || !usableColor(base)) {
        problem = "material " + std::to_string(index) + ": a colour factor is negative or not a number";
        return false;
    }
    const fcolor radiance = {static_cast<float>(double(emissive.r) * strength),
                             static_cast<float>(double(emissive.g) * strength),
                             static_cast<float>(double(emissive.b) * strength), 1};
    facts.light = radiance.r > 0 || radiance.g > 0 || radiance.b > 0;
    facts.color = facts.light ? radiance : fcolor{base.r, base.g, base.b, 1};
    return true;
}

} // namespace

bool isMeshFile(const std::string& path) {
    return formatOf(path) != nullptr;
}

std::unique_ptr<bodyList> loadMeshFile(const std::string& path, const sceneOptions& options,
                                       std::string& error) {
    const auto fail = [&](const std::string& message) {
        error = path + ": " + message;
        return nullptr;
    };
    const formatEntry* format = formatOf(path);
    if (format == nullptr) {
        return fail("not a mesh file (its extension is not .gltf, .glb, .ply, .stl or .off)");
    }
    std::string bytes;
    std::string problem;
    if (!objFile::readWholeFile(path, bytes, problem) || !looksLike(format->format, bytes, problem)) {
        return fail(problem);
    }
    const bool glTF = format->format == meshFormat::gltf || format->format == meshFormat::glb;
    std::vector<double> strengths;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const bool glb = format->format == meshFormat::glb;
    if (glTF && !emissiveStrengths(glb ? glbJson(bytes) : bytes, folder, glb ? bytes.size() : 0, strengths,
                                   problem)) {
        return fail(problem);
    }

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        std::string message = importer.GetErrorString();
        message = message.substr(0, message.find('\n'));
        return fail("cannot read it as " + std::string(format->name) + ": " +
                    (message.empty() ? std::string("the reader failed") : shown(message)));
    }
    if ((scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || scene->mRootNode == nullptr) {
        return fail("it holds no complete scene");
    }

    // The nodes in depth-first order with their maps; each instance of a mesh is counted first.
    std::vector<std::pair<const aiNode*, affine>> nodes;
    std::vector<std::pair<const aiNode*, affine>> pending = {{scene->mRootNode, affine{}}};
    long triangles = 0;
    while (!pending.empty()) {
        const auto [node, outer] = pending.back();
        pending.pop_back();
        if (!finiteMatrix(node->mTransformation)) {
            return fail("node '" + shown(node->mName.C_Str()) +
                        "' has a transform that is not affine and finite");
        }
        const affine map = composed(outer, node->mTransformation);
        nodes.emplace_back(node, map);
        for (unsigned k = 0; k < node->mNumMeshes; ++k) {
            if (node->mMeshes[k] >= scene->mNumMeshes) {
                return fail("node '" + shown(node->mName.C_Str()) + "' names a mesh that does not exist");
            }
            triangles += scene->mMeshes[node->mMeshes[k]]->mNumFaces;
            if (triangles > kMaxSceneTriangles) {
                return fail("more than " + std::to_string(kMaxSceneTriangles) + " triangles");
            }
        }
        for (unsigned k = node->mNumChildren; k-- > 0;) {
            pending.emplace_back(node->mChildren[k], map);
        }
    }

    // One shader per material, made when first used; PLY, STL and OFF faces are white.
    std::map<unsigned, std::pair<bool, std::shared_ptr<shader>>> shaders;
    std::shared_ptr<shader> white;
    const auto surfaceOf = [&](unsigned materialIndex, bool& light) -> std::shared_ptr<shader> {
        if (!glTF || materialIndex >= scene->mNumMaterials) {
            if (!white) {
                white =
                    std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));
            }
            light = false;
            return white;
        }
        auto found = shaders.find(materialIndex);
        if (found == shaders.end()) {
            surfaceFacts facts;
            const double strength = materialIndex < strengths.size() ? strengths[materialIndex] : 1.0;
            if (!glTFSurface(*scene->mMaterials[materialIndex], materialIndex, strength, facts, problem)) {
                return nullptr;
            }
            std::shared_ptr<shader> s =
                facts.light
                    ? std::shared_ptr<shader>(std::make_shared<flatColorShader>(facts.color))
                    : std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(facts.color));
            found = shaders.emplace(materialIndex, std::make_pair(facts.light, s)).first;
        }
        light = found->second.first;
        return found->second.second;
    };

    std::vector<std::unique_ptr<body>> lights;
    std::vector<std::unique_ptr<body>> others;
    std::vector<vec3> corners;
    for (const auto& [node, map] : nodes) {
        const bool turned = !map.identity && mirrors(map);
        for (unsigned k = 0; k < node->mNumMeshes; ++k) {
            const unsigned meshIndex = node->mMeshes[k];
            const aiMesh& mesh = *scene->mMeshes[meshIndex];
            corners.resize(mesh.mNumVertices);
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                const aiVector3D& raw = mesh.mVertices[v];
                const vec3 p = sceneFramePoint(applied(map, raw), options.up);
                if (!std::isfinite(raw.x) || !std::isfinite(raw.y) || !std::isfinite(raw.z) ||
                    !(std::fabs(p.x) <= kMaxSceneCoordinate && std::fabs(p.y) <= kMaxSceneCoordinate &&
                      std::fabs(p.z) <= kMaxSceneCoordinate)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%.9g, %.9g, %.9g)", raw.x, raw.y, raw.z);
                    return fail(meshName(meshIndex, mesh) + ", vertex " + std::to_string(v) + ": " + text +
                                " is not finite or out of range (at most 1e9 in size)");
                }
                corners[v] = p;
            }
            bool light = false;
            const std::shared_ptr<shader> s = surfaceOf(mesh.mMaterialIndex, light);
            if (!s) {
                return fail(problem);
            }
            std::vector<vec3> ring;
            for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
                const aiFace& face = mesh.mFaces[f];
                if (face.mNumIndices < 3) {
                    continue; // points and lines show nothing
                }
                if (face.mNumIndices > kMaxFaceCorners) {
                    return fail(meshName(meshIndex, mesh) + ", face " + std::to_string(f) + ": more than " +
                                std::to_string(kMaxFaceCorners) + " corners");
                }
                ring.clear();
                for (unsigned c = 0; c < face.mNumIndices; ++c) {
                    // A mirroring map runs the corners the other way round.
                    const unsigned index = face.mIndices[turned ? face.mNumIndices - 1 - c : c];
                    if (index >= mesh.mNumVertices) {
                        return fail(meshName(meshIndex, mesh) + ", face " + std::to_string(f) +
                                    ": vertex index " + std::to_string(index) +
                                    " is out of range: the mesh has " + std::to_string(mesh.mNumVertices));
                    }
                    ring.push_back(corners[index]);
                }
                // Cut as the OBJ loader cuts its faces, triangles included, so that both give the same
                // bodies.
                appendFaceTriangles(ring, s, light, lights, others);
            }
        }
    }
    if (lights.empty() && others.empty()) {
        return fail("no triangles");
    }
    std::unique_ptr<bodyList> list = assembleScene(std::move(lights), std::move(others), options.lightRig);
    if (!list) {
        return fail(
            glTF ? "no light: no material has a non-zero emissive factor (--light-rig adds a lamp and a sky)"
                 : std::string("no light: ") + format->name +
                       " files have no materials; use --light-rig to add a lamp and a sky");
    }
    return list;
}
