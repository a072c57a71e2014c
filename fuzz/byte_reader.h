#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzCases {

// Reads bounded numbers from fuzz bytes. Bytes past the end read as zero, so every byte string decodes.
class byteReader {
  public:
    byteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A 16-bit fraction in [0, 1].
    double unit() {
        const unsigned high = byte();
        const unsigned low = byte();
        return static_cast<double>(high << 8 | low) / 65535.0;
    }
    // lo + (hi - lo) * unit().
    double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // A whole number in [0, n).
    int below(int n) { return byte() % n; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

} // namespace fuzzCases
