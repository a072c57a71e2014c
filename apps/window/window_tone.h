#pragma once

#include <string>
#include <vector>

#include "physics/config.h"
#include "render/tone.h"

// The window's tone: exposure and tone from config.ini, and the keys that change the exposure.

// Each [ or ] lowers or raises the exposure by this many EV.
constexpr double kExposureKeyStep = 1;

// The tone that config.ini's entries before any section header give: "exposure" (EV, a number in
// [-kMaxExposure, kMaxExposure]) and "tone" ("linear" or "srgb"). A missing entry keeps the default; a
// value that cannot be used keeps it too, with a one-line warning (without the program's name) added.
toneSettings configTone(const iniTable& table, std::vector<std::string>& warnings);

// The exposure after the keys typed: lower is '[', raise is ']'; it stays within [-kMaxExposure,
// kMaxExposure].
double steppedExposure(double exposure, bool lower, bool raise);
