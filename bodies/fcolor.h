#pragma once

// A colour of four floats; not clamped until a pixel is packed (light colours exceed 1).
struct fcolor {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

inline bool operator==(const fcolor& p, const fcolor& q) {
    return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
}
