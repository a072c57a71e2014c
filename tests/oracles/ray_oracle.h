#pragma once

#include "bodies/fcolor.h"
#include "bodies/geometry.h"

class body;
class shader;
struct bodyList;
struct rayCamera;

// Brute-force oracles of what an image point shows, sharing nothing with the views: each point's
// visible body is found by its own ray against every triangle, and light from an unhidden polygon by
// Lambert's closed form.
namespace rayOracle {

struct rayHit {
    const body* owner = nullptr;
    vec3 point;
    vec3 normal; // unit, facing the ray's origin
    double t = 0;
};

// Moller and Trumbore: the parameter t at which origin + t * direction meets the triangle, from either
// side, or a negative value where it misses.
double meetTriangle(const vec3& origin, const vec3& direction, const vec3& p0, const vec3& p1,
                    const vec3& p2);

// A flat-colour shader's colour; black for any other shader.
fcolor flatColourOf(const shader* s);

// The nearest triangle of a light or an ordinary body that the ray origin + t * direction (t > 0) meets
// from its front (either side for a two-sided body).
bool nearestHit(const bodyList& list, const vec3& origin, const vec3& direction, rayHit& hit);

// The colour the point shows: a light's flat colour, a diffuse body's own colour times the light that
// incomingLight gives at the point with the given depth, or black where the ray meets nothing. Owner, when
// given, receives the body met (left alone where the ray meets nothing).
fcolor pointColour(const bodyList& list, const rayCamera& camera, double x, double y, int depth,
                   const body** owner = nullptr);

// The mean of pointColour over the pixel [j, j + 1] x [i, i + 1] at the centres of an n x n grid,
// summed in double. bodiesSeen counts the distinct bodies the grid's rays meet (nothing counts as one).
fcolor pixelMean(const bodyList& list, const rayCamera& camera, int j, int i, int n, int depth,
                 int& bodiesSeen);

// Lambert's formula: the form factor from the point p with unit normal n to the polygon of the given
// corners (all in front of p's tangent plane), (1/2 pi) |sum of the edges' angles times n . their
// planes' unit normals|.
double polygonFormFactor(const vec3* corners, int count, const vec3& p, const vec3& n);

// Whether a triangle whose points all lie strictly between p's height and the height h (y up) overlaps,
// seen from p, the polygon of corners that lie in the plane y = h: both projected from p onto that
// plane, then tested for overlap by separating axes.
bool hidesPart(const vec3* triangle, const vec3* corners, int count, const vec3& p, double h);

} // namespace rayOracle
