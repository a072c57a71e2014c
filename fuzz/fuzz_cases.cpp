#include "fuzz/fuzz_cases.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "bodies/scene_file.h"
#include "bodies/shader.h"
#include "physics/config.h"
#include "shading/light_query.h"
#include "tests/oracles/light_oracle.h"
#include "tests/support/convex_solids.h"
#include "view/view.h"

namespace fuzzCases {

namespace {

// A window may lose or gain at most this fraction of its area: the engine sums its pieces' areas in
// single precision, which costs a few units in 1e-7.
constexpr double kCoverageTolerance = 1e-6;
// A light's form factor may differ from the oracle's by this much: the light view projects through a
// single-precision matrix, which moves projected corners by a few units in 1e-7 of their distance.
constexpr double kFormFactorTolerance = 1e-5;

// The image every pixel case is seen in.
constexpr int kImageColumns = 16;
constexpr int kImageRows = 12;

// Scenes come in any unit, with the built-in scene's near distance in the same unit: a scale byte below
// kOtherScales gives the unit 1 (so does a missing byte), others one of kScales.
constexpr double kNearDistance = 0.01;
constexpr int kOtherScales = 128;
constexpr double kScales[] = {1e-3, 1e-2, 1e-1, 10, 100, 1000};
constexpr int kScaleCount = static_cast<int>(sizeof kScales / sizeof kScales[0]);

double scaleOf(int scaleByte) {
    return scaleByte < kOtherScales ? 1 : kScales[scaleByte % kScaleCount];
}

// Corners of a triangle: a tag byte below kReuseTag takes an earlier corner (shared corners and edges);
// below kEyeTag the eye itself (a triangle seen exactly edge-on); below kLineTag a point on the line of
// two earlier corners; below kPlaneTag a point in the plane of the last three corners; otherwise a new
// point in the scene's box.
constexpr int kReuseTag = 80;
constexpr int kEyeTag = 88;
constexpr int kLineTag = 104;
constexpr int kPlaneTag = 120;

// Occluder corners: below kOccluderReuseTag an earlier occluder corner, below kTangentTag a point in the
// surface's tangent plane (an occluder standing on the surface), otherwise a new point above the surface.
constexpr int kOccluderReuseTag = 48;
constexpr int kTangentTag = 96;
// An occluder corner on the wrong side of a light's plane, or nearer to it than this fraction of the
// point's distance, is pulled towards the point until it keeps that margin.
constexpr double kLightPlaneMargin = 0.05;
// A light case's last byte at or above this adds a convex solid.
constexpr int kSolidTag = 128;
// An occluder that comes nearer the tangent plane than this (twice the near distance) is in the class of
// the open fault of occluders touching the shaded surface.
constexpr double kOccluderClearance = 0.02;
// Lights keep this far above the tangent plane: where a light reaches into the near slab, what the view
// cuts away depends on how near its near plane comes, which the oracle does not model.
constexpr double kLightClearance = 0.02;
// The light oracle cuts at this fraction of the near distance: the light seen from the point over its whole
// hemisphere, up to a slab whose share of the form factor is of the order of its height squared.
constexpr double kHemisphereCut = 1e-7;

vec3 unit(const vec3& v) {
    return v * (1.0 / std::sqrt(dot(v, v)));
}

double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

// Two unit vectors perpendicular to n and to each other.
void tangentsOf(const vec3& n, vec3& e1, vec3& e2) {
    const vec3 axis = std::fabs(n.y) < 0.9 ? vec3{0, 1, 0} : vec3{1, 0, 0};
    e1 = unit(cross(axis, n));
    e2 = cross(n, e1);
}

void writeVec(std::ostream& out, const char* name, const vec3& v) {
    out << name << " (" << v.x << ", " << v.y << ", " << v.z << ")";
}

void writeTriangles(std::ostream& out, const char* name, const std::vector<coverage::worldTriangle>& ts) {
    for (const coverage::worldTriangle& t : ts) {
        out << "\n  " << name << (t.twoSided ? " (two-sided)" : "") << ":";
        for (const vec3& p : t.p) {
            writeVec(out, "", p);
        }
    }
}

std::ostringstream numbers() {
    std::ostringstream out;
    out.precision(17);
    return out;
}

std::string describe(const pixelCase& c) {
    std::ostringstream out = numbers();
    writeVec(out, "eye", c.eye);
    writeVec(out, ", target", c.target);
    writeVec(out, ", up", c.up);
    out << ", fov " << c.fov << ", image " << kImageColumns << " x " << kImageRows << ", window [" << c.column
        << ", " << c.column + c.side << "] x [" << c.row << ", " << c.row + c.side << "]";
    writeTriangles(out, "triangle", c.scene);
    return out.str();
}

std::string describe(const lightCase& c) {
    std::ostringstream out = numbers();
    writeVec(out, "point", c.point);
    writeVec(out, ", normal", c.normal);
    writeTriangles(out, "light", c.lights);
    writeTriangles(out, "occluder", c.occluders);
    return out.str();
}

std::unique_ptr<polygon> polygonOf(const coverage::worldTriangle& t, const fcolor& colour) {
    return std::make_unique<polygon>(t.twoSided, std::make_shared<flatColorShader>(colour), t.p[0], t.p[1],
                                     t.p[2]);
}

} // namespace

double byteReader::unit() {
    const unsigned high = byte();
    const unsigned low = byte();
    return static_cast<double>(high << 8 | low) / 65535.0;
}

bool openFaultsIncluded() {
    static const bool included = std::getenv("PENUMBRA_OPEN_FAULTS") != nullptr;
    return included;
}

pixelCase decodePixelCase(const std::uint8_t* data, std::size_t size) {
    byteReader r(data, size);
    pixelCase c;
    const double scale = scaleOf(r.byte());
    c.scale = scale;
    c.nearDistance = kNearDistance * scale;

    // The camera: anywhere around a box of side 4 at the origin, looking into the box.
    c.eye = scale * vec3{r.in(-6, 6), r.in(-1.5, 6), r.in(-6, 6)};
    c.target = scale * vec3{r.in(-2, 2), r.in(-2, 2), r.in(-2, 2)};
    if (length(c.target - c.eye) < 1e-3 * scale) {
        c.target = c.eye + scale * vec3{0, 0, -1};
    }
    c.up = {0, 1, 0};
    if (r.byte() >= 128) { // a rolled camera
        c.up = {r.in(-1, 1), r.in(-1, 1), r.in(-1, 1)};
    }
    const vec3 back = unit(c.eye - c.target);
    for (const vec3& fallback : {vec3{1, 0, 0}, vec3{0, 0, 1}}) {
        if (length(c.up) == 0 || length(cross(unit(c.up), back)) < 1e-3) {
            c.up = fallback;
        }
    }
    c.fov = r.in(10, 120);
    c.camera.lookAt(c.eye, c.target, c.up);
    c.camera.setImage(kImageColumns, kImageRows, c.fov);
    c.direction = -c.camera.back;
    c.column = r.below(kImageColumns);
    c.row = r.below(kImageRows);
    c.side = r.byte() % 2 == 0 ? 1 : 5;

    // One to four triangles.
    const int count = 1 + r.below(4);
    std::vector<vec3> corners;
    for (int k = 0; k < count; ++k) {
        coverage::worldTriangle t;
        t.twoSided = r.byte() % 2 == 1;
        for (vec3& p : t.p) {
            const int tag = r.byte();
            const size_t n = corners.size();
            if (tag < kReuseTag && n > 0) {
                p = corners[tag % n];
            } else if (tag >= kReuseTag && tag < kEyeTag) {
                p = c.eye;
            } else if (tag >= kEyeTag && tag < kLineTag && n >= 2) {
                const vec3& a = corners[r.below(static_cast<int>(n))];
                const vec3& b = corners[r.below(static_cast<int>(n))];
                const double t = r.in(-1, 2);
                p = a + t * (b - a);
            } else if (tag >= kLineTag && tag < kPlaneTag && n >= 3) {
                const vec3& a = corners[n - 3];
                const vec3& b = corners[n - 2];
                const vec3& d = corners[n - 1];
                const double s = r.in(-1, 2);
                const double t = r.in(-1, 2);
                p = a + s * (b - a) + t * (d - a);
            } else {
                p = scale * vec3{r.in(-2, 2), r.in(-2, 2), r.in(-2, 2)};
            }
            corners.push_back(p);
        }
        c.scene.push_back(t);
    }
    return c;
}

double engineArea(const pixelCase& c) {
    bodyList list;
    for (const coverage::worldTriangle& t : c.scene) {
        list.appendBody(polygonOf(t, {1, 1, 1, 1}));
    }
    list.nearDistance = c.nearDistance;
    list.computeTotals();
    const area_hullWeigher weigher;
    viewer::view pixel(c.camera, c.direction, list, weigher, {1});
    // The window's edges as the renderer adds them: counter-clockwise from the top-right corner.
    const double x0 = c.column;
    const double y0 = c.row;
    const double x1 = c.column + c.side;
    const double y1 = c.row + c.side;
    pixel.addEdge({x1, y1}, {x0, y1});
    pixel.addEdge({x0, y1}, {x0, y0});
    pixel.addEdge({x0, y0}, {x1, y0});
    pixel.addEdge({x1, y0}, {x1, y1});
    pixel.run();
    const fcolor colour = pixel.gather();
    pixel.clear();
    return colour.r;
}

std::string checkPixelCase(const std::uint8_t* data, std::size_t size) {
    const pixelCase c = decodePixelCase(data, size);
    if (!openFaultsIncluded() && openFaultClass(c) != nullptr) {
        return {};
    }
    const double engine = engineArea(c);
    const coverage::oracle truth(c.camera, c.direction, c.scene, c.nearDistance);
    const double expected = truth.coveredArea(c.column, c.row, c.side);
    const double windowArea = static_cast<double>(c.side) * c.side;
    if (std::isfinite(engine) && std::fabs(engine - expected) <= kCoverageTolerance * windowArea) {
        return {};
    }
    std::ostringstream out = numbers();
    out << "the engine covers an area of " << engine << ", the oracle " << expected << ", of a window of "
        << windowArea << "; " << describe(c);
    return out.str();
}

lightCase decodeLightCase(const std::uint8_t* data, std::size_t size) {
    byteReader r(data, size);
    lightCase c;
    const double scale = scaleOf(r.byte());
    c.scale = scale;
    c.nearDistance = kNearDistance * scale;
    c.point = scale * vec3{r.in(-1, 1), r.in(-1, 1), r.in(-1, 1)};
    // The floor's normal and its opposite, whose light views use the up vector's tilt, or any direction.
    const int normalTag = r.byte();
    c.normal = normalTag < 64 ? vec3{0, 1, 0} : normalTag < 96 ? vec3{0, -1, 0} : vec3{0, 0, 0};
    if (normalTag >= 96) {
        const vec3 n = {r.in(-1, 1), r.in(-1, 1), r.in(-1, 1)};
        c.normal = length(n) < 0.1 ? vec3{0, 1, 0} : unit(n);
    }
    vec3 e1;
    vec3 e2;
    tangentsOf(c.normal, e1, e2);
    // Bytes are read one statement at a time: the order in which operands are evaluated is unspecified.
    const auto inTangentPlane = [&]() {
        const double a = r.in(-3, 3);
        const double b = r.in(-3, 3);
        return c.point + scale * (a * e1 + b * e2);
    };
    const auto above = [&](double lowest) {
        const double h = r.in(lowest, 3);
        return inTangentPlane() + scale * h * c.normal;
    };

    // One or two lights above the surface.
    const int lights = 1 + r.below(2);
    for (int k = 0; k < lights; ++k) {
        coverage::worldTriangle t;
        t.twoSided = r.byte() % 2 == 1;
        for (vec3& p : t.p) {
            p = above(kLightClearance);
        }
        c.lights.push_back(t);
    }

    // Up to three occluders, each corner on the point's side of every light's plane.
    const int occluders = r.below(4);
    std::vector<vec3> corners;
    for (int k = 0; k < occluders; ++k) {
        coverage::worldTriangle t;
        t.twoSided = r.byte() % 2 == 1;
        for (vec3& p : t.p) {
            const int tag = r.byte();
            if (tag < kOccluderReuseTag && !corners.empty()) {
                p = corners[tag % corners.size()];
            } else if (tag < kTangentTag) {
                p = inTangentPlane();
            } else {
                p = above(-0.5);
            }
            for (const coverage::worldTriangle& light : c.lights) {
                const plane lightPlane = planeFromPoints(light.p[0], light.p[1], light.p[2]);
                const double atPoint = lightPlane.valueAt(c.point);
                const double atCorner = lightPlane.valueAt(p);
                if (atPoint == 0 || (atCorner / atPoint >= kLightPlaneMargin)) {
                    continue; // the point in the light's plane sees no light from it anyway
                }
                const double t = (1 - kLightPlaneMargin) * atPoint / (atPoint - atCorner);
                p = c.point + t * (p - c.point);
            }
            corners.push_back(p);
        }
        c.occluders.push_back(t);
    }

    // Last, perhaps a convex solid (a light view cuts the lights by its outline): a geodesic sphere of 32
    // faces stretched, turned and moved above the point, then shrunk towards the point as a whole (which
    // keeps it convex) until it lies on the point's side of every light's plane. Inputs that end earlier
    // read 0 here and have none.
    if (r.byte() >= kSolidTag) {
        const vec3 centre = above(0.2);
        const double a = r.in(0.05, 1);
        const double b = r.in(0.05, 1);
        const double d = r.in(0.05, 1);
        const vec3 radii = scale * vec3{a, b, d};
        double q[4];
        for (double& x : q) {
            x = r.in(-1, 1);
        }
        const double qn = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const std::array<vec3, 3> rows =
            qn < 0.1 ? convexSolids::rotationRows(1, 0, 0, 0)
                     : convexSolids::rotationRows(q[0] / qn, q[1] / qn, q[2] / qn, q[3] / qn);
        convexSolids::mesh solid =
            convexSolids::placed(convexSolids::geodesicSphere({0, 0, 0}, 1, 1), radii, rows, centre);
        double shrink = 1;
        for (const coverage::worldTriangle& light : c.lights) {
            const plane lightPlane = planeFromPoints(light.p[0], light.p[1], light.p[2]);
            const double atPoint = lightPlane.valueAt(c.point);
            for (const auto& f : solid) {
                for (const vec3& p : f) {
                    const double atCorner = lightPlane.valueAt(p);
                    if (atPoint != 0 && atCorner / atPoint < kLightPlaneMargin) {
                        shrink = std::min(shrink, (1 - kLightPlaneMargin) * atPoint / (atPoint - atCorner));
                    }
                }
            }
        }
        for (const auto& f : solid) {
            coverage::worldTriangle t;
            for (int k = 0; k < 3; ++k) {
                t.p[k] = c.point + shrink * (f[static_cast<size_t>(k)] - c.point);
            }
            c.occluders.push_back(t);
        }
    }
    return c;
}

const char* openFaultClass(const pixelCase& c) {
    for (const coverage::worldTriangle& t : c.scene) {
        for (const vec3& p : t.p) {
            if (p == c.eye) {
                return "a triangle with a corner at the eye";
            }
        }
    }
    return nullptr;
}

const char* openFaultClass(const lightCase& c) {
    for (const coverage::worldTriangle& t : c.occluders) {
        for (const vec3& p : t.p) {
            if (dot(p - c.point, c.normal) < kOccluderClearance * c.scale) {
                return "an occluder near the shaded surface";
            }
        }
    }
    return nullptr;
}

std::string checkLightCase(const std::uint8_t* data, std::size_t size) {
    const lightCase c = decodeLightCase(data, size);
    if (!openFaultsIncluded() && openFaultClass(c) != nullptr) {
        return {};
    }
    // Each light in its own channel, so that the engine's sum tells the lights apart.
    const fcolor colours[2] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    bodyList list;
    for (size_t k = 0; k < c.lights.size(); ++k) {
        list.appendLight(polygonOf(c.lights[k], colours[k]));
    }
    for (const coverage::worldTriangle& t : c.occluders) {
        list.appendBody(polygonOf(t, {1, 1, 1, 1}));
    }
    list.nearDistance = c.nearDistance;
    list.computeTotals();
    const fcolor light = incomingLight(list, c.point, c.normal, 0);
    const double engine[2] = {light.r, light.g};

    std::ostringstream out = numbers();
    if (!std::isfinite(light.r) || !std::isfinite(light.g) || !std::isfinite(light.b) ||
        !std::isfinite(light.a) || light.b != 0) {
        out << "the engine's light (" << light.r << ", " << light.g << ", " << light.b << ", " << light.a
            << ") is not finite or has blue; ";
    }
    for (size_t k = 0; k < c.lights.size(); ++k) {
        const double cut = kHemisphereCut * c.nearDistance;
        const double unoccluded = lightOracle::visibleFormFactor(c.point, c.normal, c.lights[k], {}, cut);
        const double visible =
            lightOracle::visibleFormFactor(c.point, c.normal, c.lights[k], c.occluders, cut);
        if (!(visible >= -kFormFactorTolerance && visible <= unoccluded + kFormFactorTolerance)) {
            out << "the oracle's form factor of light " << k << " is " << visible << ", unoccluded "
                << unoccluded << "; ";
        }
        if (!(engine[k] >= -kFormFactorTolerance && engine[k] <= unoccluded + kFormFactorTolerance) ||
            !(std::fabs(engine[k] - visible) <= kFormFactorTolerance)) {
            out << "light " << k << ": the engine's form factor is " << engine[k] << ", the oracle's "
                << visible << " (unoccluded " << unoccluded << "); ";
        }
    }
    if (out.tellp() == 0) {
        return {};
    }
    out << describe(c);
    return out.str();
}

namespace {

// The reading rules, written out afresh from the file format.
const char kWhite[] = " \t\n\v\f\r";

std::string stripped(const std::string& s) {
    const size_t first = s.find_first_not_of(kWhite);
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

iniTable tableOfRules(const std::string& text) {
    iniTable table;
    std::string name = "default";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // A comment runs from the first ';' to the line's end.
        const std::string raw = text.substr(start, end - start);
        const std::string line = stripped(raw.substr(0, raw.find(';')));
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close != std::string::npos) {
                name = stripped(line.substr(1, close - 1));
            }
            continue;
        }
        iniSection& section = table[name];
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            section[stripped(line.substr(0, equals))] = stripped(line.substr(equals + 1));
        }
    }
    return table;
}

bool clean(const std::string& s) {
    return stripped(s) == s && s.find(';') == std::string::npos && s.find('\n') == std::string::npos;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string written(const iniTable& table) {
    std::string out;
    for (const auto& [name, section] : table) {
        out += "[" + quoted(name) + "]";
        for (const auto& [key, value] : section) {
            out += " " + quoted(key) + "=" + quoted(value);
        }
        out += "; ";
    }
    return out;
}

// One file per process, rewritten for every case and removed at exit.
class scratchFile {
  public:
    scratchFile()
        : path_((std::filesystem::temp_directory_path() /
                 ("penumbra-config-case-" + std::to_string(getpid()) + ".ini"))
                    .string()) {}
    ~scratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    scratchFile(const scratchFile&) = delete;
    scratchFile& operator=(const scratchFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace

std::string checkConfigCase(const std::uint8_t* data, std::size_t size) {
    static const scratchFile file;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            return "cannot write " + file.path();
        }
    }
    const iniTable table = readIniFile(file.path());
    const iniTable expected = tableOfRules(text);
    std::string failure;
    for (const auto& [name, section] : table) {
        bool ok = clean(name) && name.find(']') == std::string::npos;
        for (const auto& [key, value] : section) {
            ok = ok && clean(key) && clean(value);
        }
        if (!ok) {
            failure += "a name, key or value in section " + quoted(name) + " is not trimmed or holds ';'; ";
        }
    }
    if (table != expected) {
        failure += "the reader's table " + written(table) + "differs from the rules' " + written(expected);
    }
    if (!failure.empty()) {
        failure += "; file " + quoted(text);
    }
    return failure;
}

namespace {

// The one material file a scene case can name.
class caseMaterials final : public materialSource {
  public:
    explicit caseMaterials(std::string text) : text_(std::move(text)) {}
    bool read(const std::string& name, std::string& text, std::string& shownName) override {
        if (name != "m.mtl") {
            return false;
        }
        text = text_;
        shownName = name;
        return true;
    }

  private:
    std::string text_;
};

} // namespace

std::string checkSceneCase(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("\n%%\n");
    const std::string obj = input.substr(0, split);
    caseMaterials materials(split == std::string::npos ? std::string() : input.substr(split + 4));
    std::string error;
    const std::unique_ptr<bodyList> list = loadSceneText(obj, "scene.obj", materials, error);
    if (!list) {
        const bool named = error.rfind("scene.obj", 0) == 0 || error.rfind("m.mtl", 0) == 0;
        if (!named || error.find('\n') != std::string::npos) {
            return "the message '" + error + "' is not one line naming a file";
        }
        return "";
    }
    if (list->lightCount < 1) {
        return "a scene without a light was loaded";
    }
    for (int k = 0; k < list->drawCount; ++k) {
        const polyBody* b = list->bodies[k]->asPolyBody();
        if (b == nullptr) {
            return "a body without points";
        }
        for (const vec3& p : b->points) {
            if (!(std::fabs(p.x) <= kMaxSceneCoordinate && std::fabs(p.y) <= kMaxSceneCoordinate &&
                  std::fabs(p.z) <= kMaxSceneCoordinate)) {
                return "a corner is not finite or out of range";
            }
        }
    }
    return "";
}

} // namespace fuzzCases
