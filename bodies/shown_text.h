#pragma once

#include <cstddef>
#include <string>

// Text fit for a one-line message, for words and names read from files or the command line.

// No cut: the whole text is shown.
constexpr size_t kShowAll = static_cast<size_t>(-1);

// Printable ASCII kept, every other byte (control characters, escape sequences, UTF-8 and bytes of no
// encoding) as \xNN, so that a message stays one line and a terminal shows it as written. Of a text longer
// than limit bytes the first limit are shown, followed by "...".
std::string shownText(const std::string& text, size_t limit = kShowAll);
