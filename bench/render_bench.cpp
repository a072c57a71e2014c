// The renderer's costs at small scales: one pixel and one light query (frame_bench.cpp times whole frames).

#include <benchmark/benchmark.h>

#include <memory>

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

// The slowest of 5,000 random pixels with one bounce (depth 2) of nine triangles, two of them lights: the
// light view from the one piece it sees, which orders all seven ordinary triangles over the whole
// hemisphere, ends with about 500 pieces after about 11,000 hand-overs of its splits, and each piece asks a
// light query of its own. Most of those pieces are slivers of the clipping split (two thirds weigh below
// 1e-9), which hands over every counter-clockwise fan triangle however thin.
void bouncePixelOfNineTriangles(benchmark::State& state) {
    const vec3 lights[2][3] = {{{1.2175579211176011, -0.1680549435205243, -0.45764736211373402},
                                {-1.7065366533139756, -0.064791078702371552, -0.11094479253944134},
                                {1.7610115965632911, 0.6535822659326147, 1.3142168434956853}},
                               {{0.45101328054872747, 0.71150198183370605, 1.7833026750104271},
                                {-0.24779286341637419, -0.90244023183492894, -1.6694401450111662},
                                {1.5018056301194944, 1.7645772495930783, -1.2800678940464576}}};
    struct face {
        bool twoSided;
        vec3 p[3];
    };
    const face faces[] = {
        {false,
         {{0.058064558738028182, 0.5929962997973246, -1.6780072864648869},
          {0.85617225466579372, -1.9832038158254994, -0.9941917414329613},
          {1.0309950873064011, -1.700006096025223, 0.036443259014272922}}},
        {true,
         {{1.2182618954446385, 0.32317294470874591, -0.094144367672461149},
          {-1.1965057038825986, -0.41785897538192396, -1.3865307350221441},
          {1.6744271209727124, -1.7954426246081194, -1.7391872533766881}}},
        {true,
         {{-1.1225107991566925, -1.03455995907571, 1.3220822326641195},
          {1.6328890117753008, 0.24907704278174947, -1.4036054538362681},
          {-1.8013577748776697, -0.16916409392569531, -0.62125062927578845}}},
        {false,
         {{-1.3543088215153818, 1.6272305992715959, 0.091264487171463404},
          {-0.33266142184530412, -0.84382646985382004, 1.2875456306346043},
          {1.8541127300378668, -1.3660953577522272, 0.6810487448713487}}},
        {false,
         {{-1.5325034472524224, -1.2994900634131106, 0.17960388991253762},
          {0.29486718522302091, -1.9231479950177011, -1.9045862750443292},
          {0.50723646148974533, 0.31895065442034509, -1.4963175972511769}}},
        {false,
         {{1.4586667854021544, -0.07705291799939129, -1.9739151258754255},
          {0.1106801373919204, 1.0432983070916007, -0.33151593225260489},
          {-0.16682736781193563, -0.85760220428005329, -0.56893078924640728}}},
        {true,
         {{0.79417262638038189, -0.8097260383326943, 1.9335227000339619},
          {0.33776738654644678, 0.80065836228534293, -1.255117546357378},
          {-0.60497895999919704, 0.68664286495031535, 1.3726553040127176}}},
    };
    bodyList list;
    for (const auto& l : lights) {
        list.appendLight(std::make_unique<polygon>(
            false, std::make_shared<flatColorShader>(fcolor{5, 5, 5, 1}), l[0], l[1], l[2]));
    }
    for (const face& f : faces) {
        list.appendBody(
            std::make_unique<polygon>(f.twoSided,
                                      std::make_shared<lambertianShader>(
                                          std::make_shared<flatColorShader>(fcolor{0.8f, 0.8f, 0.8f, 1})),
                                      f.p[0], f.p[1], f.p[2]));
    }
    list.computeTotals();
    firstFrameCamera frame;
    frame.camera.lookAt({3.4419168853696092, -4.377261165807754, -1.7917983418614347},
                        {0.028866456025592901, -0.96714987311297473, -0.54953019156511829}, {0, 1, 0});
    frame.camera.setImage(16, 12, 51.03);
    frame.direction = -frame.camera.back;
    const int depth = static_cast<int>(state.range(0));
    const area_hullWeigher weigher;
    fcolor c;
    for (auto _ : state) {
        viewer::view pixel(frame.camera, frame.direction, list, weigher, {depth});
        pixel.addEdge({14, 6}, {13, 6});
        pixel.addEdge({13, 6}, {13, 5});
        pixel.addEdge({13, 5}, {14, 5});
        pixel.addEdge({14, 5}, {14, 6});
        pixel.run();
        c = pixel.gather();
        pixel.clear();
        benchmark::DoNotOptimize(c);
    }
    state.counters["red"] = c.r;
}
BENCHMARK(bouncePixelOfNineTriangles)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
} // namespace
