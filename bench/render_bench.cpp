// The renderer's costs at small scales: one pixel and one light query (frame_bench.cpp times whole frames).

#include <benchmark/benchmark.h>

#include "apps/framing.h"
#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/hull_weigher.h"
#include "bodies/shader.h"
#include "render/render_frame.h"
#include "shading/light_query.h"
#include "view/ray_camera.h"
#include "view/view.h"

namespace {

// A floor pixel of the default 256 x 192 image that the first pyramid's shadow edge crosses: its
// neighbours to the left and right gather about 0.16 and 0.44 of red, it about 0.30.
constexpr int kEdgeColumn = 143;
constexpr int kEdgeRow = 0;

constexpr double kFloorHeight = -1.0000001;

// The camera of the first frame, set up as the renderer sets it up for the default image.
struct firstFrameCamera {
    rayCamera camera;
    vec3 direction;
    int cols = 0;
    int rows = 0;

    firstFrameCamera() {
        const frameSettings s = startFrameSettings();
        const int divisor = imageDivisor(s);
        cols = static_cast<int>(s.windowWidth) / divisor;
        rows = static_cast<int>(s.windowHeight) / divisor;
        camera = frameCamera(s, cols, rows);
        direction = frameDirection(s);
    }
};

fcolor renderPixel(const firstFrameCamera& f, const bodyList& list, int j, int i) {
    const area_hullWeigher weigher;
    viewer::view pixel(f.camera, f.direction, list, weigher, {1});
    const double x0 = j;
    const double y0 = i;
    const double x1 = j + 1;
    const double y1 = i + 1;
    pixel.addEdge({x1, y1}, {x0, y1});
    pixel.addEdge({x0, y1}, {x0, y0});
    pixel.addEdge({x0, y0}, {x1, y0});
    pixel.addEdge({x1, y0}, {x1, y1});
    pixel.run();
    const fcolor c = pixel.gather();
    pixel.clear();
    return c;
}

void shadowEdgePixel(benchmark::State& state) {
    const bodyList& list = sceneBodyList();
    const firstFrameCamera frame;
    fcolor c;
    for (auto _ : state) {
        c = renderPixel(frame, list, kEdgeColumn, kEdgeRow);
        benchmark::DoNotOptimize(c);
    }
    state.counters["red"] = c.r;
}
BENCHMARK(shadowEdgePixel)->Unit(benchmark::kMicrosecond);

// The light reaching the floor where the edge pixel's centre sees it, inside the penumbra.
void floorLightQuery(benchmark::State& state) {
    const bodyList& list = sceneBodyList();
    const firstFrameCamera frame;
    const vec3 eye = frame.camera.eye;
    const vec3 through = frame.camera.imagePoint({kEdgeColumn + 0.5, kEdgeRow + 0.5}) - eye;
    const double t = (kFloorHeight - eye.y) / through.y;
    const vec3 point = eye + t * through;
    const vec3 normal = {0, 1, 0};
    fcolor c;
    for (auto _ : state) {
        c = incomingLight(list, point, normal, 0);
        benchmark::DoNotOptimize(c);
    }
    state.counters["red"] = c.r;
}
BENCHMARK(floorLightQuery)->Unit(benchmark::kMicrosecond);

} // namespace
