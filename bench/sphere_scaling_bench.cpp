// The cost of a frame as the triangle count grows: the built-in scene and the sphere scenes of levels 3
// to 6 (1,280 to 81,920 sphere triangles over the built-in floor, lit by the built-in lights), each in the
// default window frame (256 x 192) seen from the built-in scene's start camera, on one thread and on all
// hardware threads. Each run reports the triangles, the time per image pixel and vsBuiltin, its time per
// frame over the built-in frame's at the same thread count (when that ran first in the same program).
//
// PENUMBRA_SCALING_LOW=1 renders the low-resolution frame (64 x 48) instead, for quick checks.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "apps/framing.h"
#include "bench/timed_frames.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "render/render_frame.h"

namespace {

bool lowResolution() {
    const char* value = std::getenv("PENUMBRA_SCALING_LOW");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// The built-in scene's first frame: its start camera, not a framing of the scene.
frameSettings scalingSettings() {
    frameSettings s = startFrameSettings();
    s.lowResolution = lowResolution();
    return s;
}

// Seconds per frame of the built-in scene, by thread count as asked (1 or kAllThreads).
std::map<int, double>& builtinSeconds() {
    static std::map<int, double> seconds;
    return seconds;
}

// Renders the scene file (empty: the built-in scene) on the thread count, timing the frames itself so
// that the sphere runs can divide their time by the built-in run's.
void scalingFrame(benchmark::State& state, const std::string& file, int threads) {
    std::unique_ptr<bodyList> loaded;
    if (!file.empty()) {
        std::string error;
        loaded = loadSceneFile(std::string(PENUMBRA_SPHERE_SCENES) + "/" + file, error);
        if (!loaded) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const bodyList& list = loaded ? *loaded : sceneBodyList();
    const frameSettings settings = scalingSettings();
    const int threadCount = renderThreadCount(threads);
    const double perFrame = timeFrames(state, list, settings, threadCount);
    state.counters["triangles"] = list.totalTriangles;
    if (file.empty()) {
        builtinSeconds()[threads] = perFrame;
    } else {
        const auto builtin = builtinSeconds().find(threads);
        if (builtin != builtinSeconds().end() && builtin->second > 0) {
            state.counters["vsBuiltin"] = perFrame / builtin->second;
        }
    }
}

void registerScaling() {
    const struct {
        const char* name;
        const char* file; // in the build tree's sphere scene folder; empty for the built-in scene
    } scenes[] = {{"builtin", ""},
                  {"sphere1k", "sphere_level3.obj"},
                  {"sphere5k", "sphere_level4.obj"},
                  {"sphere20k", "sphere_level5.obj"},
                  {"sphere80k", "sphere_level6.obj"}};
    for (const auto& scene : scenes) {
        const bool builtin = *scene.file == '\0';
        for (int threads : {1, kAllThreads}) {
            const std::string name =
                std::string("sphereScaling/") + scene.name + (threads == 1 ? "/threads:1" : "/threads:all");
            benchmark::internal::Benchmark* b =
                benchmark::RegisterBenchmark(name.c_str(), scalingFrame, std::string(scene.file), threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            // The built-in frame takes milliseconds and repeats for the default minimum time; a sphere
            // frame can take minutes, so one is enough.
            if (!builtin) {
                b->Iterations(1);
            }
        }
    }
}

const bool registered = (registerScaling(), true);

} // namespace
