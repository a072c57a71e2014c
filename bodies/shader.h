#pragma once

#include <memory>

#include "bodies/fcolor.h"
#include "bodies/geometry.h"

class body;
struct bodyList;
struct hull;
struct surfaceHit;
struct point2;
namespace viewer {
class view;
}

// Gives the colour of one visible piece of a body as seen in one view. Shaders keep no state.
class shader {
  public:
    shader() = default;
    virtual ~shader() = default;
    shader(const shader&) = delete;
    shader& operator=(const shader&) = delete;

    virtual fcolor shade(const body& b, viewer::view& v, const hull& piece) const = 0;
};

class flatColorShader final : public shader {
  public:
    explicit flatColorShader(const fcolor& c) : color(c) {}
    fcolor shade(const body& b, viewer::view& v, const hull& piece) const override;

    fcolor color;
};

// A perfectly diffuse surface lit by the light bodies of the list, with exact shadows. The base gives
// the surface's own colour; it is shared, so several diffuse shaders may use one base.
class lambertianShader final : public shader {
  public:
    explicit lambertianShader(std::shared_ptr<shader> baseShader) : base(std::move(baseShader)) {}
    fcolor shade(const body& b, viewer::view& v, const hull& piece) const override;

    std::shared_ptr<shader> base;
};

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
