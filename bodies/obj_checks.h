#pragma once

// The scan that runs before the OBJ library reads a scene file: it checks every statement the library
// would misread or only warn about, and reports the first fault as "FILE:LINE: problem".

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bodies/geometry.h"

class materialSource;

namespace objFile {

// One material as the scan sees it.
struct materialFacts {
    bool hasDiffuse = false; // a Kd line was given
};

using materialTable = std::map<std::string, materialFacts>;

// Puts a one-line message "FILE:LINE: ..." or "FILE: ..." into error; returns false, so that a check
// can return what it reports.
class problem {
  public:
    explicit problem(std::string file) : file_(std::move(file)) {}
    bool at(int line, const std::string& message, std::string& error) const {
        error = file_ + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    bool whole(const std::string& message, std::string& error) const {
        error = file_ + ": " + message;
        return false;
    }

  private:
    std::string file_;
};

// Checks every statement of the OBJ text and reads the material files it names (into materialTexts, by
// the name the OBJ gives), so that the library is handed nothing it would misread. The vertices' positions
// go into positions, in file order. Lines the library must be handed in another form go into libraryLines,
// by line number: an mtllib line whose file name has spaces or blanks around it, naming that one file with
// its spaces escaped.
bool scanObj(const std::string& text, const problem& report, materialSource& materials,
             std::map<std::string, std::string>& materialTexts, materialTable& table, long& triangles,
             std::vector<vec3>& positions, std::map<int, std::string>& libraryLines, std::string& error);

} // namespace objFile
