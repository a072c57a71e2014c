/*
 * Builds the shown text byte by byte, escaping what is not printable ASCII.
 */
#include "bodies/shown_text.h"

#include <cstdio>

std::string shownText(const std::string& text, size_t limit) {
    std::string out;
    for (size_t k = 0; k < text.size() && k < limit; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    // The limit counts input bytes, not output characters: "\n\n\n" with limit 2 gives \x0a\x0a...
    if (text.size() > limit) {
        out += "...";
    }
    return out;
}
