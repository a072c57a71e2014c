// What the headless renderer adds to a frame: packing with an exposure or the sRGB curve, the survey of
// 4096 pixels behind its warnings, and the diffuse-pixel mask of automatic exposure (five rays a pixel).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "apps/framing.h"
#include "apps/headless/scene_warnings.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/scene_file.h"
#include "render/pixel_survey.h"
#include "render/render_frame.h"
#include "render/tone.h"

namespace {

void packTone(benchmark::State& state, toneSettings tone) {
    frameSettings settings = startFrameSettings();
    settings.fullResolution = true; // 1024 x 768 pixels
    renderedImage image = blankImage(settings);
    // Red climbs from 0 to 999 / 700, about 1.43, and starts again every 1000 pixels, so the
    // packing meets values on both sides of 1.
    for (size_t k = 0; k < image.colors.size(); ++k) {
        const float v = static_cast<float>(k % 1000) / 700;
        image.colors[k] = {v, 0.5f * v, 0.25f * v, 1};
    }
    for (auto _ : state) {
        packImage(image, tone);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    // The count is for one iteration; the invariant-rate flag multiplies it by the iterations
    // before dividing by the time.
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(image.colors.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(packTone, linear, toneSettings{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(packTone, exposure, toneSettings{1.5, false})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(packTone, srgb, toneSettings{0, true})->Unit(benchmark::kMillisecond);

// The scene of a file (empty: the built-in scene) in its first frame: the built-in start, or the framing.
struct benchScene {
    // Null stands for the built-in scene, which list() then answers. A loaded scene is owned here,
    // so a reference from list() must not outlive this struct.
    std::unique_ptr<bodyList> loaded;
    frameSettings settings = startFrameSettings();
    const bodyList& list() const { return loaded ? *loaded : sceneBodyList(); }
};

// Expects a fresh scene: an empty path returns at once and leaves loaded and settings as they
// were. On false, error is what the caller reports, and scene must not be used.
bool sceneFor(const std::string& path, benchScene& scene, std::string& error) {
    if (path.empty()) {
        return true;
    }
    scene.loaded = loadSceneFile(path, error);
    if (!scene.loaded) {
        return false;
    }
    // A reference, not a copy: aimCamera has to change the settings that the benchmark later
    // passes on.
    frameSettings& s = scene.settings;
    const sceneView view = framingView(*scene.loaded, s.fov, s.windowWidth, s.windowHeight);
    return aimCamera(view.eye, view.target, s, error);
}

// Triangles quadruple with each level: 1,280 at level 3 become 20,480 at level 5, hence the name
// sphere20k below.
const std::string kSphere5 = std::string(PENUMBRA_SPHERE_SCENES) + "/sphere_level5.obj";

void viewWarningsOfFirstFrame(benchmark::State& state, const std::string& path) {
    benchScene scene;
    std::string error;
    if (!sceneFor(path, scene, error)) {
        // SkipWithError does not leave the function. Without the return, a scene that failed to
        // load would have a null list and the built-in scene would be timed under its name.
        state.SkipWithError(error.c_str());
        return;
    }
    // The image is blank, not rendered, and is made before the loop, so neither loading the scene
    // nor drawing a frame counts in the time.
    const renderedImage image = blankImage(scene.settings);
    for (auto _ : state) {
        benchmark::DoNotOptimize(viewWarnings(scene.list(), scene.settings, image, true));
    }
}
BENCHMARK_CAPTURE(viewWarningsOfFirstFrame, builtin, std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(viewWarningsOfFirstFrame, sphere20k, kSphere5)->Unit(benchmark::kMillisecond);

// Differs from the benchmark above in what it needs of the image: just its columns and rows, which
// give the mask the size of the first frame.
void diffuseMaskOfFirstFrame(benchmark::State& state, const std::string& path) {
    benchScene scene;
    std::string error;
    if (!sceneFor(path, scene, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const renderedImage image = blankImage(scene.settings);
    for (auto _ : state) {
        benchmark::DoNotOptimize(diffusePixelMask(scene.list(), scene.settings, image.cols, image.rows));
    }
}
BENCHMARK_CAPTURE(diffuseMaskOfFirstFrame, builtin, std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(diffuseMaskOfFirstFrame, sphere20k, kSphere5)->Unit(benchmark::kMillisecond);

} // namespace
