/*
 * Checks the ini reader by writing small files into a temporary folder and comparing the whole
 * parsed table with the expected one. Hand-written cases fix the grammar, a second test compares
 * line endings, and random bytes then check the rules that must hold for every table, whatever the
 * input. The loadConfig test works on the global table config, which each load replaces.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "physics/config.h"
#include "tests/support/random_cases.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kRandomFiles = randomCases(400);

// Spells out the six characters instead of calling isspace, whose answer depends on the locale and
// which is undefined for negative char values. Bytes such as 0xa0 therefore never count as white
// space here.
bool isClassicSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The empty string is tested first because front() and back() need at least one character.
bool trimmed(const std::string& s) {
    return s.empty() || (!isClassicSpace(s.front()) && !isClassicSpace(s.back()));
}

} // namespace

TEST(readIniFile, ParsesSectionsEntriesAndComments) {
    // The expected table is compared as a whole, so a section or key too many fails a case just as
    // a missing one does.
    struct iniCase {
        const char* name;
        std::string text;
        iniTable expected;
    };
    const iniCase cases[] = {
        {"entry before any header goes to default", "key=value\n", {{"default", {{"key", "value"}}}}},
        {"header is trimmed and text after ] is ignored",
         "[ net ] extra\nport = 80\n",
         {{"net", {{"port", "80"}}}}},
        {"header without ] is ignored", "[a]\nx=1\n[net\ny=2\n", {{"a", {{"x", "1"}, {"y", "2"}}}}},
        {"value keeps later =", "a = b = c\n", {{"default", {{"a", "b = c"}}}}},
        {"comment is cut", "name = x ; note\n", {{"default", {{"name", "x"}}}}},
        {"comment inside a header", "[sec;tion]\nk=v\n", {{"default", {{"k", "v"}}}}},
        {"header followed by a header creates only the second",
         "[empty]\n[next]\nk=v\n",
         {{"next", {{"k", "v"}}}}},
        {"header followed by nothing creates nothing", "[lonely]\n; just a comment\n\n", {}},
        {"names and keys are case-sensitive",
         "[A]\nKey=1\nkey=2\n[a]\nKey=3\n",
         {{"A", {{"Key", "1"}, {"key", "2"}}}, {"a", {{"Key", "3"}}}}},
        {"a line without = still creates the section", "[s]\njust words\n", {{"s", {}}}},
        {"later value replaces earlier", "k=1\nk=2\n", {{"default", {{"k", "2"}}}}},
        {"a repeated header collects both parts",
         "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n",
         {{"s", {{"a", "1"}, {"c", "3"}}}, {"t", {{"b", "2"}}}}},
        {"empty key and empty value", "=x\nk =\n", {{"default", {{"", "x"}, {"k", ""}}}}},
        {"last line without line feed", "[s]\nk = v", {{"s", {{"k", "v"}}}}},
        {"classic white space is trimmed", "\t\v\f k \t=\t v \f\v\r\n", {{"default", {{"k", "v"}}}}},
        {"bytes above 0x7f are not white space", "k=\xa0v\x85\n", {{"default", {{"k", "\xa0v\x85"}}}}},
        {"empty header name", "[]\nk=v\n", {{"", {{"k", "v"}}}}},
        {"only the first ] closes the header", "[a]b]\nk=v\n", {{"a", {{"k", "v"}}}}},
        {"an empty file", "", {}},
    };
    tempFolder folder;
    for (const iniCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file name, so nothing may be left over from the case
        // before.
        EXPECT_EQ(readIniFile(folder.write("config.ini", c.text)), c.expected);
    }
}

// Puts a carriage return before each line feed of the same text. The stray \r then stands at the
// end of values, after a comment and after an unclosed header, and must vanish in each place.
TEST(readIniFile, CarriageReturnLineFeedGivesTheSameTable) {
    const std::string lf = "top = 1\n[ graphics ]\nwidth = 640 ; px\nname = a b\n[net\nport=80\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    tempFolder folder;
    const iniTable fromLf = readIniFile(folder.write("lf.ini", lf));
    const iniTable fromCrlf = readIniFile(folder.write("crlf.ini", crlf));
    EXPECT_EQ(fromLf, fromCrlf);
    // "[net" has no closing bracket and opens no section, so port falls into graphics, the section
    // still open.
    EXPECT_EQ(fromLf.at("graphics").at("port"), "80");
}

TEST(readIniFile, MissingOrUnreadableFileGivesAnEmptyTable) {
    tempFolder folder;
    EXPECT_TRUE(readIniFile(folder.file("absent.ini")).empty());
    EXPECT_TRUE(readIniFile(folder.path().string()).empty()) << "a folder is not a file";
}

// Checks properties rather than exact tables, since the input is random. The generator has a fixed
// seed, so a failing file number can be reproduced with the same build.
TEST(readIniFile, GarbageGivesOnlyTrimmedCommentFreeNames) {
    std::mt19937 random(7331);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 3000);
    const std::string likely = "[]=; \t\r\n";
    tempFolder folder;
    for (int f = 0; f < kRandomFiles; ++f) {
        std::string text;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            // The string likely has 8 characters, so each is chosen by 16 of the 128 low values: b
            // = 10 gives index 2, the '='. For b of 128 or more a second draw supplies a byte from
            // the full range.
            const int b = byte(random);
            // Half of the bytes are the ones the format cares about.
            text += b < 128 ? likely[b % likely.size()] : static_cast<char>(byte(random));
        }
        const iniTable table = readIniFile(folder.write("garbage.ini", text));
        for (const auto& [section, entries] : table) {
            ASSERT_TRUE(trimmed(section)) << "file " << f;
            // A name ends at the first ], so it cannot contain one.
            ASSERT_EQ(section.find_first_of(";]\n"), std::string::npos) << "file " << f;
            for (const auto& [key, value] : entries) {
                ASSERT_TRUE(trimmed(key) && trimmed(value)) << "file " << f;
                // A key ends at the first =, while a value may hold further ones; that is why the
                // value check below leaves = out.
                ASSERT_EQ(key.find_first_of(";=\n"), std::string::npos) << "file " << f;
                ASSERT_EQ(value.find_first_of(";\n"), std::string::npos) << "file " << f;
                // A line that starts with [ is taken as a header even when it is unclosed, so it
                // must never turn up as a key.
                ASSERT_FALSE(!key.empty() && key[0] == '[') << "file " << f;
            }
        }
    }
}

TEST(loadConfig, ReplacesTheWholeTable) {
    tempFolder folder;
    loadConfig(folder.write("one.ini", "[a]\nx=1\n"));
    EXPECT_EQ(config, (iniTable{{"a", {{"x", "1"}}}}));
    loadConfig(folder.write("two.ini", "y=2\n"));
    EXPECT_EQ(config, (iniTable{{"default", {{"y", "2"}}}}));
    // A missing file must clear the table too, not leave the entries of two.ini in place.
    loadConfig(folder.file("absent.ini"));
    EXPECT_TRUE(config.empty());
}

TEST(trim, RemovesClassicWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim(" \t\n\v\f\r"), "");
    EXPECT_EQ(trim("  a b  "), "a b");
    // The escape \xa0 ends before the x, which is not a hexadecimal digit, so the string has three
    // bytes.
    EXPECT_EQ(trim("\xa0x\xa0"), "\xa0x\xa0");
    // The length is passed explicitly because the constructor would otherwise stop at the leading
    // zero byte. Zero bytes are not white space and must stay.
    EXPECT_EQ(trim(std::string("\0x\0", 3)), std::string("\0x\0", 3));
}
