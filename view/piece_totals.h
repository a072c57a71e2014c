#pragma once

#include <vector>

#include "bodies/geometry.h"
#include "bodies/growable.h"

class body;
struct bodyList;
struct rayCamera;
struct hull;
namespace tri2d {
struct triangle;
}

namespace viewer {

// What the auxiliary outputs read of each body, found once per frame: its index in the list, whether it
// is a light, its unit normal and, for a diffuse body, its base colour.
struct bodyFacts {
    const ::body* owner = nullptr;
    int index = -1;
    bool light = false;
    bool diffuse = false;
    vec3 normal;
    vec3 albedo;
};

// The facts of every body of a list, sorted by address so that a piece's body is found by bisection.
class bodyFactTable {
  public:
    explicit bodyFactTable(const bodyList& list);
    // The facts of a body of the list.
    const bodyFacts& of(const ::body* b) const;

  private:
    std::vector<bodyFacts> facts_;
};

// The area-weighted sums over the visible pieces of one pixel view, from which the auxiliary outputs
// (coverage, the body covering most, depth, normal, albedo) are read. A worker keeps one and clears it
// for every pixel; the body areas keep their capacity.
struct pieceTotals {
    const bodyFactTable* table = nullptr;
    // The image plane's distance from the eye along the viewing direction: the depth of a point of
    // inverse depth z is imageDistance / z.
    double imageDistance = 1;
    const rayCamera* camera = nullptr; // the pixel views'

    double covered = 0;       // the pieces' area, image units squared
    double depthArea = 0;     // the area of the pieces whose depth is known
    double depthIntegral = 0; // the integral of depth over those pieces
    vec3 normalSum;           // area times normal
    vec3 albedoSum;           // area times base colour, diffuse pieces only
    struct bodyArea {
        const bodyFacts* facts = nullptr;
        double area = 0;
    };
    growable<bodyArea> bodies; // each body seen, once, with its pieces' area
    int lightBodies = 0;       // the number of distinct lights among them

    void clear();
    // Adds one weighed piece of a visible triangle (piece.weight is its area).
    void add(const tri2d::triangle& t, const hull& piece);
    // Adds a weighed piece of body b found without a view (a window one triangle covers whole): its
    // inverse depth comes from the body's plane and the camera.
    void addWhole(const ::body& b, const hull& piece);
    // The body that covers most (the lowest index of those that cover most alike), or null for none.
    const bodyArea* largest() const;

  private:
    // add with the piece's inverse depth at image points given by zAt(x, y).
    template <class InverseDepth> void addPiece(const ::body& b, const hull& piece, const InverseDepth& zAt);
};

// The mean of 1/z over a triangle of the image on which z is linear, from z at its corners (all positive).
// Exact but for rounding: a series in the corners' spread about their mean, the triangle cut in four
// where the spread is wide.
double meanInverseOverTriangle(double z0, double z1, double z2);

} // namespace viewer
