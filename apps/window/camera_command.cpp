/*
 * Turns the window's camera and settings into a shell command that renders the same view. The
 * command takes a target point where the window holds axes, so a search tries many targets,
 * rebuilds the frame from each with levelFrame and keeps the closest. The numbers are then printed
 * with just enough digits to read back unchanged, without which an exact target would be lost in
 * the text. Paths are quoted so that each stays one argument.
 */
#include "apps/window/camera_command.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "physics/navigation.h"

namespace {

// The distances to the target tried, as powers of two times the eye's largest coordinate (at least 1):
// far enough that the target's rounding turns the view by about the back axis' own ulps. With each
// coordinate of the target also tried this many ulps either way, all but about one in 30,000 level frames
// at rest are found (the camera command test counts them), in at most a millisecond.
constexpr int kDistanceSteps = 12;
// Gives 9 values per coordinate, thus 729 targets per distance and at most 12 * 729 = 8748 frames
// per search.
constexpr int kUlpReach = 4;

// A positive count steps up, a negative one down; at most one of the loops runs.
float stepUlps(float v, int ulps) {
    for (; ulps > 0; --ulps) {
        v = std::nextafter(v, HUGE_VALF);
    }
    for (; ulps < 0; ++ulps) {
        v = std::nextafter(v, -HUGE_VALF);
    }
    return v;
}

// The n-th offset of the sequence 0, -1, 1, -2, 2, ...
int ulpOffset(int n) {
    // n = 3 gives -2 and n = 4 gives 2, so n from 0 to 8 covers the offsets -4 to 4.
    return n % 2 == 0 ? n / 2 : -(n + 1) / 2;
}

// Sums the coordinate differences in double; the result is 0 only when all three coordinates are
// equal.
double frameDistance(const fvec3& a, const fvec3& b) {
    return std::fabs(static_cast<double>(a.x) - b.x) + std::fabs(static_cast<double>(a.y) - b.y) +
           std::fabs(static_cast<double>(a.z) - b.z);
}

// No spaces around the commas, so a point stays one shell word.
std::string pointText(const fvec3& p) {
    return shortestFloat(p.x) + "," + shortestFloat(p.y) + "," + shortestFloat(p.z);
}

} // namespace

// The slash is kept: "build/penumbra" gives "build/penumbra-render".
std::string renderProgramBeside(const std::string& argv0) {
    const size_t slash = argv0.rfind('/');
    if (slash == std::string::npos) {
        return "penumbra-render";
    }
    return argv0.substr(0, slash + 1) + "penumbra-render";
}

bool exactTarget(const fvec3& eye, const fvec3& back, const fvec3& up, fvec3& target) {
    const float largest = std::fmax(std::fmax(std::fabs(eye.x), std::fabs(eye.y)), std::fabs(eye.z));
    // A power of two, so that back times it is exact.
    float scale = 1;
    // Ends at the first power of two not below the largest coordinate: an eye at (3, -10, 2) gives
    // 16, so distances from 16 to 32768 are tried. The finiteness test ends the loop at the top of
    // float's range.
    while (scale < largest && std::isfinite(scale * 2)) {
        scale *= 2;
    }
    double best = HUGE_VAL;
    // A fallback one unit ahead, so that target is set even if no candidate yields a frame.
    target = {eye.x - back.x, eye.y - back.y, eye.z - back.z};
    for (int step = 0; step < kDistanceSteps; ++step) {
        const float d = std::ldexp(scale, step);
        const fvec3 base = {eye.x - back.x * d, eye.y - back.y * d, eye.z - back.z * d};
        // Offsets 0, -1, 1, -2, 2, ...: the plainest target first.
        for (int a = 0; a <= 2 * kUlpReach; ++a) {
            for (int b = 0; b <= 2 * kUlpReach; ++b) {
                for (int c = 0; c <= 2 * kUlpReach; ++c) {
                    const fvec3 t = {stepUlps(base.x, ulpOffset(a)), stepUlps(base.y, ulpOffset(b)),
                                     stepUlps(base.z, ulpOffset(c))};
                    fvec3 r;
                    fvec3 u;
                    // This b is the rebuilt back axis and hides the loop counter b, which t has
                    // already used.
                    fvec3 b;
                    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z) ||
                        !levelFrame(eye, t, r, u, b)) {
                        continue;
                    }
                    const double off = frameDistance(b, back) + frameDistance(u, up);
                    // Strictly less, so among equally good targets the first one tried stays: the
                    // nearer distance, then the smaller offsets.
                    if (off < best) {
                        best = off;
                        target = t;
                    }
                    if (off == 0) {
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

std::string shellWord(const std::string& text) {
    // Empty text needs quotes, or the argument would vanish from the command.
    bool plain = !text.empty();
    for (const char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '.' || c == '_' || c == '-' || c == ',' || c == '+' || c == ':' ||
                          c == '=' || c == '@' || c == '%';
        plain = plain && safe;
    }
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the string is closed, an escaped
            // quote added and the string reopened: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string shortestFloat(float v) {
    char text[48];
    // Whole numbers without an exponent.
    if (v == std::floor(v) && std::fabs(v) < 1e9f) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v));
        return text;
    }
    // Nine significant digits identify any float, so the last round always suffices for a number;
    // 0.1f already stops at one digit. NaN equals nothing and runs to the end.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(text, nullptr) == v) {
            break;
        }
    }
    return text;
}

std::string shortestDouble(double v) {
    char text[48];
    if (v == std::floor(v) && std::fabs(v) < 1e9) {
        std::snprintf(text, sizeof text, "%.0f", v);
        return text;
    }
    // The same search for double, where 17 digits are enough; one third stops at 16.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) {
            break;
        }
    }
    return text;
}

std::string cameraCommandLine(const cameraCommandContext& context, const frameSettings& settings,
                              bool& exact) {
    std::string line = shellWord(context.renderProgram);
    if (!context.scenePath.empty()) {
        line += " --scene " + shellWord(context.scenePath);
        // Loading options are written only with a scene file, the built-in scene having no file to
        // load.
        if (context.loading.up == sceneUp::z) {
            line += " --up z";
        }
        if (context.loading.lightRig) {
            line += " --light-rig";
        }
    }
    fvec3 target;
    // Searched from the same position that is printed as --eye, since the result holds for that
    // eye alone.
    exact = exactTarget(settings.position, settings.back, settings.up, target);
    line += " --eye " + pointText(settings.position) + " --target " + pointText(target);
    line += " --fov " + shortestFloat(settings.fov);
    line += " --size " + std::to_string(static_cast<int>(settings.windowWidth)) + "x" +
            std::to_string(static_cast<int>(settings.windowHeight));
    line += " --divisor " + std::to_string(imageDivisor(settings));
    if (settings.wideFootprint) {
        line += " --footprint 5";
    }
    if (settings.convergedShading) {
        line += " --shading converged";
    }
    // Negative exposures are written too; only 0 is left out.
    if (context.tone.exposure != 0) {
        line += " --exposure " + shortestDouble(context.tone.exposure);
    }
    if (context.tone.srgb) {
        line += " --tone srgb";
    }
    return line + " -o view.png";
}
