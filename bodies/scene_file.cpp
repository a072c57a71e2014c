// The scene-file loader. tinyobjloader reads the OBJ and MTL files; a scan of our own runs first, because
// the library reads "nan" and "inf" as 0, reports bad indices and missing material files only as
// warnings, lets a negative index reach before the first vertex, and may miss a coordinate's last bit
// (the scan's correctly rounded positions are the ones used). The scan follows the library's reading of
// lines and statements, so that what passes it is what the library builds.

#include "bodies/scene_file.h"

#include <tiny_obj_loader.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <type_traits>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/mesh_file.h"
#include "bodies/obj_checks.h"
#include "bodies/obj_text.h"
#include "bodies/scene_assembly.h"
#include "bodies/scene_bounds.h"
#include "bodies/shader.h"

// Debian's library comes in a single- and a double-precision build, told apart only by this macro; the
// two disagree on every record's layout.
static_assert(std::is_same<tinyobj::real_t, double>::value,
              "the loader needs tinyobjloader's double-precision build (TINYOBJLOADER_USE_DOUBLE)");

using objFile::linesOf;
using objFile::materialTable;
using objFile::problem;
using objFile::readWholeFile;
using objFile::scanObj;

namespace {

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

bool diskMaterials::read(const std::string& name, std::string& text, std::string& shownName) {
    const std::filesystem::path path = folder_ / name;
    shownName = path.string();
    std::string reason;
    return readWholeFile(shownName, text, reason);
}

// The text with some of its lines replaced, by line number; lines end in "\n", as the library reads them.
std::string withLines(const std::string& text, const std::map<int, std::string>& replaced) {
    std::string out;
    for (const objFile::textLine& line : linesOf(text)) {
        const auto found = replaced.find(line.number);
        out += found == replaced.end() ? line.text : found->second;
        out += '\n';
    }
    return out;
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
                                        materialSource& materials, const sceneOptions& options,
                                        std::string& error) {
    const problem report(shownName);
    std::map<std::string, std::string> materialTexts;
    materialTable table;
    long triangles = 0;
    std::vector<vec3> positions;
    std::map<int, std::string> libraryLines;
    if (!scanObj(objText, report, materials, materialTexts, table, triangles, positions, libraryLines,
                 error)) {
        return nullptr;
    }

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> mtls;
    std::string warnings;
    std::string errors;
    std::istringstream stream(libraryLines.empty() ? objText : withLines(objText, libraryLines));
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
                corners[c] = sceneFramePoint(positions[i], options.up);
                if (!usableCorner(corners[c])) {
                    report.whole("a vertex is not finite or out of range", error);
                    return nullptr;
                }
            }
            offset += n;
            const int materialId = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
            const bool light = materialId >= 0 && static_cast<size_t>(materialId) < mtls.size() &&
                               hasEmission(mtls[materialId]);
            appendFaceTriangles(corners, shaderFor(materialId), light, lights, others);
        }
    }
    if (lights.empty() && others.empty()) {
        report.whole("no faces (is it an OBJ file?)", error);
        return nullptr;
    }
    std::unique_ptr<bodyList> list = assembleScene(std::move(lights), std::move(others), options.lightRig);
    if (!list) {
        report.whole(
            "no light: no face has a material with a non-zero Ke (--light-rig adds a lamp and a sky)", error);
    }
    return list;
}

std::unique_ptr<bodyList> loadSceneText(const std::string& objText, const std::string& shownName,
                                        materialSource& materials, std::string& error) {
    return loadSceneText(objText, shownName, materials, sceneOptions{}, error);
}

std::unique_ptr<bodyList> loadSceneFile(const std::string& path, std::string& error) {
    return loadSceneFile(path, sceneOptions{}, error);
}

std::unique_ptr<bodyList> loadSceneFile(const std::string& path, const sceneOptions& options,
                                        std::string& error) {
    if (isMeshFile(path)) {
        return loadMeshFile(path, options, error);
    }
    std::string text;
    std::string reason;
    if (!readWholeFile(path, text, reason)) {
        error = path + ": " + reason;
        return nullptr;
    }
    diskMaterials materials(std::filesystem::path(path).parent_path());
    return loadSceneText(text, path, materials, options, error);
}
