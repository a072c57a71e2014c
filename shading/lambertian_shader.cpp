/*
 * Shades a diffuse piece as received light times base colour, taking the light either as a mean
 * over the piece to a tolerance or at a single point of it.
 */
#include "bodies/body.h"
#include "bodies/image_geometry.h"
#include "bodies/shader.h"
#include "shading/bounce_light.h"
#include "shading/light_query.h"
#include "shading/piece_integrator.h"
#include "view/view.h"

namespace {

constexpr fcolor kBlack = {0, 0, 0, 1};

} // namespace

fcolor lambertianShader::shade(const body& b, viewer::view& v, const hull& piece) const {
    // Light views run at a smaller depth than the view they serve, so the recursion ends here.
    if (v.options.depth <= 0) {
        return kBlack;
    }
    if (v.options.shading == viewer::pieceShading::converged) {
        const fcolor baseColour = base->shade(b, v, piece);
        fcolor light;
        if (v.integrator != nullptr) {
            light = v.integrator->meanLight(b, v, piece, baseColour, v.options.shadingTolerance);
        } else {
            pieceIntegrator integrator;
            light = integrator.meanLight(b, v, piece, baseColour, v.options.shadingTolerance);
        }
        // Alpha is the light's; the base colour's is dropped.
        return {light.r * baseColour.r, light.g * baseColour.g, light.b * baseColour.b, light.a};
    }
    surfaceHit hit;
    // Fails where the ray through the average of the piece's vertices misses b or meets a
    // one-sided body's back.
    if (!locateSurface(b, v, piece, hit)) {
        return kBlack;
    }
    const fcolor baseColour = base->shade(b, v, piece);
    const fcolor light = pointLight(b, v, hit);
    return {light.r * baseColour.r, light.g * baseColour.g, light.b * baseColour.b, light.a};
}
