// One light query: the engine's form factor of each light against the exact visible form factor.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzzCases::checkLightCase(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "light_fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
