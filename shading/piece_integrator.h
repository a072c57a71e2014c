#pragma once

#include <cstdint>
#include <vector>

#include "bodies/fcolor.h"
#include "bodies/geometry.h"

#include "bodies/image_geometry.h"

class body;
struct hull;
namespace viewer {
class view;
}

// Converged shading of a diffuse piece: the mean over the piece's hull, in the view's image coordinates,
// of the light that reaches the surface point each image point shows. Deterministic adaptive cubature
// over cells: a piece that is a parallelogram (a whole pixel window) is one cell, weighed by the degree-3
// rule of its centre (2/3) and corners (1/3 together); any other hull is fanned into triangles, each
// weighed by the degree-2 rule of its centroid (3/4) and corners (1/4 together). A cell's rule less its
// centre's alone estimates the error; the cell with the largest estimate is cut into four at its edges'
// midpoints until the estimates add up to the tolerance, or the cells reach the smallest size. Values at
// shared points (corners of cells, among them the window corners that neighbouring pixels' pieces share)
// are computed once and kept while the view's camera stays the same. One integrator belongs to one
// worker; its stores are reserved once, so a piece allocates nothing.
class pieceIntegrator {
  public:
    pieceIntegrator();
    pieceIntegrator(const pieceIntegrator&) = delete;
    pieceIntegrator& operator=(const pieceIntegrator&) = delete;

    // The mean light over the piece of body b seen in view v (as incomingLight gives it at each point,
    // with v's depth less one), to within tolerance in every colour channel once scaled by the matching
    // channel of scale (the surface's own colour). A piece of no area gets the light at its corners' mean.
    fcolor meanLight(const body& b, viewer::view& v, const hull& piece, const fcolor& scale,
                     double tolerance);

  private:
    struct sampleValue {
        double r = 0;
        double g = 0;
        double b = 0;
        double a = 0;
    };
    // A triangle, or a parallelogram whose corners run around it (corner 0 + corner 2 = corner 1 +
    // corner 3).
    struct cell {
        int corners = 3;
        point2 corner[4];
        sampleValue value[4];
        sampleValue centre; // at the centroid
        double area = 0;
        double error = 0; // the estimated error of the cell's integral, scaled
        int depth = 0;    // times cut from the piece's first cells
    };
    struct storedValue {
        const body* owner = nullptr;
        double x = 0;
        double y = 0;
        std::uint32_t generation = 0;
        sampleValue value;
    };

    // The light at the surface point that image point p of v shows on b; black for the back of a one-sided
    // body.
    sampleValue light(const body& b, viewer::view& v, const point2& p);
    // The same, taken from the store when this point of b was evaluated before with the same camera.
    sampleValue storedLight(const body& b, viewer::view& v, const point2& p);
    // Fills a cell's centre value, area and error from its corners and their values.
    void weigh(const body& b, viewer::view& v, cell& c, const fcolor& scale);
    // Cuts a cell into four at its edges' midpoints (and centre), each weighed.
    void cut(const body& b, viewer::view& v, const cell& c, const fcolor& scale, cell (&parts)[4]);
    void push(const cell& c);
    // Forgets every stored value when the view's camera or depth is not the one they were computed with.
    void matchView(const viewer::view& v);
    void forgetStored();

    std::vector<cell> heap_;   // cells that may still be cut, largest error first
    std::vector<cell> leaves_; // cells of the smallest size
    std::vector<storedValue> store_;
    std::uint32_t generation_ = 1;
    int storedCount_ = 0;
    // The camera and depth the stored values belong to.
    vec3 eye_;
    vec3 target_;
    vec3 xAxis_;
    vec3 yAxis_;
    int depth_ = -1;
};
