#pragma once

// The version both programs print for --version: the project's VERSION in CMakeLists.txt, set once there.
const char* penumbraVersion();
