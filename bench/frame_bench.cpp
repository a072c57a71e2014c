// Whole frames on one thread and on all hardware threads: the default window frame (256 x 192), the
// full-resolution frame (1024 x 768, 'h') and the 5 x 5 footprint frame (256 x 192, 'f'). Each reports
// the time per image pixel and, for all threads, the speed-up over the one-thread run of the same frame
// (when that ran first in the same program).

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "apps/framing.h"
#include "bench/timed_frames.h"
#include "bodies/builtin_scene.h"
#include "render/render_frame.h"

namespace {

enum class frameKind { firstFrame, fullResolution, wideFootprint };

frameSettings settingsFor(frameKind kind) {
    frameSettings s = startFrameSettings();
    s.fullResolution = kind == frameKind::fullResolution;
    s.wideFootprint = kind == frameKind::wideFootprint;
    return s;
}

// Seconds per frame of the one-thread runs, by frame kind.
std::map<frameKind, double>& oneThreadSeconds() {
    static std::map<frameKind, double> seconds;
    return seconds;
}

// Renders the frame on the thread count; the run times its frames itself, so that the all-threads run
// can divide the one-thread run's time by its own.
void timedFrame(benchmark::State& state, frameKind kind, int threads) {
    const bodyList& list = sceneBodyList();
    const frameSettings settings = settingsFor(kind);
    const int threadCount = renderThreadCount(threads);
    const double perFrame = timeFrames(state, list, settings, threadCount);
    if (threads == 1) {
        oneThreadSeconds()[kind] = perFrame;
    } else {
        const auto one = oneThreadSeconds().find(kind);
        if (one != oneThreadSeconds().end() && perFrame > 0) {
            state.counters["speedup"] = one->second / perFrame;
        }
    }
}

void registerFrames() {
    const struct {
        const char* name;
        frameKind kind;
    } frames[] = {{"firstFrame_256x192", frameKind::firstFrame},
                  {"fullResolution_1024x768", frameKind::fullResolution},
                  {"footprint5_256x192", frameKind::wideFootprint}};
    for (const auto& f : frames) {
        for (int threads : {1, kAllThreads}) {
            const std::string name = std::string(f.name) + (threads == 1 ? "/threads:1" : "/threads:all");
            benchmark::RegisterBenchmark(name.c_str(), timedFrame, f.kind, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(1.0);
        }
    }
}

const bool registered = (registerFrames(), true);

} // namespace
