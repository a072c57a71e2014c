#pragma once

// Exit statuses of the two programs: a bad command line, an output file that could not be written, and a
// scene file that could not be loaded.
constexpr int kExitUsage = 2;
constexpr int kExitWriteFailed = 1;
constexpr int kExitBadScene = 1;
