#pragma once

#include "bodies/fcolor.h"
#include "bodies/geometry.h"

class body;
struct bodyList;
struct hull;
struct point2;
struct surfaceHit;
namespace viewer {
class view;
}

// A light query: the light that reaches a surface point, computed by an exact view of the lights from the
// point; and the surface points that the pieces of a view show.

// Finds the surface point a piece shows and the normal facing the eye; false for a piece seen from
// behind on a one-sided body.
bool locateSurface(const body& b, const viewer::view& v, const hull& piece, surfaceHit& hit);
// The same at an image point of the view.
bool locateSurfaceAt(const body& b, const viewer::view& v, const point2& m, surfaceHit& hit);

// The light reaching a surface point from the hemisphere around its unit normal.
fcolor incomingLight(const bodyList& list, const vec3& point, const vec3& normal, int depth);
// The same, computed in a worker's reusable light view (reset for the query, cleared afterwards).
fcolor incomingLight(viewer::view& lightView, const bodyList& list, const vec3& point, const vec3& normal,
                     int depth);
