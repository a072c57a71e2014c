#include "physics/config.h"

#include <fstream>

iniTable config;

namespace {

// The classic locale's white space; bytes at or above 0x80 never are.
bool isWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string trim(const std::string& s) {
    size_t first = 0;
    while (first < s.size() && isWhite(s[first])) {
        ++first;
    }
    size_t last = s.size();
    while (last > first && isWhite(s[last - 1])) {
        --last;
    }
    return s.substr(first, last - first);
}

iniTable readIniFile(const std::string& fileName) {
    iniTable table;
    std::ifstream in(fileName);
    std::string sectionName = "default";
    // The current section's map is taken only when the first entry-like line after a header is met, so a
    // header followed by nothing creates no section.
    iniSection* section = nullptr;
    std::string raw;
    while (std::getline(in, raw)) {
        const size_t comment = raw.find(';');
        if (comment != std::string::npos) {
            raw.erase(comment);
        }
        const std::string line = trim(raw);
        if (line.empty()) {
            continue;
        }
        if (line[0] == '[') {
            section = nullptr;
            const size_t close = line.find(']');
            if (close != std::string::npos) {
                sectionName = trim(line.substr(1, close - 1));
            }
            continue;
        }
        if (section == nullptr) {
            section = &table[sectionName];
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        (*section)[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return table;
}

void loadConfig(const std::string& fileName) {
    config = readIniFile(fileName);
}
