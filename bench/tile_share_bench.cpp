// How evenly the processes of an MPI run share an image's tiles. Each share is rendered on one thread
// in turn and timed; "imbalance" is the slowest share's time over the mean, less one: the part of the
// run the other processes wait, and the most a dynamic hand-out of tiles could win back. The interleave
// of rankTiles (tile t to process t % K) is measured against a scattered deal (in the order k * step mod
// tiles, step coprime to the tiles near tiles / golden ratio, so that no process gets whole columns) and
// against contiguous blocks, one per process. Times are the thread's CPU time, so that other work on
// the machine does not count.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numeric>
#include <vector>

#include "apps/framing.h"
#include "apps/headless/tile_share.h"
#include "bodies/builtin_scene.h"
#include "render/render_frame.h"

namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The scattered deal's step over the number of tiles.
constexpr double kInverseGoldenRatio = 0.6180339887498949;

enum class shareKind { interleave, scattered, blocks };

std::vector<int> shareOf(shareKind kind, int tiles, int rank, int ranks) {
    if (kind == shareKind::interleave) {
        return rankTiles(tiles, rank, ranks);
    }
    std::vector<int> block;
    if (kind == shareKind::scattered) {
        long long step = std::max(1, static_cast<int>(std::ceil(tiles * kInverseGoldenRatio)));
        while (std::gcd(step, static_cast<long long>(tiles)) != 1) {
            ++step;
        }
        for (long long k = rank; k < tiles; k += ranks) {
            block.push_back(static_cast<int>(k * step % tiles));
        }
        std::sort(block.begin(), block.end());
        return block;
    }
    for (int t = tiles * rank / ranks; t < tiles * (rank + 1) / ranks; ++t) {
        block.push_back(t);
    }
    return block;
}

void shareImbalance(benchmark::State& state, bool fullResolution, shareKind kind) {
    const int ranks = static_cast<int>(state.range(0));
    frameSettings settings = startFrameSettings();
    settings.fullResolution = fullResolution;
    const bodyList& list = sceneBodyList();
    double total = 0;
    for (auto _ : state) {
        renderedImage image = blankImage(settings);
        const int tiles = tileCount(image, frameTileSide(settings));
        std::vector<double> seconds;
        for (int rank = 0; rank < ranks; ++rank) {
            const double start = threadSeconds();
            renderTiles(list, settings, shareOf(kind, tiles, rank, ranks), image, nullptr, 1);
            seconds.push_back(threadSeconds() - start);
        }
        benchmark::DoNotOptimize(image.rgba.data());
        double sum = 0;
        for (double s : seconds) {
            sum += s;
        }
        const double mean = sum / ranks;
        total += *std::max_element(seconds.begin(), seconds.end()) / mean - 1;
        state.counters["tiles"] = tiles;
    }
    state.counters["ranks"] = ranks;
    state.counters["imbalance"] = total / static_cast<double>(state.iterations());
}

void BM_shareFirstFrameScattered(benchmark::State& state) {
    shareImbalance(state, false, shareKind::scattered);
}
void BM_shareFirstFrameInterleave(benchmark::State& state) {
    shareImbalance(state, false, shareKind::interleave);
}
void BM_shareFirstFrameBlocks(benchmark::State& state) {
    shareImbalance(state, false, shareKind::blocks);
}
void BM_shareFullResolutionScattered(benchmark::State& state) {
    shareImbalance(state, true, shareKind::scattered);
}
void BM_shareFullResolutionInterleave(benchmark::State& state) {
    shareImbalance(state, true, shareKind::interleave);
}

} // namespace

// Ranks 3 and 6 do not divide the 16 or 64 tile columns; 2, 4, 8 and 16 do.
BENCHMARK(BM_shareFirstFrameScattered)
    ->DenseRange(2, 4)
    ->Arg(6)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_shareFirstFrameInterleave)
    ->DenseRange(2, 4)
    ->Arg(6)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_shareFirstFrameBlocks)
    ->DenseRange(2, 4)
    ->Arg(6)
    ->Arg(8)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_shareFullResolutionScattered)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_shareFullResolutionInterleave)->Arg(4)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);
