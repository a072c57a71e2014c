#include "apps/version.h"

// The build defines it for this file alone, so that a new version recompiles nothing else.
#ifndef PENUMBRA_VERSION
#error "PENUMBRA_VERSION comes from the project's VERSION in CMakeLists.txt"
#endif

const char* penumbraVersion() {
    return PENUMBRA_VERSION;
}
