#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_folder.h"

// Running a program as a separate process in a temporary folder, and reading back what it wrote.

// What a finished run left: its exit status and what it wrote to standard output and standard error
// (empty for a stream that was not captured in a file).
struct runResult {
    int status = -1; // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// A temporary folder with a working folder for the program and one for its logs.
struct runFolders {
    runFolders() {
        std::filesystem::create_directory(work());
        std::filesystem::create_directory(logs());
    }
    std::filesystem::path work() const { return root.path() / "work"; }
    std::filesystem::path logs() const { return root.path() / "logs"; }
    // Empties the working folder.
    void clear() const {
        std::filesystem::remove_all(work());
        std::filesystem::create_directory(work());
    }
    tempFolder root;
};

// The whole file as text; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The whole file as bytes; none when it cannot be read.
inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    const std::string text = readText(path);
    return {text.begin(), text.end()};
}

// The names of everything in the folder, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The exit status in a status from waitpid, or -1 when the process did not exit normally.
inline int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the started process pid (negative when it could not be started) and reads back its standard
// output and standard error from the files it wrote them to; an empty path reads nothing. A process that
// cannot be waited for fails the calling test, which names the program.
inline runResult finishRun(pid_t pid, const std::string& program, const std::filesystem::path& outPath,
                           const std::filesystem::path& errPath) {
    runResult result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "cannot run " << program;
        return result;
    }
    result.status = exitStatus(status);
    result.out = outPath.empty() ? "" : readText(outPath);
    result.err = errPath.empty() ? "" : readText(errPath);
    return result;
}

// Runs a program looked up on the PATH with its arguments (argv[0] is the program), its standard streams
// left as they are, and returns its exit status (-1 when it did not exit normally or could not start).
inline int runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args[0], args.data());
        _exit(127);
    }
    return finishRun(pid, argv[0], "", "").status;
}
