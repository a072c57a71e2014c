#pragma once

// The version of the programs, defined once: the project's VERSION in CMakeLists.txt.
constexpr const char* kPenumbraVersion = PENUMBRA_VERSION;
