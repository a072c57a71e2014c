// The default frame (256 x 192) in each shading mode, on one thread and on all hardware threads: one
// light point per piece, converged shading, one bounce, and both. Each run after the first of its thread
// count reports its cost relative to one point per piece ("vsOnePoint").

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "apps/framing.h"
#include "bodies/builtin_scene.h"
#include "render/render_frame.h"

namespace {

struct shadingMode {
    const char* name;
    bool converged;
    int bounces;
};

constexpr shadingMode kModes[] = {{"onePoint", false, 0},
                                  {"converged", true, 0},
                                  {"onePoint_bounces1", false, 1},
                                  {"converged_bounces1", true, 1}};

// Seconds per frame of one point per piece, by thread count.
std::map<int, double>& onePointSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

void shadedFrame(benchmark::State& state, shadingMode mode, int threads) {
    const bodyList& list = sceneBodyList();
    frameSettings settings = startFrameSettings();
    settings.convergedShading = mode.converged;
    settings.bounces = mode.bounces;
    const int threadCount = renderThreadCount(threads);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const renderedImage image = renderImage(list, settings, nullptr, threadCount);
        benchmark::DoNotOptimize(image.rgba.data());
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perFrame = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["threads"] = threadCount;
    if (!mode.converged && mode.bounces == 0) {
        onePointSeconds()[threads] = perFrame;
    } else {
        const auto one = onePointSeconds().find(threads);
        if (one != onePointSeconds().end() && one->second > 0) {
            state.counters["vsOnePoint"] = perFrame / one->second;
        }
    }
}

void registerModes() {
    for (int threads : {1, kAllThreads}) {
        for (const shadingMode& m : kModes) {
            const std::string name =
                std::string("shading_256x192/") + m.name + (threads == 1 ? "/threads:1" : "/threads:all");
            benchmark::RegisterBenchmark(name.c_str(), shadedFrame, m, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1.0);
        }
    }
}

const bool registered = (registerModes(), true);

} // namespace
