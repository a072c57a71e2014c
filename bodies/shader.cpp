#include "bodies/shader.h"

#include "bodies/body.h"
#include "bodies/hull_weigher.h"
#include "render/ray_camera.h"
#include "render/view.h"

namespace {

constexpr fcolor kBlack = {0, 0, 0, 1};
// The light view's up vector: the y axis tilted towards +z, so its axes stay defined for normals along y.
constexpr vec3 kLightViewUp = {0, 1, 1e-8};

} // namespace

fcolor flatColorShader::shade(const body&, viewer::view&, const hull&) const {
    return color;
}

fcolor lambertianShader::shade(const body& b, viewer::view& v, const hull& piece) const {
    if (v.options.depth <= 0) {
        return kBlack;
    }
    surfaceHit hit;
    if (!locateSurface(b, v, piece, hit)) {
        return kBlack;
    }
    const fcolor baseColour = base->shade(b, v, piece);
    const fcolor light = incomingLight(*v.bodies, hit.point, hit.normal, v.options.depth - 1);
    return {light.r * baseColour.r, light.g * baseColour.g, light.b * baseColour.b, light.a};
}

bool locateSurface(const body& b, const viewer::view& v, const hull& piece, surfaceHit& hit) {
    const point2 m = piece.vertexAverage();
    const ray r = v.rayThrough(m);
    if (!b.intersect(r, hit)) {
        return false;
    }
    const double f = dot(hit.point - v.eye, hit.normal);
    if (!(f > 0)) {
        return true; // the eye is on the side the normal points to (a NaN counts so too)
    }
    if (!b.twoSided) {
        return false; // the back of a one-sided body
    }
    hit.normal = -hit.normal;
    return true;
}

fcolor incomingLight(const bodyList& list, const vec3& point, const vec3& normal, int depth) {
    const lambertian_hullWeigher weigher;
    rayCamera camera;
    camera.lookAt(point, point + normal, kLightViewUp);
    viewer::view lightView(camera, normal, list, weigher, {depth});
    lightView.run();
    const fcolor colour = lightView.gather();
    lightView.clear();
    return colour;
}
