#pragma once

#include <memory>

#include "bodies/fcolor.h"
#include "bodies/geometry.h"

class body;
struct hull;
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
// the surface's own colour; it is shared, so several diffuse shaders may use one base. Its shade is
// defined in shading/lambertian_shader.cpp: it opens light views.
class lambertianShader final : public shader {
  public:
    explicit lambertianShader(std::shared_ptr<shader> baseShader) : base(std::move(baseShader)) {}
    fcolor shade(const body& b, viewer::view& v, const hull& piece) const override;

    std::shared_ptr<shader> base;
};
