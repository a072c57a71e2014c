#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "render/render_frame.h"

// Renders the frame once per iteration on the thread count, timing the frames itself (so that runs can
// compare their times per frame), and reports the thread count, the image's pixels and the time per
// pixel. Answers the seconds per frame. With aovs (flags of render/aov.h) the frames compute those
// auxiliary outputs too.
inline double timeFrames(benchmark::State& state, const bodyList& list, const frameSettings& settings,
                         int threadCount, unsigned aovs = 0) {
    renderedImage image;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        image = renderImageWithAovs(list, settings, aovs, nullptr, threadCount);
        benchmark::DoNotOptimize(image.rgba.data());
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    const double pixels = static_cast<double>(image.cols) * image.rows;
    state.counters["threads"] = threadCount;
    state.counters["pixels"] = pixels;
    state.counters["ns/pixel"] = pixels > 0 ? perFrame * 1e9 / pixels : 0;
    return perFrame;
}
