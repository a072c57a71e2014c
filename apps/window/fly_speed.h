#pragma once

struct bodyList;

// The built-in scene's fly speed, units per second: its floor, 20 units long, in ten seconds.
constexpr float kBuiltinFlySpeed = 2;

// The fly speed for a scene file: the built-in scene's, scaled by the longest side of the ordinary bodies'
// bounds (of the lights' when there are no others) over the built-in scene's, the size the near distance
// follows too; so a scene of any unit crosses in the same time. The built-in speed for a scene of no size.
float sceneFlySpeed(const bodyList& list);
