/*
 * Builds views, triangles and sinks by hand, so that a test can drive one stage at a time and
 * compare the results exactly. Triangles and records point at vertices in the view's own store, so
 * the bareView has to outlive any use of those pointers. Window edges go in before vertices: a
 * vertex gets its outcode once, from the clip state at that moment.
 */
#include "tests/support/pipeline_fixture.h"

#include <sstream>

#include "visibility/tolerances.h"

namespace pipeline {

rayCamera unitCamera() {
    rayCamera cam;
    cam.lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    return cam;
}

rayCamera pixelCamera() {
    rayCamera cam = unitCamera();
    cam.setImage(16, 16, 90);
    return cam;
}

namespace {

std::shared_ptr<shader> whiteShader() {
    return std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
}

} // namespace

bareView::bareView(const rayCamera& cam, vec3 direction, int depth)
    : owner(false, whiteShader(), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
      owner2(true, whiteShader(), {0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
      view(cam, direction, list, weigher, viewer::viewOptions{depth}) {}

bareView::~bareView() {
    view.clear();
}

void bareView::addWindow(double x0, double y0, double x1, double y1) {
    view.addEdge({x1, y1}, {x0, y1});
    view.addEdge({x0, y1}, {x0, y0});
    view.addEdge({x0, y0}, {x1, y0});
    view.addEdge({x1, y0}, {x1, y1});
}

const tri2d::vertex* bareView::vertex(double x, double y, double z) {
    return view.vertices.append({x, y, z, view.clip.outcode2d({x, y})});
}

std::unique_ptr<tri2d::triangle> bareView::triangle(const tri2d::vertex* a, const tri2d::vertex* b,
                                                    const tri2d::vertex* c, double depth) {
    auto t = std::make_unique<tri2d::triangle>();
    t->v[0] = a;
    t->v[1] = b;
    t->v[2] = c;
    t->body = &owner;
    t->setEdges();
    // The plane holds where z equals depth: with 0.5 it is z - 0.5 = 0.
    t->plane = {0, 0, 1, -depth};
    if (view.clip.edgeCount > 0) {
        // A bit left in the AND is set at all three corners, a bit in the OR at one or more: codes
        // 1, 3 and 1 give 1 and 3.
        t->outcodeAnd = a->outcode & b->outcode & c->outcode;
        t->outcodeOr = a->outcode | b->outcode | c->outcode;
    }
    return t;
}

std::unique_ptr<tri2d::triangle> bareView::triangle(point2 a, point2 b, point2 c, double depth) {
    // The three vertices are arguments of one call, so the order in which they enter the store is
    // unspecified.
    return triangle(vertex(a.x, a.y, depth), vertex(b.x, b.y, depth), vertex(c.x, c.y, depth), depth);
}

std::uint32_t sideMask(const tri2d::triangle& t, const tri2d::triangle& u) {
    std::uint32_t mask = 0;
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            const line2d& e = t.edges[k];
            double value = e.a * u.v[j]->x + e.b * u.v[j]->y + e.c;
            if (value < tri2d::kEdgeTolerance) {
                // Each edge has its own byte, of which the low three bits are used: edge 2 at
                // corner 1 sets bit 17. A value equal to the tolerance sets nothing.
                mask |= 1u << (8 * k + j);
            }
        }
    }
    return mask;
}

unionArea::polygon2 cornersOf(const tri2d::triangle& t) {
    return {{t.v[0]->x, t.v[0]->y}, {t.v[1]->x, t.v[1]->y}, {t.v[2]->x, t.v[2]->y}};
}

double doubledArea(const tri2d::vertex& p, const tri2d::vertex& q, const tri2d::vertex& r) {
    // Positive for counter-clockwise corners: (0,0), (1,0), (0,1) give 1, and swapping two of them
    // gives -1.
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

void recordingTriSink::take(std::unique_ptr<tri2d::triangle> t, const tri2d::triangle* source) {
    recordedTriangle r;
    for (int k = 0; k < 3; ++k) {
        r.v[k] = t->v[k];
        r.corners[k] = {t->v[k]->x, t->v[k]->y};
    }
    r.source = source;
    // The plane is copied by value, so it can be compared without reading the source again;
    // without a source it keeps its default.
    if (source != nullptr) {
        r.sourcePlane = source->plane;
    }
    r.body = t->body;
    records.push_back(r);
    // The move comes last because it empties t. Both vectors grow together, so records[i]
    // describes kept[i].
    kept.push_back(std::move(t));
}

std::string cornerNames(const tri2d::vertex* const v[3],
                        const std::map<const tri2d::vertex*, std::string>& names) {
    std::string text;
    for (int k = 0; k < 3; ++k) {
        auto found = names.find(v[k]);
        text += (k > 0 ? " " : "") + (found == names.end() ? std::string("?") : found->second);
    }
    return text;
}

std::string cornerText(const tri2d::vertex* const v[3]) {
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart, so equal texts mean equal
    // coordinates.
    out.precision(17);
    for (int k = 0; k < 3; ++k) {
        out << (k > 0 ? " " : "") << "(" << v[k]->x << "," << v[k]->y << ")";
    }
    return out.str();
}

std::string cornerText(const tri2d::triangle& t) {
    return cornerText(t.v);
}

bool countingBody::renderInto(viewer::view& view) const {
    ++calls;
    sinks.push_back(view.triSink);
    return true;
}

} // namespace pipeline
