// The pixel case: a few triangles seen through one pixel window, the engine's covered area against the
// exact coverage oracle.
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_cases.h"
#include "fuzz/triangle_cases.h"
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

} // namespace fuzzCases
