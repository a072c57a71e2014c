#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/headless/render_command.h"
#include "bodies/geometry.h"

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

// The settings of a one-to-one (divisor 1) frame of the given camera and window size.
inline frameSettings settingsFor(const vec3& eye, const vec3& target, float fov, int width, int height) {
    const auto coords = [](const vec3& p) {
        return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
    };
    return commandFor({"--divisor", "1", "--eye", coords(eye), "--target", coords(target), "--fov",
                       std::to_string(fov), "--size", std::to_string(width) + "x" + std::to_string(height)})
        .settings;
}
