// The pixel case: a few triangles seen through one pixel window, the engine's covered area against the
// exact coverage oracle, and what culling's window cover says of the window against the pixel view.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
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
#include "tests/oracles/near_clip.h"
#include "view/prepared.h"
#include "view/view.h"
#include "visibility/tolerances.h"

namespace fuzzCases {

namespace {

// A window may lose or gain at most this fraction of its area: the engine sums its pieces' areas in
// single precision, which costs a few units in 1e-7.
constexpr double kCoverageTolerance = 1e-6;
// And at least this much, whatever the window's size: the splitter drops slivers whose doubled area lies
// below tri2d::kMinimumPieceArea, which a mote window feels as a share of its area. Four of them.
constexpr double kSliverAllowance = 2 * tri2d::kMinimumPieceArea;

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

// After the triangles, bytes at or above these add a body of several triangles in the plane of the last
// one, run the view over prepared bodies, and make the window a mote at a projected edge.
constexpr int kMeshTag = 128;
constexpr int kPreparedTag = 128;
constexpr int kEdgeWindowTag = 128;
// A mesh index byte below kBadIndexTag names one of the mesh's points; others name a point it does not
// have (kBadIndexKinds of them, see meshIndex), which the body list must drop.
constexpr int kBadIndexTag = 224;
constexpr int kBadIndexKinds = 6;
// Where the edge's point lies in a mote window, as fractions of its side from its lower-left corner: on
// its corners and edges, just inside or outside them (within or beyond the engine's edge tolerance).
constexpr double kEdgeOffsets[] = {0, 1, 0.5, 0.25, 1e-9, -1e-9, 1 - 1e-9, 1 + 1e-9, 2.5e-8, -2.5e-8};
constexpr int kEdgeOffsetCount = sizeof kEdgeOffsets / sizeof kEdgeOffsets[0];
// Mote windows have sides 2^-k of a pixel for k below this.
constexpr int kMoteSizes = 8;

std::string describe(const pixelCase& c) {
    std::ostringstream out = numbers();
    writeVec(out, "eye", c.eye);
    writeVec(out, ", target", c.target);
    writeVec(out, ", up", c.up);
    out << ", fov " << c.fov << ", image " << kImageColumns << " x " << kImageRows << ", window [" << c.column
        << ", " << c.column + c.side << "] x [" << c.row << ", " << c.row + c.side << "]";
    writeTriangles(out, "triangle", c.scene);
    if (!c.mesh.points.empty()) {
        out << "\n  mesh" << (c.mesh.twoSided ? " (two-sided)" : "") << ":";
        for (const vec3& p : c.mesh.points) {
            writeVec(out, "", p);
        }
        out << "\n  triples:";
        for (const indexTriple& t : c.mesh.triples) {
            out << " (" << t.i0 << ", " << t.i1 << ", " << t.i2 << ")";
        }
    }
    if (c.prepared) {
        out << "\n  over prepared bodies";
    }
    return out.str();
}

// An index of the mesh's points, or one it does not have: the point count or one more, -1, -2, or far
// beyond either end.
int meshIndex(byteReader& r, int pointCount) {
    const int tag = r.byte();
    if (tag < kBadIndexTag) {
        return tag % pointCount;
    }
    const int bad[kBadIndexKinds] = {pointCount, pointCount + 1, -1, -2, 1 << 28, -(1 << 30)};
    return bad[tag % kBadIndexKinds];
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

    // Then, perhaps, a body of a few triangles in the plane of the last one, some of its triples naming
    // points it does not have. Inputs that end earlier read 0 from here on and have none of it.
    if (r.byte() >= kMeshTag) {
        const coverage::worldTriangle& last = c.scene.back();
        c.mesh.twoSided = last.twoSided;
        c.mesh.points.assign(std::begin(last.p), std::end(last.p));
        const int extra = r.below(4);
        for (int k = 0; k < extra; ++k) {
            const double s = r.in(-1, 2);
            const double t = r.in(-1, 2);
            c.mesh.points.push_back(last.p[0] + s * (last.p[1] - last.p[0]) + t * (last.p[2] - last.p[0]));
        }
        const int n = static_cast<int>(c.mesh.points.size());
        const int triples = 1 + r.below(6);
        for (int k = 0; k < triples; ++k) {
            indexTriple t;
            t.i0 = meshIndex(r, n);
            t.i1 = meshIndex(r, n);
            t.i2 = meshIndex(r, n);
            c.mesh.triples.push_back(t);
        }
    }
    c.prepared = r.byte() >= kPreparedTag;

    // Last, perhaps, a mote window at the projection of a point of a triangle's edge.
    const int windowTag = r.byte();
    if (windowTag >= kEdgeWindowTag) {
        const std::vector<coverage::worldTriangle> seen = trianglesOf(c);
        const coverage::worldTriangle& t = seen[static_cast<size_t>(r.below(static_cast<int>(seen.size())))];
        const int k = r.below(3);
        const double along = r.unit();
        const vec3 q = t.p[k] + along * (t.p[(k + 1) % 3] - t.p[k]);
        const double fx = kEdgeOffsets[r.below(kEdgeOffsetCount)];
        const double fy = kEdgeOffsets[r.below(kEdgeOffsetCount)];
        if (nearClip::nearPlaneOf(c.eye, c.direction, c.nearDistance).valueAt(q) > 0) {
            const point2 at = coverage::exactImagePoint(c.camera, q);
            const double side = std::ldexp(1.0, -(windowTag % kMoteSizes));
            if (std::isfinite(at.x) && std::isfinite(at.y)) {
                c.column = at.x - fx * side;
                c.row = at.y - fy * side;
                c.side = side;
            }
        }
    }
    return c;
}

std::vector<coverage::worldTriangle> trianglesOf(const pixelCase& c) {
    std::vector<coverage::worldTriangle> all = c.scene;
    const int n = static_cast<int>(c.mesh.points.size());
    for (const indexTriple& t : c.mesh.triples) {
        if (namesPoints(t, n)) {
            all.push_back(
                {{c.mesh.points[static_cast<size_t>(t.i0)], c.mesh.points[static_cast<size_t>(t.i1)],
                  c.mesh.points[static_cast<size_t>(t.i2)]},
                 c.mesh.twoSided});
        }
    }
    return all;
}

namespace {

// The case's scene as flat white ordinary bodies.
std::unique_ptr<bodyList> bodiesOf(const pixelCase& c) {
    auto list = std::make_unique<bodyList>();
    for (const coverage::worldTriangle& t : c.scene) {
        list->appendBody(polygonOf(t, {1, 1, 1, 1}));
    }
    if (!c.mesh.points.empty()) {
        const std::vector<vec3>& p = c.mesh.points;
        auto mesh = std::make_unique<planar>(
            c.mesh.twoSided, std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}), p[0], p[1], p[2]);
        for (const vec3& q : p) {
            mesh->points.append(q);
        }
        for (const indexTriple& t : c.mesh.triples) {
            mesh->triangles.append(t);
        }
        list->appendBody(std::move(mesh));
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
    if (c.prepared) {
        const viewer::preparedBodies prepared(list, c.camera, c.direction);
        std::vector<int> others;
        for (int i = 0; i < list.drawCount; ++i) {
            others.push_back(i);
        }
        pixel.runPrepared(prepared, nullptr, 0, others.data(), list.drawCount);
    } else {
        pixel.run();
    }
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
    const std::unique_ptr<bodyList> list = bodiesOf(c);
    const fcolor colour = gatheredColour(c, *list);
    const double engine = colour.r;
    const coverage::oracle truth(c.camera, c.direction, trianglesOf(c), c.nearDistance);
    const double expected = truth.coveredArea(c.column, c.row, c.side);
    const double windowArea = c.side * c.side;
    if (std::isfinite(engine) &&
        std::fabs(engine - expected) <= std::max(kCoverageTolerance * windowArea, kSliverAllowance)) {
        return coverMismatch(c, *list, colour);
    }
    std::ostringstream out = numbers();
    out << "the engine covers an area of " << engine << ", the oracle " << expected << ", of a window of "
        << windowArea << "; " << describe(c);
    return out.str();
}

} // namespace fuzzCases
