#pragma once

#include "bodies/fcolor.h"
#include "bodies/geometry.h"

struct bodyList;
struct rayCamera;

// Brute-force diffuse interreflection, sharing nothing with the views: rays from a pixel meet the scene's
// triangles by their own ray-triangle test; from each surface point a stratified grid of cosine-weighted
// directions finds what the point sees, and each diffuse point met there reflects its albedo times its
// direct light, from Lambert's formula for the lights' parts that the light oracle finds unhidden in exact
// arithmetic. Faces hide from both sides; only the fronts of one-sided faces reflect.
namespace bounceOracle {

// The direct light at a surface point with unit normal n: each light's visible form factor times its
// emission.
fcolor directLight(const bodyList& list, const vec3& point, const vec3& n);

// The light one bounce brings to the point: the mean over side x side cosine-weighted directions of the
// reflected direct light of the diffuse points they meet first (lights and nothing give none).
fcolor bouncedLight(const bodyList& list, const vec3& point, const vec3& n, int side);

// What one bounce adds to pixel [j, j + 1] x [i, i + 1]: the mean over the centres of a grid x grid of
// rays of the albedo of the diffuse point each meets times the point's bounced light.
fcolor pixelBounce(const bodyList& list, const rayCamera& camera, int j, int i, int grid, int side);

} // namespace bounceOracle
