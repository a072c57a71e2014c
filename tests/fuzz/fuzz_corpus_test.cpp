#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_cases.h"
#include "tests/support/process_run.h"

// The fuzz harnesses' checks over their stored inputs: the seed corpora, the inputs that once failed, and
// the inputs of faults that are still open.
namespace {

using checkFunction = std::string (*)(const std::uint8_t*, std::size_t);

struct harness {
    const char* name;
    checkFunction check;
};

const harness kHarnesses[] = {
    {"pixel", fuzzCases::checkPixelCase},
    {"light", fuzzCases::checkLightCase},
    {"config", fuzzCases::checkConfigCase},
    {"scene", fuzzCases::checkSceneCase},
};

// The files of a folder in name order; none when it does not exist.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs a harness's check over every file of one of its folders; returns how many there were.
int replay(const harness& h, const std::string& folder) {
    const std::vector<std::filesystem::path> files =
        filesIn(std::filesystem::path(PENUMBRA_FUZZ_DIR) / folder / h.name);
    for (const std::filesystem::path& file : files) {
        const std::vector<std::uint8_t> bytes = readFile(file);
        const std::string failure = h.check(bytes.data(), bytes.size());
        EXPECT_TRUE(failure.empty()) << file.filename().string() << ": " << failure;
    }
    return static_cast<int>(files.size());
}

TEST(fuzzCorpus, SeedInputsPassEveryCheck) {
    for (const harness& h : kHarnesses) {
        SCOPED_TRACE(h.name);
        EXPECT_GT(replay(h, "corpus"), 0) << "no seed inputs";
    }
}

TEST(fuzzCorpus, InputsThatOnceFailedPassEveryCheck) {
    for (const harness& h : kHarnesses) {
        SCOPED_TRACE(h.name);
        replay(h, "regressions");
    }
}

// Inputs of faults that are still open: each fails until its fault is mended and it moves to regressions/.
TEST(fuzzCorpus, InputsOfOpenFaultsPassEveryCheck) {
    if (!fuzzCases::openFaultsIncluded()) {
        GTEST_SKIP() << "open engine faults; run with PENUMBRA_OPEN_FAULTS=1";
    }
    for (const harness& h : kHarnesses) {
        SCOPED_TRACE(h.name);
        replay(h, "open");
    }
}

} // namespace
