#pragma once

// The size of a loaded scene: the box around its bodies' corners and the near distance that follows.

#include "bodies/geometry.h"

class body;
struct bodyList;

// The built-in scene's ordinary bodies span this many units along their longest side (the floor).
constexpr double kBuiltinSceneSize = 20;

// The longest side of the box around the ordinary bodies' corners (the lights' when there are no others);
// false when the list has no points.
bool sceneSize(const bodyList& list, double& size);

// The near distance for a scene in its own unit of length: the default times the power of ten nearest to
// the longest side of its ordinary bodies' bounds (of the lights' when there are no others) over the
// built-in scene's, so that a scene in millimetres or kilometres renders as one in the built-in unit.
// loadSceneText sets it.
double sceneNearDistance(const bodyList& list);

// The box around every corner of the bodies first up to (not including) last of the list; false when
// they have no points.
bool sceneBounds(const bodyList& list, int first, int last, vec3& low, vec3& high);

// Widens the box [low, high] by the corners of b; any tells whether the box holds a corner yet, and becomes
// true once it does.
void widenBounds(const body& b, bool& any, vec3& low, vec3& high);
