/*
 * Turns the entries of config.ini into tone settings and steps the exposure when its keys are
 * typed. Each entry is judged on its own, so a bad exposure does not cost a good tone: the
 * rejected one keeps its default and adds a warning. Both ways in hold the exposure to the same
 * range, but config.ini's value is refused beyond it while the keys stop at its ends.
 */
#include "apps/window/window_tone.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "bodies/shown_text.h"

namespace {

// The section that holds the entries before any header.
constexpr const char* kTopSection = "default";

// Takes the whole text or nothing: "1.5" passes, "1.5 EV" fails because strtod stops at the space.
// On failure value is left untouched.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old error would reject a good
    // number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

} // namespace

toneSettings configTone(const iniTable& table, std::vector<std::string>& warnings) {
    toneSettings tone;
    const auto section = table.find(kTopSection);
    if (section == table.end()) {
        return tone;
    }
    const iniSection& entries = section->second;
    if (const auto e = entries.find("exposure"); e != entries.end()) {
        double ev = 0;
        if (parseNumber(e->second, ev) && std::fabs(ev) <= kMaxExposure) {
            tone.exposure = ev;
        } else {
            warnings.push_back("config.ini: exposure must be a number of stops in [-64, 64], not '" +
                               shownText(e->second, 40) + "'; using 0");
        }
    }
    if (const auto t = entries.find("tone"); t != entries.end()) {
        if (t->second == "srgb" || t->second == "linear") {
            tone.srgb = t->second == "srgb";
        } else {
            warnings.push_back("config.ini: tone must be linear or srgb, not '" + shownText(t->second, 40) +
                               "'; using linear");
        }
    }
    return tone;
}

// With both flags set the steps cancel. At 64, a raise gives 65, which is cut back to 64.
double steppedExposure(double exposure, bool lower, bool raise) {
    double ev = exposure;
    if (lower) {
        ev -= kExposureKeyStep;
    }
    if (raise) {
        ev += kExposureKeyStep;
    }
    return std::fmax(-kMaxExposure, std::fmin(kMaxExposure, ev));
}
