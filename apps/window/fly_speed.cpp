#include "apps/window/fly_speed.h"

#include <algorithm>
#include <cmath>

#include "bodies/body_list.h"
#include "bodies/scene_bounds.h"

float sceneFlySpeed(const bodyList& list) {
    vec3 low;
    vec3 high;
    if (!sceneBounds(list, list.lightCount, list.drawCount, low, high) &&
        !sceneBounds(list, 0, list.drawCount, low, high)) {
        return kBuiltinFlySpeed;
    }
    const double size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    const float speed = static_cast<float>(kBuiltinFlySpeed * (size / kBuiltinSceneSize));
    if (!(speed > 0) || !std::isfinite(speed)) {
        return kBuiltinFlySpeed;
    }
    return speed;
}
