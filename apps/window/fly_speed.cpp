/*
 * Scales the built-in fly speed by a scene's size, and returns it unscaled if the scene has no
 * size.
 */
#include "apps/window/fly_speed.h"

#include <cmath>

#include "bodies/body_list.h"
#include "bodies/scene_bounds.h"

float sceneFlySpeed(const bodyList& list) {
    double size = 0;
    if (!sceneSize(list, size)) {
        return kBuiltinFlySpeed;
    }
    const float speed = static_cast<float>(kBuiltinFlySpeed * (size / kBuiltinSceneSize));
    // Narrowing to float can give 0 or infinity for extreme sizes.
    if (!(speed > 0) || !std::isfinite(speed)) {
        return kBuiltinFlySpeed;
    }
    return speed;
}
