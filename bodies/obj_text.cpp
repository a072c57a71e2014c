#include "bodies/obj_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace objFile {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<textLine> linesOf(const std::string& text) {
    std::vector<textLine> lines;
    std::string current;
    int number = 1;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
                ++k;
            }
            lines.push_back({number++, current});
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        lines.push_back({number, current});
    }
    return lines;
}

// The words of a line, split at spaces and tabs as the library splits them.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k])) {
            ++k;
        }
        const size_t start = k;
        while (k < line.size() && !isBlank(line[k])) {
            ++k;
        }
        if (k > start) {
            words.push_back(line.substr(start, k - start));
        }
    }
    return words;
}

// What follows "keyword" and one blank, as the library takes a name: the rest of the line.
std::string restAfterKeyword(const std::string& line, size_t keywordLength) {
    size_t k = 0;
    while (k < line.size() && isBlank(line[k])) {
        ++k;
    }
    k += keywordLength + 1;
    return k < line.size() ? line.substr(k) : std::string();
}

// A decimal number as the library reads one: sign, digits with an optional point, optional exponent.
// Words such as "nan", "inf" or "0x10", which it would read as 0, are refused.
bool parseDecimal(const std::string& word, double& value) {
    size_t k = 0;
    if (k < word.size() && (word[k] == '+' || word[k] == '-')) {
        ++k;
    }
    size_t digits = 0;
    while (k < word.size() && word[k] >= '0' && word[k] <= '9') {
        ++k;
        ++digits;
    }
    if (k < word.size() && word[k] == '.') {
        ++k;
        while (k < word.size() && word[k] >= '0' && word[k] <= '9') {
            ++k;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (k < word.size() && (word[k] == 'e' || word[k] == 'E')) {
        ++k;
        if (k < word.size() && (word[k] == '+' || word[k] == '-')) {
            ++k;
        }
        size_t exponentDigits = 0;
        while (k < word.size() && word[k] >= '0' && word[k] <= '9') {
            ++k;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    if (k != word.size()) {
        return false;
    }
    value = std::strtod(word.c_str(), nullptr);
    return std::isfinite(value);
}

bool readWholeFile(const std::string& path, std::string& text, std::string& reason) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        reason = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        reason = "not a regular file";
        return false;
    }
    const std::string tooLarge = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) {
        reason = tooLarge;
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    size_t n = 0;
    // The size is checked again as the bytes come: the file may grow while it is read.
    bool exceeded = false;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (n > kMaxFileBytes - text.size()) {
            exceeded = true;
            break;
        }
        text.append(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    const int savedErrno = errno;
    std::fclose(file);
    if (failed) {
        reason = std::strerror(savedErrno);
        return false;
    }
    if (exceeded) {
        text.clear();
        reason = tooLarge;
        return false;
    }
    return true;
}

} // namespace objFile
