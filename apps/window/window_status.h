#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the window shows about its state: the status line beside the draw time, and the key table.

// The state the status line names.
struct windowStatus {
    float drawSeconds = 0; // the time the image shown took to render
    int divisor = 4;       // window pixels per image pixel at the chosen resolution ('h', 'l')
    int shownDivisor = 4;  // the same for the image shown, coarser while it is refined
    bool wideFootprint = false;
    bool convergedShading = false;
    bool movie = false;
    bool paused = false;
    bool slowMotion = false;
    float flySpeed = 2;  // units per second
    double exposure = 0; // EV
    bool srgb = false;
};

// One line: the draw time, then the resolution (with the one shown while refining), footprint, shading,
// fly speed, exposure, and movie, pause and slow motion when they are on.
std::string statusLine(const windowStatus& status);

// A row of the key table: the keys and what they do.
struct keyTableRow {
    const char* keys;
    const char* effect;
};

// The width of the key table's first column, in characters.
constexpr size_t kKeyColumn = 14;

// Every key and mouse input of the window, in the order the README lists them.
const std::vector<keyTableRow>& windowKeyTable();
