// A few triangles seen through one pixel window: the engine's covered area against the exact coverage oracle.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzzCases::checkPixelCase(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "pixel_fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
