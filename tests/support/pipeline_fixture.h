#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "tests/oracles/union_area.h"
#include "view/clip.h"
#include "view/ray_camera.h"
#include "view/view.h"
#include "visibility/records.h"
#include "visibility/sinks.h"

namespace pipeline {

// Eye at the origin looking down -z with y up: the image plane is z = -1 and image units are world units,
// so imagePoint(x, y) = (x, y, -1).
rayCamera unitCamera();

// The same camera sized to a 16 x 16 image over 90 degrees: pixels of about 0.125 world units (tan 45 degrees
// rounds below 1), image point (x, y) near (0.125 x - 1, 0.125 y - 1, -1).
rayCamera pixelCamera();

// A view over an empty body list, for driving the 2-D engine and the clipper directly. Triangles made
// here belong to one one-sided flat-coloured body; the view is cleared on destruction.
class bareView {
  public:
    explicit bareView(const rayCamera& cam = unitCamera(), vec3 direction = {0, 0, -1}, int depth = 1);
    ~bareView();
    bareView(const bareView&) = delete;
    bareView& operator=(const bareView&) = delete;

    // Adds the window [x0, x1] x [y0, y1] as the renderer does: counter-clockwise from the top-right corner.
    void addWindow(double x0, double y0, double x1, double y1);

    // A vertex in the view's store with its 2-D outcode.
    const tri2d::vertex* vertex(double x, double y, double z = 0);

    // A triangle with the given corners, edges set, the constant-depth plane (0, 0, 1, -depth) and
    // outcodes from its corners (both 0 in a view without edges).
    std::unique_ptr<tri2d::triangle> triangle(const tri2d::vertex* a, const tri2d::vertex* b,
                                              const tri2d::vertex* c, double depth = 0.5);
    std::unique_ptr<tri2d::triangle> triangle(point2 a, point2 b, point2 c, double depth = 0.5);

    bodyList list;
    area_hullWeigher weigher;
    polygon owner;  // the body of the triangles made here
    polygon owner2; // a two-sided body
    viewer::view view;
};

// The side mask of u's corners against t's edges: bit 8k + j set when t's edge k at u's corner j is
// below the edge tolerance.
std::uint32_t sideMask(const tri2d::triangle& t, const tri2d::triangle& u);

// A triangle's corners as a plane polygon, for the independent area computations.
unionArea::polygon2 cornersOf(const tri2d::triangle& t);

// The doubled signed area of a triangle's corners.
double doubledArea(const tri2d::vertex& p, const tri2d::vertex& q, const tri2d::vertex& r);

// A piece handed to a recording sink: its corners by address and value, and what it was cut from.
struct recordedTriangle {
    const tri2d::vertex* v[3] = {};
    point2 corners[3];
    const tri2d::triangle* source = nullptr;
    ::plane sourcePlane;
    const ::body* body = nullptr;
};

// Keeps every triangle it is given, in order, without setup.
class recordingTriSink final : public tri2d::triSink {
  public:
    void take(std::unique_ptr<tri2d::triangle> t, const tri2d::triangle* source) override;

    std::vector<recordedTriangle> records;
    std::vector<std::unique_ptr<tri2d::triangle>> kept;
};

// Names the corners of a triangle, e.g. "K0 V1 X0", from a table of known vertices; unknown vertices
// are named "?".
std::string cornerNames(const tri2d::vertex* const v[3],
                        const std::map<const tri2d::vertex*, std::string>& names);

// "(x,y) (x,y) (x,y)" of a triangle's corners, for messages and exact comparisons.
std::string cornerText(const tri2d::vertex* const v[3]);
std::string cornerText(const tri2d::triangle& t);

// A body that only counts how often a view asks for it and which sink the view had chosen then.
class countingBody final : public body {
  public:
    countingBody() : body(false, nullptr) {}
    void countPrimitives(int&, int&) const override {}
    bool renderInto(viewer::view& view) const override;
    bool intersect(const ray&, surfaceHit&) const override { return false; }

    mutable int calls = 0;
    mutable std::vector<const tri2d::triSink*> sinks;
};

} // namespace pipeline
