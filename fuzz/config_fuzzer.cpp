// The configuration reader: its table against the reading rules.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzzCases::checkConfigCase(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "config_fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
