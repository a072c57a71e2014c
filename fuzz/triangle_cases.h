#pragma once

#include <cmath>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "bodies/body.h"
#include "bodies/geometry.h"
#include "bodies/shader.h"
#include "tests/oracles/coverage_oracle.h"

// What the pixel and light cases share: the scene's unit, a few vector helpers, the engine's bodies of
// their triangles and the writing out of a case.
namespace fuzzCases {

// Scenes come in any unit, with the built-in scene's near distance in the same unit: a scale byte below
// kOtherScales gives the unit 1 (so does a missing byte), others one of kScales.
constexpr double kNearDistance = 0.01;
constexpr int kOtherScales = 128;
constexpr double kScales[] = {1e-3, 1e-2, 1e-1, 10, 100, 1000};
constexpr int kScaleCount = static_cast<int>(sizeof kScales / sizeof kScales[0]);

inline double scaleOf(int scaleByte) {
    return scaleByte < kOtherScales ? 1 : kScales[scaleByte % kScaleCount];
}

inline vec3 unit(const vec3& v) {
    return v * (1.0 / std::sqrt(dot(v, v)));
}

inline double length(const vec3& v) {
    return std::sqrt(dot(v, v));
}

inline void writeVec(std::ostream& out, const char* name, const vec3& v) {
    out << name << " (" << v.x << ", " << v.y << ", " << v.z << ")";
}

inline void writeTriangles(std::ostream& out, const char* name,
                           const std::vector<coverage::worldTriangle>& ts) {
    for (const coverage::worldTriangle& t : ts) {
        out << "\n  " << name << (t.twoSided ? " (two-sided)" : "") << ":";
        for (const vec3& p : t.p) {
            writeVec(out, "", p);
        }
    }
}

// A stream that writes numbers in full.
inline std::ostringstream numbers() {
    std::ostringstream out;
    out.precision(17);
    return out;
}

inline std::unique_ptr<polygon> polygonOf(const coverage::worldTriangle& t, const fcolor& colour) {
    return std::make_unique<polygon>(t.twoSided, std::make_shared<flatColorShader>(colour), t.p[0], t.p[1],
                                     t.p[2]);
}

} // namespace fuzzCases
