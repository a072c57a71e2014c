#pragma once

// One flag per key code, indexed by the key's unsigned char, so that a character literal such as 'h'
// indexes it as it is.
struct keyFlags {
    bool flags[256] = {};

    bool& operator[](unsigned char key) { return flags[key]; }
    bool operator[](unsigned char key) const { return flags[key]; }
    bool* begin() { return flags; }
    bool* end() { return flags + 256; }
};
