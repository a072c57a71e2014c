// The pixel case: a few triangles seen through one pixel window, the engine's covered area against the
// exact coverage oracle, and what culling's window cover says of the window against the pixel view.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_cases.h"
#include "fuzz/triangle_cases.h"
#include "render/culling.h"
#include "view/prepared.h"
#include "view/view.h"

namespace fuzzCases {

namespace {

// A window may lose or gain at most this fraction of its area: the engine sums its pieces' areas in
// single precision, which costs a few units in 1e-7.
constexpr double kCoverageTolerance = 1e-6;

// The image every pixel case is seen in.
constexpr int kImageColumns = 16;
constexpr int kImageRows = 12;

// Corners of a triangle: a tag byte below kReuseTag takes an earlier corner (shared corners and edges);
// below kEyeTag the eye itself (a triangle seen exactly edge-on); below kLineTag a point on the line of
// two earlier corners; below kPlaneTag a point in the plane of the last three corners; otherwise a new
// point in the scene's box.
constexpr int kReuseTag = 80;
constexpr int kEyeTag = 88;
constexpr int kLineTag = 104;
constexpr int kPlaneTag = 120;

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

} // namespace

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

namespace {

// The case's scene as flat white ordinary bodies.
std::unique_ptr<bodyList> bodiesOf(const pixelCase& c) {
    auto list = std::make_unique<bodyList>();
    for (const coverage::worldTriangle& t : c.scene) {
        list->appendBody(polygonOf(t, {1, 1, 1, 1}));
    }
    list->nearDistance = c.nearDistance;
    list->computeTotals();
    return list;
}

// The window's corners as the renderer adds its edges: counter-clockwise from the top-right corner.
void windowCorners(const pixelCase& c, point2 (&corners)[4]) {
    const double x0 = c.column;
    const double y0 = c.row;
    const double x1 = c.column + c.side;
    const double y1 = c.row + c.side;
    corners[0] = {x1, y1};
    corners[1] = {x0, y1};
    corners[2] = {x0, y0};
    corners[3] = {x1, y0};
}

fcolor gatheredColour(const pixelCase& c, const bodyList& list) {
    const area_hullWeigher weigher;
    viewer::view pixel(c.camera, c.direction, list, weigher, {1});
    point2 corners[4];
    windowCorners(c, corners);
    for (int e = 0; e < 4; ++e) {
        pixel.addEdge(corners[e], corners[(e + 1) % 4]);
    }
    pixel.run();
    const fcolor colour = pixel.gather();
    pixel.clear();
    return colour;
}

// What culling's window cover says of the case's window, against its pixel view: nothing seen, or the
// window gathered whole with the same colour bit for bit. An empty string when it agrees or says nothing.
std::string coverMismatch(const pixelCase& c, const bodyList& list, const fcolor& viewColour) {
    const viewer::tileCulling culling(list, c.camera, c.direction);
    const viewer::preparedBodies prepared(list, c.camera, c.direction);
    std::vector<int> lights;
    std::vector<int> others;
    culling.select(c.column, c.row, c.column + c.side, c.row + c.side, lights, others);
    const viewer::windowCover cover =
        culling.cover(c.column, c.row, c.column + c.side, c.row + c.side, lights, others, prepared);
    fcolor expected = {0, 0, 0, 1};
    if (cover.what == viewer::windowCover::kind::unknown) {
        return {};
    }
    point2 corners[4];
    windowCorners(c, corners);
    if (cover.what == viewer::windowCover::kind::whole) {
        if (!(cover.doubledArea >= viewer::doubledWindowArea(corners, 4))) {
            return {}; // the renderer runs the view then
        }
        const area_hullWeigher weigher;
        viewer::view fast(c.camera, c.direction, list, weigher, {1});
        expected = fast.gatherWhole(*cover.owner, corners, 4);
    }
    if (expected.r == viewColour.r && expected.g == viewColour.g && expected.b == viewColour.b &&
        expected.a == viewColour.a) {
        return {};
    }
    std::ostringstream out = numbers();
    out << "the window cover says " << (cover.what == viewer::windowCover::kind::whole ? "whole" : "nothing")
        << " (area " << expected.r << "), the pixel view gathers an area of " << viewColour.r << "; "
        << describe(c);
    return out.str();
}

} // namespace

double engineArea(const pixelCase& c) {
    return gatheredColour(c, *bodiesOf(c)).r;
}

std::string checkPixelCase(const std::uint8_t* data, std::size_t size) {
    const pixelCase c = decodePixelCase(data, size);
    if (!openFaultsIncluded() && openFaultClass(c) != nullptr) {
        return {};
    }
    const std::unique_ptr<bodyList> list = bodiesOf(c);
    const fcolor colour = gatheredColour(c, *list);
    const double engine = colour.r;
    const coverage::oracle truth(c.camera, c.direction, c.scene, c.nearDistance);
    const double expected = truth.coveredArea(c.column, c.row, c.side);
    const double windowArea = static_cast<double>(c.side) * c.side;
    if (std::isfinite(engine) && std::fabs(engine - expected) <= kCoverageTolerance * windowArea) {
        return coverMismatch(c, *list, colour);
    }
    std::ostringstream out = numbers();
    out << "the engine covers an area of " << engine << ", the oracle " << expected << ", of a window of "
        << windowArea << "; " << describe(c);
    return out.str();
}

} // namespace fuzzCases
