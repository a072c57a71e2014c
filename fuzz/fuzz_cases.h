#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bodies/geometry.h"
#include "render/ray_camera.h"
#include "tests/support/coverage_oracle.h"

// The fuzz harnesses' inputs and checks, shared by the libFuzzer harnesses and by the unit test that
// replays the stored corpora. Every decoder is total: any byte string gives a valid, bounded case (bytes
// past the end read as zero), so a failed check is always a fault of the code under test.
namespace fuzzCases {

// Reads bounded numbers from fuzz bytes.
class byteReader {
  public:
    byteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A 16-bit fraction in [0, 1].
    double unit();
    // lo + (hi - lo) * unit().
    double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // A whole number in [0, n).
    int below(int n) { return byte() % n; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A few triangles seen through one pixel window of a 16 x 12 image.
struct pixelCase {
    std::vector<coverage::worldTriangle> scene;
    rayCamera camera;
    vec3 direction; // the viewing direction (unit), which places the near plane
    int column = 0;
    int row = 0;
    int side = 1; // the window's side in image pixels: 1 or 5
};

pixelCase decodePixelCase(const std::uint8_t* data, std::size_t size);
// The pixel's area gathered by the engine for the scene made of flat white ordinary bodies.
double engineArea(const pixelCase& c);
// An empty string when the engine's area is finite and within 1e-6 of the window's area of the oracle's;
// otherwise what went wrong.
std::string checkPixelCase(const std::uint8_t* data, std::size_t size);

// One light query: a surface point and normal, one or two lights and a few occluders.
struct lightCase {
    vec3 point;
    vec3 normal; // unit
    std::vector<coverage::worldTriangle> lights;
    std::vector<float> lightLevels; // each light's colour is level * (1, 0.8, 0.6, 1)
    std::vector<coverage::worldTriangle> occluders;
};

lightCase decodeLightCase(const std::uint8_t* data, std::size_t size);
// The light reaching the point with nothing in the way, from the closed-form form factor of each light
// polygon cut by the light view's near plane: red, green and blue.
void unoccludedLight(const lightCase& c, double rgb[3]);
// An empty string when the engine's light is finite, not negative, not above the unoccluded light, and
// equal to it when nothing occludes.
std::string checkLightCase(const std::uint8_t* data, std::size_t size);

// An empty string when the configuration reader's table for the bytes as a file equals the table of the
// reading rules and every name, key and value is trimmed and occurs in the input.
std::string checkConfigCase(const std::uint8_t* data, std::size_t size);

} // namespace fuzzCases
