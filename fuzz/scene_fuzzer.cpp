// The scene-file loader: every input loads into a lit scene or fails with a one-line message.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzzCases::checkSceneCase(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "scene_fuzzer: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
