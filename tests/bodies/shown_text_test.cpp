/*
 * Runs shownText over a table of inputs and compares the whole result: bytes outside printable
 * ASCII become \x and two hex digits, and text longer than the limit is cut and ends in "...".
 */
#include "bodies/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(shownText, EscapesWhatIsNotPrintableAndCuts) {
    struct testCase {
        const char* name;
        // A std::string with an explicit length can carry the NUL byte of one case.
        std::string text;
        // Counts input bytes: three newlines with limit 2 show two four-character escapes, then
        // the dots.
        size_t limit;
        std::string shown;
    };
    const testCase cases[] = {
        {"printable kept", "a,b -1.5e3 ~", kShowAll, "a,b -1.5e3 ~"},
        {"empty", "", kShowAll, ""},
        {"escape sequence", "2\033[31m", kShowAll, "2\\x1b[31m"},
        {"newline, tab, carriage return", "a\nb\tc\r", kShowAll, "a\\x0ab\\x09c\\x0d"},
        {"delete and NUL", std::string("\x7f\0", 2), kShowAll, "\\x7f\\x00"},
        {"invalid UTF-8", "\xff\xc3", kShowAll, "\\xff\\xc3"},
        {"UTF-8 shown by its bytes", "\xc3\xa9", kShowAll, "\\xc3\\xa9"},
        {"backslash kept", "a\\x1b", kShowAll, "a\\x1b"},
        {"cut after limit bytes", "abcdef", 4, "abcd..."},
        {"limit reached, not passed", "abcd", 4, "abcd"},
        {"escaped bytes count once", "\n\n\n", 2, "\\x0a\\x0a..."},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownText(c.text, c.limit), c.shown);
    }
}

} // namespace
