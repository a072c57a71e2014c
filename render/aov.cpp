/*
 * Looks up output flags by name, and sizes a frame's planes so that each is either filled with its
 * background value or empty.
 */
#include "render/aov.h"

#include <cmath>

unsigned aovFlagOf(const std::string& name) {
    for (const aovName& n : kAovNames) {
        if (name == n.name) {
            return n.flag;
        }
    }
    return 0;
}

void aovPlanes::allocate(unsigned wantedOutputs, size_t pixels) {
    // Bits outside the known flags are dropped: 33 is kept as 1, coverage alone.
    wanted = wantedOutputs & kAllAovs;
    const auto plane = [&](unsigned flag, std::vector<float>& values, size_t perPixel, float nothing) {
        if ((wanted & flag) != 0) {
            values.assign(perPixel * pixels, nothing);
        } else {
            // Empties a plane that an earlier call may have filled.
            values.clear();
        }
    };
    plane(kAovCoverage, coverage, 1, 0);
    plane(kAovBody, bodyCoverage, 1, 0);
    plane(kAovDepth, depth, 1, NAN);
    plane(kAovNormal, normal, 3, 0);
    plane(kAovAlbedo, albedo, 3, 0);
    // Integer ids don't fit the float lambda; the same flag keeps this plane in step with
    // bodyCoverage.
    if ((wanted & kAovBody) != 0) {
        body.assign(pixels, kNoBody);
    } else {
        body.clear();
    }
}
