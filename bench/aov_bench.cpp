// What the auxiliary outputs cost: the default window frame (256 x 192) and the converged one, colour
// alone and with every output (coverage, body, depth, normal, albedo), on one thread and on all.

#include <benchmark/benchmark.h>

#include <string>

#include "apps/framing.h"
#include "bench/timed_frames.h"
#include "bodies/builtin_scene.h"
#include "render/aov.h"
#include "render/render_frame.h"

namespace {

void aovFrame(benchmark::State& state, bool converged, unsigned aovs, int threads) {
    frameSettings settings = startFrameSettings();
    settings.convergedShading = converged;
    timeFrames(state, sceneBodyList(), settings, renderThreadCount(threads), aovs);
}

void registerFrames() {
    for (bool converged : {false, true}) {
        for (unsigned aovs : {0u, kAllAovs}) {
            for (int threads : {1, kAllThreads}) {
                const std::string name =
                    std::string(converged ? "aovConverged_256x192" : "aovFirstFrame_256x192") +
                    (aovs == 0 ? "/colour" : "/allOutputs") + (threads == 1 ? "/threads:1" : "/threads:all");
                benchmark::RegisterBenchmark(name.c_str(), aovFrame, converged, aovs, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(1.0);
            }
        }
    }
}

const bool registered = (registerFrames(), true);

} // namespace
