/*
 * Gives a flat shader's stored colour, whatever the body, view or piece.
 */
#include "bodies/shader.h"

fcolor flatColorShader::shade(const body&, viewer::view&, const hull&) const {
    return color;
}
