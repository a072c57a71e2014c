#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/render_command.h"

// The headless renderer's command for the given options after "penumbra-render -o image.ppm"; a parse
// error fails the calling test.
inline renderCommand commandFor(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"penumbra-render", "-o", "image.ppm"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    renderCommand command;
    std::string error;
    EXPECT_TRUE(parseRenderCommand(static_cast<int>(argv.size()), argv.data(), command, error)) << error;
    return command;
}
