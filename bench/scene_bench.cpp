// The sample scenes' framed first frames, at a sixteenth of the window's resolution: the cost per pixel
// of scene files from a few triangles (the built-in scene, the box) to over a thousand (the sphere).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "apps/framing.h"
#include "bodies/body.h"
#include "bodies/scene_file.h"
#include "render/render_frame.h"

namespace {

void sampleSceneFrame(benchmark::State& state, const char* file) {
    std::string error;
    const std::unique_ptr<bodyList> list = loadSceneFile(std::string(PENUMBRA_SCENES) + "/" + file, error);
    if (!list) {
        state.SkipWithError(error.c_str());
        return;
    }
    frameSettings settings = startFrameSettings();
    settings.lowResolution = true;
    const sceneView view = framingView(*list, settings.fov, settings.windowWidth, settings.windowHeight);
    if (!aimCamera(view.eye, view.target, settings, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    renderedImage image;
    for (auto _ : state) {
        image = renderImage(*list, settings);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.counters["triangles"] = list->totalTriangles;
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(image.cols) * image.rows,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(sampleSceneFrame, builtin, "builtin.obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sampleSceneFrame, cornellBox, "cornell_box.obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sampleSceneFrame, sphere, "sphere.obj")->Unit(benchmark::kMillisecond);

} // namespace
