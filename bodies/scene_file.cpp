// The scene-file loader. tinyobjloader reads the OBJ and MTL files; a scan of our own runs first, because
// the library reads "nan" and "inf" as 0, reports bad indices and missing material files only as
// warnings, lets a negative index reach before the first vertex, and may miss a coordinate's last bit
// (the scan's correctly rounded positions are the ones used). The scan follows the library's reading of
// lines and statements, so that what passes it is what the library builds.

#include "bodies/scene_file.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <type_traits>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/polygon_triangulation.h"
#include "bodies/shader.h"

// Debian's library comes in a single- and a double-precision build, told apart only by this macro; the
// two disagree on every record's layout.
static_assert(std::is_same<tinyobj::real_t, double>::value,
              "the loader needs tinyobjloader's double-precision build (TINYOBJLOADER_USE_DOUBLE)");

namespace {

// Longest piece of a bad word that a message quotes.
constexpr size_t kShownWordLength = 24;

// Faces of more corners are refused: cutting a polygon into triangles takes up to the cube of its corners.
constexpr size_t kMaxFaceCorners = 1024;

// Face indices of more digits than this overflow the library's int.
constexpr size_t kMaxIndexDigits = 9;

// A line of a file as the library reads it: lines end at "\n", "\r\n" or a lone "\r".
struct textLine {
    int number = 0;
    std::string text;
};

std::vector<textLine> linesOf(const std::string& text) {
    std::vector<textLine> lines;
    std::string current;
    int number = 1;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
                ++k;
            }
            lines.push_back({number++, current});
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        lines.push_back({number, current});
    }
    return lines;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words of a line, split at spaces and tabs as the library splits them.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k])) {
            ++k;
        }
        const size_t start = k;
        while (k < line.size() && !isBlank(line[k])) {
            ++k;
        }
        if (k > start) {
            words.push_back(line.substr(start, k - start));
        }
    }
    return words;
}

// What follows "keyword" and one blank, as the library takes a name: the rest of the line.
std::string restAfterKeyword(const std::string& line, size_t keywordLength) {
    size_t k = 0;
    while (k < line.size() && isBlank(line[k])) {
        ++k;
    }
    k += keywordLength + 1;
    return k < line.size() ? line.substr(k) : std::string();
}

// A word fit to be quoted in a one-line message: printable characters kept, others as \xNN, shortened.
std::string shown(const std::string& word) {
    std::string out;
    for (size_t k = 0; k < word.size() && k < kShownWordLength; ++k) {
        const unsigned char c = static_cast<unsigned char>(word[k]);
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (word.size() > kShownWordLength) {
        out += "...";
    }
    return "'" + out + "'";
}

// A decimal number as the library reads one: sign, digits with an optional point, optional exponent.
// Words such as "nan", "inf" or "0x10", which it would read as 0, are refused.
bool parseDecimal(const std::string& word, double& value) {
    size_t k = 0;
    if (k < word.size() && (word[k] == '+' || word[k] == '-')) {
        ++k;
    }
    size_t digits = 0;
    while (k < word.size() && word[k] >= '0' && word[k] <= '9') {
        ++k;
        ++digits;
    }
    if (k < word.size() && word[k] == '.') {
        ++k;
        while (k < word.size() && word[k] >= '0' && word[k] <= '9') {
            ++k;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (k < word.size() && (word[k] == 'e' || word[k] == 'E')) {
        ++k;
        if (k < word.size() && (word[k] == '+' || word[k] == '-')) {
            ++k;
        }
        size_t exponentDigits = 0;
        while (k < word.size() && word[k] >= '0' && word[k] <= '9') {
            ++k;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (k != word.size()) {
        return false;
    }
    value = std::strtod(word.c_str(), nullptr);
    return std::isfinite(value);
}

// One material as the scan sees it.
struct materialFacts {
    bool hasDiffuse = false; // a Kd line was given
};

using materialTable = std::map<std::string, materialFacts>;

class problem {
  public:
    explicit problem(std::string file) : file_(std::move(file)) {}
    bool at(int line, const std::string& message, std::string& error) const {
        error = file_ + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    bool whole(const std::string& message, std::string& error) const {
        error = file_ + ": " + message;
        return false;
    }

  private:
    std::string file_;
};

bool checkText(const std::string& text, const problem& report, std::string& error) {
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + nul, '\n'));
        return report.at(line, "not a text file (it holds a NUL byte)", error);
    }
    return true;
}

// Checks the colour statements the loader maps (Kd, Ke) and collects the material names.
bool scanMaterials(const std::string& text, const std::string& name, materialTable& table,
                   std::string& error) {
    const problem report(name);
    if (!checkText(text, report, error)) {
        return false;
    }
    materialFacts* current = nullptr;
    materialFacts ignored;
    for (const textLine& line : linesOf(text)) {
        const std::vector<std::string> words = wordsOf(line.text);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        const std::string& keyword = words[0];
        if (keyword == "newmtl") {
            const std::string material = restAfterKeyword(line.text, keyword.size());
            if (material.empty()) {
                return report.at(line.number, "newmtl needs a material name", error);
            }
            // The first definition of a name wins, as in the library.
            const auto inserted = table.emplace(material, materialFacts{});
            ignored = {};
            current = inserted.second ? &inserted.first->second : &ignored;
        } else if (keyword == "Kd" || keyword == "Ke") {
            if (words.size() != 4) {
                return report.at(line.number, keyword + " needs three numbers (red, green, blue)", error);
            }
            for (size_t k = 1; k < 4; ++k) {
                double v = 0;
                if (!parseDecimal(words[k], v)) {
                    return report.at(line.number,
                                     keyword + ": " + shown(words[k]) + " is not a finite number", error);
                }
                if (v < 0) {
                    return report.at(line.number, keyword + ": " + shown(words[k]) + " is negative", error);
                }
            }
            if (keyword == "Kd") {
                (current != nullptr ? *current : ignored).hasDiffuse = true;
            }
        }
    }
    return true;
}

// The statements of an OBJ file; the library ignores the free-form ones, and so does the loader.
bool isObjStatement(const std::string& word) {
    static const char* const known[] = {
        "v",      "vt",         "vn",        "vp",     "f",        "l",        "p",    "o",
        "g",      "s",          "mg",        "mtllib", "usemtl",   "cstype",   "deg",  "bmat",
        "step",   "curv",       "curv2",     "surf",   "parm",     "trim",     "hole", "scrv",
        "sp",     "end",        "con",       "bevel",  "c_interp", "d_interp", "lod",  "usemap",
        "maplib", "shadow_obj", "trace_obj", "ctech",  "stech",    "call",     "csh"};
    for (const char* k : known) {
        if (word == k) {
            return true;
        }
    }
    return false;
}

struct elementCounts {
    long vertices = 0;
    long texcoords = 0;
    long normals = 0;
};

// One index of a face corner: non-zero, counting from 1, or from the end when negative.
bool checkIndex(const std::string& text, long soFar, long total, const char* what, int line,
                const problem& report, std::string& error) {
    size_t k = text[0] == '-' ? 1 : 0;
    if (k == text.size() || text.size() - k > kMaxIndexDigits ||
        text.find_first_not_of("0123456789", k) != std::string::npos) {
        return report.at(line, "bad " + std::string(what) + " index " + shown(text), error);
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value == 0) {
        return report.at(line, std::string(what) + " index 0 (indices count from 1)", error);
    }
    if (value > total) {
        return report.at(line,
                         std::string(what) + " index " + text + " is out of range: the file has " +
                             std::to_string(total),
                         error);
    }
    if (value < 0 && -value > soFar) {
        return report.at(line,
                         std::string(what) + " index " + text + " reaches before the first one: only " +
                             std::to_string(soFar) + " so far",
                         error);
    }
    return true;
}

// A corner "v", "v/t", "v//n" or "v/t/n".
bool checkCorner(const std::string& corner, const elementCounts& soFar, const elementCounts& total, int line,
                 const problem& report, std::string& error) {
    const size_t first = corner.find('/');
    const std::string v = corner.substr(0, first);
    if (v.empty()) {
        return report.at(line, "bad corner " + shown(corner), error);
    }
    if (!checkIndex(v, soFar.vertices, total.vertices, "vertex", line, report, error)) {
        return false;
    }
    if (first == std::string::npos) {
        return true;
    }
    const size_t second = corner.find('/', first + 1);
    const std::string t =
        corner.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos && corner.find('/', second + 1) != std::string::npos) {
        return report.at(line, "bad corner " + shown(corner), error);
    }
    if (!t.empty() &&
        !checkIndex(t, soFar.texcoords, total.texcoords, "texture coordinate", line, report, error)) {
        return false;
    }
    if (second == std::string::npos) {
        return !t.empty() || report.at(line, "bad corner " + shown(corner), error);
    }
    const std::string n = corner.substr(second + 1);
    if (n.empty()) {
        return report.at(line, "bad corner " + shown(corner), error);
    }
    return checkIndex(n, soFar.normals, total.normals, "normal", line, report, error);
}

bool checkNumbers(const std::vector<std::string>& words, size_t least, size_t most, bool bounded, int line,
                  const problem& report, std::string& error) {
    const size_t count = words.size() - 1;
    if (count < least || count > most) {
        return report.at(line,
                         words[0] + " needs " + std::to_string(least) +
                             (most > least ? " to " + std::to_string(most) : std::string()) +
                             " numbers, not " + std::to_string(count),
                         error);
    }
    for (size_t k = 1; k < words.size(); ++k) {
        double v = 0;
        if (!parseDecimal(words[k], v)) {
            return report.at(line, shown(words[k]) + " is not a finite number", error);
        }
        if (bounded && k <= 3 && !(std::fabs(v) <= kMaxSceneCoordinate)) {
            return report.at(line, "coordinate " + words[k] + " is out of range (at most 1e9 in size)",
                             error);
        }
    }
    return true;
}

// Checks every statement of the OBJ text and reads the material files it names (into materialTexts, by
// the name the OBJ gives), so that the library is handed nothing it would misread. The vertices' positions
// go into positions, in file order.
bool scanObj(const std::string& text, const problem& report, materialSource& materials,
             std::map<std::string, std::string>& materialTexts, materialTable& table, long& triangles,
             std::vector<vec3>& positions, std::string& error) {
    if (!checkText(text, report, error)) {
        return false;
    }
    const std::vector<textLine> lines = linesOf(text);
    std::vector<std::vector<std::string>> words(lines.size());
    elementCounts total;
    for (size_t k = 0; k < lines.size(); ++k) {
        words[k] = wordsOf(lines[k].text);
        if (words[k].empty()) {
            continue;
        }
        const std::string& w = words[k][0];
        total.vertices += w == "v";
        total.texcoords += w == "vt";
        total.normals += w == "vn";
    }
    elementCounts soFar;
    triangles = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::vector<std::string>& ws = words[k];
        const int number = lines[k].number;
        if (ws.empty() || ws[0][0] == '#') {
            continue;
        }
        const std::string& keyword = ws[0];
        if (!isObjStatement(keyword)) {
            return report.at(number, "not an OBJ statement: " + shown(keyword), error);
        }
        if (keyword == "v") {
            // x y z, an optional weight w, or a colour r g b after the position.
            if (!checkNumbers(ws, 3, 7, true, number, report, error)) {
                return false;
            }
            ++soFar.vertices;
            // Correctly rounded, which the library's own reading of numbers is not always.
            positions.push_back({std::strtod(ws[1].c_str(), nullptr), std::strtod(ws[2].c_str(), nullptr),
                                 std::strtod(ws[3].c_str(), nullptr)});
        } else if (keyword == "vt" || keyword == "vn" || keyword == "vp") {
            if (!checkNumbers(ws, keyword == "vn" ? 3 : 1, 3, false, number, report, error)) {
                return false;
            }
            soFar.texcoords += keyword == "vt";
            soFar.normals += keyword == "vn";
        } else if (keyword == "f" || keyword == "l" || keyword == "p") {
            const size_t least = keyword == "f" ? 3 : keyword == "l" ? 2 : 1;
            if (ws.size() - 1 < least) {
                return report.at(number, keyword + " needs at least " + std::to_string(least) + " corners",
                                 error);
            }
            if (keyword == "f" && ws.size() - 1 > kMaxFaceCorners) {
                return report.at(number, "f has more than " + std::to_string(kMaxFaceCorners) + " corners",
                                 error);
            }
            for (size_t c = 1; c < ws.size(); ++c) {
                if (!checkCorner(ws[c], soFar, total, number, report, error)) {
                    return false;
                }
            }
            if (keyword == "f") {
                triangles += static_cast<long>(ws.size()) - 3;
                if (triangles > kMaxSceneTriangles) {
                    return report.at(number, "more than " + std::to_string(kMaxSceneTriangles) + " triangles",
                                     error);
                }
            }
        } else if (keyword == "mtllib") {
            const std::string name = restAfterKeyword(lines[k].text, keyword.size());
            if (name.empty() || name.find_first_of(" \t\\") != std::string::npos) {
                return report.at(number, "mtllib takes one material file name without spaces or backslashes",
                                 error);
            }
            if (materialTexts.count(name) > 0) {
                continue;
            }
            std::string mtl;
            std::string mtlName;
            if (!materials.read(name, mtl, mtlName)) {
                return report.at(number, "cannot find the material file " + shown(name), error);
            }
            if (!scanMaterials(mtl, mtlName, table, error)) {
                return false;
            }
            materialTexts[name] = mtl;
        } else if (keyword == "usemtl") {
            const std::string name = restAfterKeyword(lines[k].text, keyword.size());
            if (name.empty()) {
                return report.at(number, "usemtl needs a material name", error);
            }
            if (table.count(name) == 0) {
                return report.at(
                    number, "material " + shown(name) + " is not defined in a material file named so far",
                    error);
            }
        }
    }
    return true;
}

// Hands the library the material files the scan has read.
class scannedMaterials final : public tinyobj::MaterialReader {
  public:
    explicit scannedMaterials(const std::map<std::string, std::string>& texts) : texts_(texts) {}
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* names, std::string* warn, std::string* err) override {
        const auto found = texts_.find(name);
        if (found == texts_.end()) {
            if (warn != nullptr) {
                *warn += "material file [ " + name + " ] not found\n";
            }
            return false;
        }
        std::istringstream stream(found->second);
        tinyobj::LoadMtl(names, materials, &stream, warn, err);
        return true;
    }

  private:
    const std::map<std::string, std::string>& texts_;
};

// The library's warnings, less the harmless one about a "g" line without a name; the first left is
// reported as an error.
std::string firstWarning(const std::string& warnings) {
    std::istringstream lines(warnings);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.rfind("Empty group name", 0) != 0) {
            return line;
        }
    }
    return {};
}

class diskMaterials final : public materialSource {
  public:
    explicit diskMaterials(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool read(const std::string& name, std::string& text, std::string& shownName) override;

  private:
    std::filesystem::path folder_;
};

// Reads a whole regular file; false with the reason otherwise.
bool readWholeFile(const std::string& path, std::string& text, std::string& reason) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        reason = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        reason = "not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    const int savedErrno = errno;
    std::fclose(file);
    if (failed) {
        reason = std::strerror(savedErrno);
        return false;
    }
    return true;
}

bool diskMaterials::read(const std::string& name, std::string& text, std::string& shownName) {
    const std::filesystem::path path = folder_ / name;
    shownName = path.string();
    std::string reason;
    return readWholeFile(shownName, text, reason);
}

bool usableCorner(const vec3& p) {
    return std::fabs(p.x) <= kMaxSceneCoordinate && std::fabs(p.y) <= kMaxSceneCoordinate &&
           std::fabs(p.z) <= kMaxSceneCoordinate;
}

bool hasEmission(const tinyobj::material_t& m) {
    return m.emission[0] > 0 || m.emission[1] > 0 || m.emission[2] > 0;
}

} // namespace

std::unique_ptr<bodyList> loadSceneText(const std::string& objText, const std::string& shownName,
                                        materialSource& materials, std::string& error) {
    const problem report(shownName);
    std::map<std::string, std::string> materialTexts;
    materialTable table;
    long triangles = 0;
    std::vector<vec3> positions;
    if (!scanObj(objText, report, materials, materialTexts, table, triangles, positions, error)) {
        return nullptr;
    }

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> mtls;
    std::string warnings;
    std::string errors;
    std::istringstream stream(objText);
    scannedMaterials reader(materialTexts);
    // Polygons are cut here: the library's own triangulation folds or drops parts of concave ones.
    const bool loaded =
        tinyobj::LoadObj(&attrib, &shapes, &mtls, &warnings, &errors, &stream, &reader, false);
    if (!loaded || !errors.empty()) {
        std::string first = errors.substr(0, errors.find('\n'));
        report.whole(first.empty() ? "the OBJ reader failed" : first, error);
        return nullptr;
    }
    const std::string warning = firstWarning(warnings);
    if (!warning.empty()) {
        report.whole(warning, error);
        return nullptr;
    }

    // One shader per material, made when first used; faces without a material are white.
    std::vector<std::shared_ptr<shader>> shaders(mtls.size());
    std::shared_ptr<shader> white;
    const auto shaderFor = [&](int id) -> std::shared_ptr<shader> {
        if (id < 0 || static_cast<size_t>(id) >= mtls.size()) {
            if (!white) {
                white =
                    std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}));
            }
            return white;
        }
        std::shared_ptr<shader>& s = shaders[static_cast<size_t>(id)];
        if (!s) {
            const tinyobj::material_t& m = mtls[static_cast<size_t>(id)];
            if (hasEmission(m)) {
                s = std::make_shared<flatColorShader>(fcolor{static_cast<float>(m.emission[0]),
                                                             static_cast<float>(m.emission[1]),
                                                             static_cast<float>(m.emission[2]), 1});
            } else {
                const auto facts = table.find(m.name);
                const bool diffuse = facts != table.end() && facts->second.hasDiffuse;
                const fcolor albedo =
                    diffuse ? fcolor{static_cast<float>(m.diffuse[0]), static_cast<float>(m.diffuse[1]),
                                     static_cast<float>(m.diffuse[2]), 1}
                            : fcolor{1, 1, 1, 1};
                s = std::make_shared<lambertianShader>(std::make_shared<flatColorShader>(albedo));
            }
        }
        return s;
    };

    // The library's vertices are the scan's, read to the last bit.
    const size_t vertexCount = positions.size();
    if (attrib.vertices.size() != 3 * vertexCount) {
        report.whole("the OBJ reader found " + std::to_string(attrib.vertices.size() / 3) +
                         " vertices, not " + std::to_string(vertexCount),
                     error);
        return nullptr;
    }
    std::vector<std::unique_ptr<body>> lights;
    std::vector<std::unique_ptr<body>> others;
    for (const tinyobj::shape_t& shape : shapes) {
        const tinyobj::mesh_t& mesh = shape.mesh;
        size_t offset = 0;
        for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f) {
            const size_t n = mesh.num_face_vertices[f];
            if (offset + n > mesh.indices.size()) {
                report.whole("the OBJ reader returned a broken face", error);
                return nullptr;
            }
            std::vector<vec3> corners(n);
            for (size_t c = 0; c < n; ++c) {
                const int index = mesh.indices[offset + c].vertex_index;
                if (index < 0 || static_cast<size_t>(index) >= vertexCount) {
                    report.whole("a face refers to a vertex that does not exist", error);
                    return nullptr;
                }
                const size_t i = static_cast<size_t>(index);
                corners[c] = positions[i];
                if (!usableCorner(corners[c])) {
                    report.whole("a vertex is not finite or out of range", error);
                    return nullptr;
                }
            }
            offset += n;
            const int materialId = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
            const bool light = materialId >= 0 && static_cast<size_t>(materialId) < mtls.size() &&
                               hasEmission(mtls[materialId]);
            for (const cornerTriple& t : triangulatePolygon(corners)) {
                const plane p = planeFromPoints(corners[t.a], corners[t.b], corners[t.c]);
                const double length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
                if (!(length > 0) || !std::isfinite(length)) {
                    continue; // a face of no area shows nothing
                }
                auto b = std::make_unique<polygon>(false, shaderFor(materialId), corners[t.a], corners[t.b],
                                                   corners[t.c]);
                (light ? lights : others).push_back(std::move(b));
            }
        }
    }
    if (lights.empty() && others.empty()) {
        report.whole("no faces (is it an OBJ file?)", error);
        return nullptr;
    }
    if (lights.empty()) {
        report.whole("no light: no face has a material with a non-zero Ke", error);
        return nullptr;
    }
    auto list = std::make_unique<bodyList>();
    for (auto& b : lights) {
        list->appendLight(std::move(b));
    }
    for (auto& b : others) {
        list->appendBody(std::move(b));
    }
    list->computeTotals();
    list->nearDistance = sceneNearDistance(*list);
    return list;
}

std::unique_ptr<bodyList> loadSceneFile(const std::string& path, std::string& error) {
    std::string text;
    std::string reason;
    if (!readWholeFile(path, text, reason)) {
        error = path + ": " + reason;
        return nullptr;
    }
    diskMaterials materials(std::filesystem::path(path).parent_path());
    return loadSceneText(text, path, materials, error);
}

double sceneNearDistance(const bodyList& list) {
    vec3 low;
    vec3 high;
    if (!sceneBounds(list, list.lightCount, list.drawCount, low, high) &&
        !sceneBounds(list, 0, list.drawCount, low, high)) {
        return kDefaultNearDistance;
    }
    const double size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    if (!(size > 0)) {
        return kDefaultNearDistance;
    }
    return kDefaultNearDistance * std::pow(10.0, std::round(std::log10(size / kBuiltinSceneSize)));
}

bool sceneBounds(const bodyList& list, int first, int last, vec3& low, vec3& high) {
    bool any = false;
    for (int k = first; k < last; ++k) {
        const auto* poly = list.bodies[k]->asPolyBody();
        if (poly == nullptr) {
            continue;
        }
        for (const vec3& p : poly->points) {
            if (!any) {
                low = high = p;
                any = true;
            }
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
    }
    return any;
}
