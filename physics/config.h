#pragma once

#include <map>
#include <string>

// Key -> value of one section, and section name -> section. Both ordered byte-wise, so case-sensitive.
using iniSection = std::map<std::string, std::string>;
using iniTable = std::map<std::string, iniSection>;

// The configuration read at start-up. Nothing looks up a key in it.
extern iniTable config;

// Replaces config by what readIniFile returns for fileName. Any failure leaves an empty table, silently.
void loadConfig(const std::string& fileName);

// Parses an INI file of "[section]" headers and "key = value" entries; ";" starts a comment. Entries
// before the first header go to "default". A missing or unreadable file gives an empty table.
iniTable readIniFile(const std::string& fileName);

// s without leading and trailing white space (space, \t, \n, \v, \f, \r).
std::string trim(const std::string& s);
