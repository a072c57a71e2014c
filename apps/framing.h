#pragma once

#include "bodies/fvec3.h"

struct bodyList;

// A camera given by eye and target, in the navigation's coordinates (z up).
struct sceneView {
    fvec3 eye;
    fvec3 target;
};

// A level view that frames the scene: it looks at the centre of the bounds of its ordinary bodies (of
// the lights when there are no others) from far enough that the sphere around them fits the field of
// view (fov degrees across an image of width x height).
// It looks along -z of the scene (+y of the navigation, as the built-in scene's start does), unless the
// ordinary bodies' fronts face mostly one horizontal way, as the walls of an open box do; then it looks
// at their fronts.
sceneView framingView(const bodyList& list, float fov, float width, float height);
