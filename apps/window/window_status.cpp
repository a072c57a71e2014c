/*
 * Composes the status line from a windowStatus and holds the table of keys that the usage text
 * also prints. The line begins with the frame time, resolution, footprint, shading and fly speed,
 * which are present in every state; tone, movie, pause and slow motion are appended only when they
 * apply, so the line grows with what is unusual.
 */
#include "apps/window/window_status.h"

#include <cstdio>

#include "physics/frame_loop.h"

namespace {

std::string resolutionName(int divisor) {
    return divisor == 1 ? "full resolution" : "1/" + std::to_string(divisor) + " resolution";
}

// Three significant digits, without an exponent for the speeds a scene in metres or millimetres has.
std::string speedText(float speed) {
    char text[32];
    // From 100 on, %.3g could switch to an exponent: 1234 would read 1.23e+03, where %.0f gives
    // 1234. Below that, 2.5 stays 2.5.
    if (speed >= 100) {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(speed));
    } else {
        std::snprintf(text, sizeof text, "%.3g", static_cast<double>(speed));
    }
    return text;
}

} // namespace

std::string statusLine(const windowStatus& s) {
    constexpr const char* kSeparator = " | ";
    std::string line = frameTimeText(s.drawSeconds);
    line += kSeparator + resolutionName(s.divisor);
    // While a preview is shown the two divisors differ: 4 and 16 give "1/4 resolution (refining
    // from 1/16)".
    if (s.shownDivisor != s.divisor) {
        line += " (refining from 1/" + std::to_string(s.shownDivisor) + ")";
    }
    line += kSeparator;
    line += s.wideFootprint ? "footprint 5x5" : "footprint 1x1";
    line += kSeparator;
    line += s.convergedShading ? "converged shading" : "point shading";
    line += kSeparator + ("fly " + speedText(s.flySpeed) + " units/s");
    // Left out for the default tone, zero exposure and linear. With sRGB alone the exposure still
    // appears, as +0, because %+g always writes the sign.
    if (s.exposure != 0 || s.srgb) {
        char text[48];
        std::snprintf(text, sizeof text, "exposure %+g EV, %s", s.exposure, s.srgb ? "sRGB" : "linear");
        line += kSeparator + std::string(text);
    }
    if (s.movie) {
        // One operand must be a std::string, as two character pointers cannot be added.
        line += kSeparator + std::string("MOVIE: saving every frame");
    }
    if (s.paused) {
        line += kSeparator + std::string("paused");
    }
    if (s.slowMotion) {
        line += kSeparator + std::string("slow motion");
    }
    return line;
}

const std::vector<keyTableRow>& windowKeyTable() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Rows appear in the usage text in this order.
    static const std::vector<keyTableRow> table = {
        {"w / s", "fly forward / backward (held)"},
        {"a / d", "fly left / right (held)"},
        {"q / z", "fly up / down (held)"},
        {"+ / -", "fly twice / half as fast (= works as +)"},
        {"drag", "turn the camera"},
        {"h", "full resolution (toggle; wins over l)"},
        {"l", "coarse resolution, 1/16 (toggle)"},
        {"f", "5 x 5-pixel footprint (toggle)"},
        {"c", "converged shading (toggle)"},
        {"[ / ]", "exposure one EV down / up"},
        {"p", "print the camera as a penumbra-render command"},
        {"n", "save a screenshot"},
        {"m", "movie: save a screenshot every frame (toggle)"},
        {"r", "reset the camera and the time"},
        {"space", "pause the simulated time (toggle)"},
        {"b", "slow motion (toggle)"},
        {"?", "show this table (toggle)"},
        {"Escape", "quit"},
    };
    return table;
}
