// The configuration case: the reader's table of the bytes as a file against the reading rules.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "fuzz/fuzz_cases.h"
#include "physics/config.h"

namespace fuzzCases {

namespace {

// The reading rules, written out afresh from the file format.
const char kWhite[] = " \t\n\v\f\r";

std::string stripped(const std::string& s) {
    const size_t first = s.find_first_not_of(kWhite);
    // Blank or empty text must leave here: substr would throw for a start of npos.
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kWhite) - first + 1);
}

// Walks the text line by line, carrying the current section's name forward. Entries before the
// first header go to "default", and a name that comes up again adds to its earlier section.
iniTable tableOfRules(const std::string& text) {
    iniTable table;
    std::string name = "default";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // A comment runs from the first ';' to the line's end.
        const std::string raw = text.substr(start, end - start);
        // Without a ';' find gives npos, and substr then keeps the whole line.
        const std::string line = stripped(raw.substr(0, raw.find(';')));
        // After a last line without a newline this is one past the size, which ends the loop.
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A header without ']' is skipped and the previous section goes on. Text after the
            // first ']' is ignored: "[ a ] b" names section "a".
            if (close != std::string::npos) {
                name = stripped(line.substr(1, close - 1));
            }
            continue;
        }
        // Looking the section up creates it, so a line without '=' still leaves an empty section
        // in the table, while a header alone leaves none.
        iniSection& section = table[name];
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            // The first '=' splits the line, so "a = b = c" gives key "a" and value "b = c". A
            // repeated key keeps its last value.
            section[stripped(line.substr(0, equals))] = stripped(line.substr(equals + 1));
        }
    }
    return table;
}

bool clean(const std::string& s) {
    return stripped(s) == s && s.find(';') == std::string::npos && s.find('\n') == std::string::npos;
}

// Quotes and backslashes are escaped too, so that the ends of a string in a message are
// unambiguous.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string written(const iniTable& table) {
    std::string out;
    for (const auto& [name, section] : table) {
        out += "[" + quoted(name) + "]";
        for (const auto& [key, value] : section) {
            out += " " + quoted(key) + "=" + quoted(value);
        }
        out += "; ";
    }
    return out;
}

// One file per process, rewritten for every case and removed at exit.
class scratchFile {
  public:
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    scratchFile()
        : path_((std::filesystem::temp_directory_path() /
                 ("penumbra-config-case-" + std::to_string(getpid()) + ".ini"))
                    .string()) {}
    ~scratchFile() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove(path_, ignored);
    }
    scratchFile(const scratchFile&) = delete;
    scratchFile& operator=(const scratchFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

} // namespace

std::string checkConfigCase(const std::uint8_t* data, std::size_t size) {
    static const scratchFile file;
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        // The inner block closes the stream before the file is read back; binary mode keeps
        // newline bytes as they are.
        std::ofstream out(file.path(), std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            return "cannot write " + file.path();
        }
    }
    const iniTable table = readIniFile(file.path());
    const iniTable expected = tableOfRules(text);
    std::string failure;
    // These checks look at the reader's table alone, so they hold it to the rules even where
    // tableOfRules might share its mistake.
    for (const auto& [name, section] : table) {
        bool ok = clean(name) && name.find(']') == std::string::npos;
        for (const auto& [key, value] : section) {
            ok = ok && clean(key) && clean(value);
        }
        if (!ok) {
            failure += "a name, key or value in section " + quoted(name) + " is not trimmed or holds ';'; ";
        }
    }
    if (table != expected) {
        failure += "the reader's table " + written(table) + "differs from the rules' " + written(expected);
    }
    if (!failure.empty()) {
        failure += "; file " + quoted(text);
    }
    return failure;
}

} // namespace fuzzCases
