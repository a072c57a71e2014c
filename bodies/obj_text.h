#pragma once

// OBJ and MTL text taken apart as the OBJ library takes it (lines, words, names, numbers), and the
// whole text of a file. The scan reads through these, so that what passes it is what the library builds.

#include <cstddef>
#include <string>
#include <vector>

namespace objFile {

// A line of a file as the library reads it: lines end at "\n", "\r\n" or a lone "\r".
struct textLine {
    int number = 0;
    std::string text;
};

std::vector<textLine> linesOf(const std::string& text);

// The words of a line, split at spaces and tabs as the library splits them.
std::vector<std::string> wordsOf(const std::string& line);

// What follows "keyword" and one blank, as the library takes a name: the rest of the line.
std::string restAfterKeyword(const std::string& line, size_t keywordLength);

// A decimal number as the library reads one: sign, digits with an optional point, optional exponent.
// Words such as "nan", "inf" or "0x10", which it would read as 0, are refused.
bool parseDecimal(const std::string& word, double& value);

// Files larger than this are refused unread: no scene or camera list needs more, and without a bound a
// file that keeps growing would be read until memory runs out.
constexpr size_t kMaxFileBytes = size_t(64) << 20;

// Reads a whole regular file of at most kMaxFileBytes; false with the reason otherwise ("no such file",
// "not a regular file", "larger than 64 MiB" or the system's reason).
bool readWholeFile(const std::string& path, std::string& text, std::string& reason);

} // namespace objFile
