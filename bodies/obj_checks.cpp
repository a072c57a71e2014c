#include "bodies/obj_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bodies/obj_text.h"
#include "bodies/scene_file.h"
#include "bodies/shown_text.h"

namespace objFile {

namespace {

// Longest piece of a bad word that a message quotes.
constexpr size_t kShownWordLength = 24;

// Faces of more corners are refused: cutting a polygon into triangles takes up to the cube of its corners.
constexpr size_t kMaxFaceCorners = 1024;

// Face indices of more digits than this overflow the library's int.
constexpr size_t kMaxIndexDigits = 9;

// A word fit to be quoted in a one-line message, in quotes.
std::string shown(const std::string& word) {
    return "'" + shownText(word, kShownWordLength) + "'";
}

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

// The text with each space behind a backslash, as the library's reading of an mtllib line undoes it.
std::string escapedSpaces(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == ' ') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

bool materialFileExists(materialSource& materials, const std::string& name) {
    std::string text;
    std::string shownName;
    return materials.read(name, text, shownName);
}

// The material file an mtllib line names. The words of the line name it when they are one word; when
// none of several words names a file, the whole rest of the line does (a file name with spaces, as
// modelling programs write for a scene named so). Several words of which some name files are refused:
// the library would load only the first.
bool materialFileName(const std::string& rest, int line, const problem& report, materialSource& materials,
                      std::string& name, std::string& error) {
    const std::vector<std::string> words = wordsOf(rest);
    if (words.empty()) {
        return report.at(line, "mtllib needs a material file name", error);
    }
    if (rest.find('\\') != std::string::npos) {
        return report.at(line, "mtllib takes a material file name without backslashes", error);
    }
    if (words.size() == 1) {
        name = words[0];
        return true;
    }
    for (const std::string& word : words) {
        if (materialFileExists(materials, word)) {
            return report.at(line,
                             "mtllib names more than one material file (" + shown(word) +
                                 " is one); give each its own mtllib line",
                             error);
        }
    }
    const size_t first = rest.find_first_not_of(" \t");
    const size_t last = rest.find_last_not_of(" \t");
    name = rest.substr(first, last - first + 1);
    if (!materialFileExists(materials, name)) {
        return report.at(
            line, "cannot find the material file " + shown(name) + ", nor one named by a word of it", error);
    }
    return true;
}

} // namespace

// Checks every statement of the OBJ text and reads the material files it names (into materialTexts, by
// the name the OBJ gives), so that the library is handed nothing it would misread. The vertices' positions
// go into positions, in file order. Lines the library must be handed in another form go into libraryLines,
// by line number: an mtllib line whose file name has spaces or blanks around it, naming that one file with
// its spaces escaped.
bool scanObj(const std::string& text, const problem& report, materialSource& materials,
             std::map<std::string, std::string>& materialTexts, materialTable& table, long& triangles,
             std::vector<vec3>& positions, std::map<int, std::string>& libraryLines, std::string& error) {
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
            const std::string rest = restAfterKeyword(lines[k].text, keyword.size());
            std::string name;
            if (!materialFileName(rest, number, report, materials, name, error)) {
                return false;
            }
            // The library splits the name at spaces unless they are escaped, and keeps blanks around it.
            if (name != rest || name.find(' ') != std::string::npos) {
                libraryLines[number] = "mtllib " + escapedSpaces(name);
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

} // namespace objFile
