#pragma once

#include <ostream>

#include "bodies/geometry.h"

// Readable failure messages for points and planes.
inline void PrintTo(const vec3& v, std::ostream* out) {
    *out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const plane& p, std::ostream* out) {
    *out << "(" << p.a << ", " << p.b << ", " << p.c << ", " << p.d << ")";
}
