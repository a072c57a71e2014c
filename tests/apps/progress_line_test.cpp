#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/headless/progress_line.h"

namespace {

TEST(progressLine, DurationsReadAsAPersonWritesThem) {
    struct testCase {
        double seconds;
        const char* text;
    };
    const testCase cases[] = {
        {0, "0.0 s"},           {-1, "0.0 s"},           {0.04, "0.0 s"},        {0.26, "0.3 s"},
        {9.94, "9.9 s"},        {9.96, "10 s"},          {59.4, "59 s"},         {59.6, "1 min 00 s"},
        {61, "1 min 01 s"},     {3599.4, "59 min 59 s"}, {3599.6, "1 h 00 min"}, {7260, "2 h 01 min"},
        {86400, "24 h 00 min"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationText(c.seconds), c.text);
    }
}

// What is left is the time so far times the share not done over the share done; with several images at a
// time the others are taken to be as far along as the current one.
TEST(progressLine, EstimateFollowsTheShareDone) {
    struct testCase {
        const char* name;
        progressState state;
        double share;
        const char* text;
    };
    const testCase cases[] = {
        {"nothing done yet",
         {0, 1, 256, 192, 0, 0, 1, 0.3, 0.3},
         0,
         "256 x 192 pixels, 0% done, 0.3 s so far"},
        {"a quarter of one image",
         {0, 1, 256, 192, 48, 0, 1, 2, 2},
         0.25,
         "256 x 192 pixels, 25% done, about 6.0 s left, 2.0 s so far"},
        {"the scene took a while to load",
         {0, 1, 256, 192, 96, 0, 1, 30, 10},
         0.5,
         "256 x 192 pixels, 50% done, about 10 s left, 30 s so far"},
        {"the last row",
         {0, 1, 4, 3, 3, 0, 1, 0.5, 0.5},
         1,
         "4 x 3 pixels, 100% done, about 0.0 s left, 0.5 s so far"},
        {"third view of four, half done",
         {2, 4, 64, 48, 24, 2, 1, 50, 50},
         0.625,
         "view 3 of 4, 64 x 48 pixels, 50% done, about 30 s left, 50 s so far"},
        {"two processes, first views half done",
         {0, 4, 64, 48, 24, 0, 2, 10, 10},
         0.25,
         "view 1 of 4, 64 x 48 pixels, 50% done, about 30 s left, 10 s so far"},
        {"more processes than views left",
         {3, 4, 64, 48, 12, 3, 8, 90, 90},
         0.8125,
         "view 4 of 4, 64 x 48 pixels, 25% done, about 21 s left, 1 min 30 s so far"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(doneShare(c.state), c.share);
        EXPECT_EQ(progressText(c.state), c.text);
    }
}

// The line is rewritten in place, padded over a longer one, and each file gets a line of its own.
TEST(progressLine, RewritesOneLineAndEndsItPerFile) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    {
        progressLine line(out, 2, 1, std::chrono::steady_clock::now());
        line.startView(0, 100, 10);
        line.rowDone(5, 10);
        line.rowDone(10, 10);
        line.wrote("a.ppm", 0.3);
        line.startView(1, 100, 10);
        line.rowDone(10, 10);
        line.wrote("b.ppm", 0.5);
        line.finishBatch();
        line.breakLine(); // nothing to end
    }
    std::fclose(out);
    const std::string shown(buffer, size);
    std::free(buffer);

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = shown.find('\n'); end != std::string::npos; end = shown.find('\n', start)) {
        lines.push_back(shown.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, shown.size()) << "text after the last line: " << shown;
    ASSERT_EQ(lines.size(), 3u) << shown;
    // What the terminal shows of each line: the text after its last carriage return.
    const auto seen = [](const std::string& l) { return l.substr(l.rfind('\r') + 1); };
    EXPECT_NE(lines[0].find("\rpenumbra-render: view 1 of 2, 100 x 10 pixels, 50% done, "),
              std::string::npos);
    const std::string first = "penumbra-render: wrote a.ppm (view 1 of 2) in 0.3 s";
    EXPECT_EQ(seen(lines[0]).substr(0, first.size()), first);
    EXPECT_EQ(seen(lines[0]).find_first_not_of(' ', first.size()), std::string::npos) << "padded with spaces";
    EXPECT_GT(seen(lines[0]).size(), first.size()) << "the longer progress line is covered";
    EXPECT_NE(lines[1].find("\rpenumbra-render: view 2 of 2, 100 x 10 pixels, 100% done"), std::string::npos);
    EXPECT_EQ(seen(lines[1]).rfind("penumbra-render: wrote b.ppm (view 2 of 2) in 0.5 s", 0), 0u);
    EXPECT_EQ(seen(lines[2]).rfind("penumbra-render: wrote 2 images in ", 0), 0u);
}

// On a terminal of known width the rewritten line is cut to stay within one row; the closing lines,
// followed by their line end, are whole.
TEST(progressLine, RewrittenLineFitsTheTerminal) {
    constexpr int kColumns = 40;
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    ASSERT_NE(out, nullptr);
    const std::string path = "a/long/folder/name/for/the/image/of/the/batch.ppm";
    {
        progressLine line(out, 12, 1, std::chrono::steady_clock::now(), kColumns);
        line.startView(10, 1024, 768);
        line.rowDone(300, 768);
        line.wrote(path, 61);
    }
    std::fclose(out);
    const std::string shown(buffer, size);
    std::free(buffer);

    const std::string closing = "\rpenumbra-render: wrote " + path + " (view 1 of 12) in 1 min 01 s\n";
    ASSERT_GE(shown.size(), closing.size());
    EXPECT_EQ(shown.substr(shown.size() - closing.size()), closing) << shown;
    const std::string rewritten = shown.substr(0, shown.size() - closing.size());
    EXPECT_EQ(rewritten.rfind("\rpenumbra-render: view 11 of 12, 1024 x", 0), 0u) << rewritten;
    size_t pieces = 0;
    for (size_t at = rewritten.find('\r'); at != std::string::npos; at = rewritten.find('\r', at + 1)) {
        const size_t next = rewritten.find('\r', at + 1);
        const size_t length = (next == std::string::npos ? rewritten.size() : next) - at - 1;
        EXPECT_EQ(length, static_cast<size_t>(kColumns - 1)) << rewritten;
        ++pieces;
    }
    // The line as its view began, and as its rows came.
    EXPECT_EQ(pieces, 2u) << rewritten;
}

} // namespace
