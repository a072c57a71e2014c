/*
 * Renders the tiles of a frame, sharing them among threads with oneTBB. A frameRun is built first
 * and gathers the camera, the culling, the prepared bodies and, when asked for, the body facts and
 * bounced light behind one frameJob. Workers then read that job, each through its own tileWorker,
 * and write the pixels of the tiles they take from a fixed list or from a tileSource. Whole images
 * go through the list form, with every tile of a blank image listed. A thread count of 1 uses no
 * arena and runs in order on the caller.
 */
#include "render/render_frame.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "bodies/body_list.h"
#include "render/culling.h"
#include "render/tile_worker.h"
#include "shading/bounce_light.h"
#include "view/prepared.h"

// Zero and any negative count give oneTBB's default concurrency. A positive count comes back as it
// is, and arenaConcurrency limits it later.
int renderThreadCount(int threads) {
    if (threads > 0) {
        return threads;
    }
    return std::max(1, tbb::info::default_concurrency());
}

namespace {

// The concurrency of an arena for threadCount threads: no more than oneTBB allows (the CPUs the process
// may run on, unless limited further), which it would otherwise refuse with a warning on standard error.
// The tiles a thread takes do not change the image, so fewer threads give the same one.
int arenaConcurrency(int threadCount) {
    const size_t allowed = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    // 16 threads with 8 allowed give 8. The cast to size_t relies on threadCount not being
    // negative, which renderThreadCount ensures.
    return static_cast<int>(std::max<size_t>(1, std::min(static_cast<size_t>(threadCount), allowed)));
}

// Builds the meshes of bounced light level by level, the points of each step shared out among
// threadCount threads: every value depends only on its point, so any sharing gives the same meshes.
void buildBounceLight(bounceLight& light, int threadCount) {
    if (threadCount == 1) {
        light.buildAll();
        return;
    }
    // Passed to bounceLight::build to evaluate a batch of points. parallel_for blocks, so evaluate
    // returns only once the whole batch is done.
    class sharedOut final : public bounceLight::pointEvaluator {
      public:
        void evaluate(const bounceLight& bounced, int level,
                      std::vector<bounceLight::pointQuery>& queries) const override {
            // The simple partitioner halves a range until it holds at most 4 points: 10 become 5
            // and 5, then 2, 3, 2 and 3.
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, queries.size(), 4),
                [&](const tbb::blocked_range<size_t>& range) {
                    // A thread's slot stays null until its first range. The scratch made then
                    // serves its later ranges and levels too, because the evaluator outlives the
                    // loop over levels.
                    std::unique_ptr<bounceLight::scratch>& s = scratches.local();
                    if (s == nullptr) {
                        s = std::make_unique<bounceLight::scratch>();
                    }
                    for (size_t k = range.begin(); k != range.end(); ++k) {
                        bounced.evaluate(level, queries[k], *s);
                    }
                },
                tbb::simple_partitioner());
        }
        // Mutable because evaluate is const, while local() may add a slot for a new thread.
        mutable tbb::enumerable_thread_specific<std::unique_ptr<bounceLight::scratch>> scratches;
    };
    const sharedOut evaluator;
    tbb::task_arena arena(arenaConcurrency(threadCount));
    arena.execute([&] {
        // The bound is inclusive: 2 bounces build levels 0, 1 and 2. A level starts only after the
        // build call before it has returned.
        for (int level = 0; level <= light.bounces(); ++level) {
            light.build(level, evaluator);
        }
    });
}

} // namespace

// What the workers of one frame share: the job and the culling, preparation and bounced light it points
// into.
class frameRun {
  public:
    frameRun(const bodyList& list, const frameSettings& settings, const renderedImage& image, int threadCount)
        : job_(jobFor(list, settings, image)), culling_(list, job_.camera, job_.direction),
          prepared_(list, job_.camera, job_.direction) {
        job_.culling = &culling_;
        job_.prepared = &prepared_;
        // Read once, here: the image's auxiliary outputs must be chosen before the frame is
        // prepared, or the workers get no facts to total.
        if (image.aovs.wanted != 0) {
            facts_ = std::make_unique<viewer::bodyFactTable>(list);
            job_.facts = facts_.get();
            // The image origin lies on the image plane.
            job_.imageDistance = std::fabs(dot(job_.camera.target - job_.camera.eye, job_.camera.back));
        }
        // Without bounces the job's pointer stays null. With them the meshes are complete before
        // the job points to them, so workers find them finished.
        if (settings.bounces > 0) {
            bounced_ = std::make_unique<bounceLight>(list, settings.bounces,
                                                     levelsToColour(settings.bounceTolerance));
            buildBounceLight(*bounced_, threadCount);
            job_.bounced = bounced_.get();
        }
    }
    // The job points at this object's own members, so a copy's job would still point into the
    // object it was copied from.
    frameRun(const frameRun&) = delete;
    frameRun& operator=(const frameRun&) = delete;

    const frameJob& job() const { return job_; }

  private:
    // Static because it runs while the members after job_ are not yet built. The constructor's
    // body adds the pointers to them afterwards.
    static frameJob jobFor(const bodyList& list, const frameSettings& settings, const renderedImage& image) {
        frameJob job;
        job.list = &list;
        // The wide footprint is a window of 5 x 5 image pixels, whose gathered colour is weighted
        // by 1/25 = 0.04. Otherwise the window is one pixel and the weight 1.
        job.side = settings.wideFootprint ? 5 : 1;
        job.weight = static_cast<float>(1.0 / (job.side * job.side));
        job.tileSide = frameTileSide(settings);
        // Rounds up so that a partial tile at the edge counts: with a side of 16, 100 columns give
        // 115 / 16 = 7 tiles, the last 4 pixels wide.
        job.tileColumns = (image.cols + job.tileSide - 1) / job.tileSide;
        job.tileRows = (image.rows + job.tileSide - 1) / job.tileSide;
        // One level for the pixel view and one per bounce: 2 bounces give 3, and a negative count
        // is taken as 0.
        job.pixelOptions.depth = 1 + std::max(0, settings.bounces);
        if (settings.convergedShading) {
            job.pixelOptions.shading = viewer::pieceShading::converged;
            job.pixelOptions.shadingTolerance = levelsToColour(settings.shadingTolerance);
        }
        job.direction = frameDirection(settings);
        job.camera = frameCamera(settings, image.cols, image.rows);
        return job;
    }

    // Must stay declared before culling_ and prepared_: members are initialised in declaration
    // order, and both read this job's camera and direction.
    frameJob job_;
    const viewer::tileCulling culling_;
    const viewer::preparedBodies prepared_;
    std::unique_ptr<const viewer::bodyFactTable> facts_; // with auxiliary outputs only
    std::unique_ptr<bounceLight> bounced_;
};

preparedFrame::preparedFrame(const bodyList& list, const frameSettings& settings, const renderedImage& image,
                             int threads)
    : run_(std::make_unique<frameRun>(list, settings, image, renderThreadCount(threads))) {}

// Defined here because deleting through the unique_ptr needs the complete frameRun, which the
// header only declares.
preparedFrame::~preparedFrame() = default;

void renderTiles(const bodyList& list, const frameSettings& settings, const std::vector<int>& tiles,
                 renderedImage& image, renderProgress* progress, int threads) {
    // Returning before the counter is made also avoids its division by a width of zero. The
    // progress sink gets no call.
    if (image.cols == 0 || image.rows == 0 || tiles.empty()) {
        return;
    }
    const int threadCount = renderThreadCount(threads);
    const frameRun run(list, settings, image, threadCount);
    const frameJob& job = run.job();

    // Summed from the real bounds, as edge tiles can be smaller. Two 16 x 16 tiles of an image 100
    // wide make 512 pixels, which the counter reports as 6 rows once all are done.
    long long pixels = 0;
    for (int tile : tiles) {
        const tileRect r = tileBounds(image, job.tileSide, tile);
        pixels += static_cast<long long>(r.j1 - r.j0) * (r.i1 - r.i0);
    }
    progressCounter counter(progress, image.cols, pixels);
    const int count = static_cast<int>(tiles.size());

    if (threadCount == 1) {
        tileWorker worker(job);
        for (int tile : tiles) {
            worker.renderTile(tile, image, counter);
        }
        return;
    }

    // Tiles are handed out one at a time; each thread that takes one makes its own worker on first use.
    tbb::enumerable_thread_specific<std::unique_ptr<tileWorker>> workers;
    tbb::task_arena arena(arenaConcurrency(threadCount));
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, 1),
            [&](const tbb::blocked_range<int>& range) {
                std::unique_ptr<tileWorker>& worker = workers.local();
                if (worker == nullptr) {
                    worker = std::make_unique<tileWorker>(job);
                }
                for (int k = range.begin(); k != range.end(); ++k) {
                    // Different tiles have no pixel in common, so they are stored without a lock;
                    // the list must not name a tile twice. The shared counter has its own lock.
                    worker->renderTile(tiles[static_cast<size_t>(k)], image, counter);
                }
            },
            tbb::simple_partitioner());
    });
}

void renderTiles(const bodyList& list, const frameSettings& settings, tileSource& source,
                 renderedImage& image, int threads) {
    if (image.cols == 0 || image.rows == 0) {
        // There is nothing to draw, but the source is still emptied, as a render would leave it.
        while (source.take() >= 0) {
        }
        return;
    }
    // The temporary frame lives until the end of this full expression, so it outlasts the workers
    // that read it.
    renderTiles(preparedFrame(list, settings, image, threads), source, image, threads);
}

void renderTiles(const preparedFrame& frame, tileSource& source, renderedImage& image, int threads) {
    if (image.cols == 0 || image.rows == 0) {
        while (source.take() >= 0) {
        }
        return;
    }
    const frameRun& run = *frame.run_;
    // With no sink pixelsDone returns at once, so the total of 0 is never compared with anything.
    progressCounter counter(nullptr, image.cols, 0);
    const int threadCount = renderThreadCount(threads);
    // Each of threadCount tasks makes its worker and takes tiles until the source has none left.
    const auto work = [&](int) {
        tileWorker worker(run.job());
        // Every task asks until it gets a negative tile, so an exhausted source must go on
        // returning -1.
        for (int tile = source.take(); tile >= 0; tile = source.take()) {
            worker.renderTile(tile, image, counter);
        }
    };
    if (threadCount == 1) {
        work(0);
        return;
    }
    // The arena may have fewer threads than there are tasks. A task that starts after the tiles
    // have run out makes a worker, gets -1 and ends.
    tbb::task_arena arena(arenaConcurrency(threadCount));
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, threadCount, 1),
            [&](const tbb::blocked_range<int>& range) {
                for (int k = range.begin(); k != range.end(); ++k) {
                    work(k);
                }
            },
            tbb::simple_partitioner());
    });
}

renderedImage renderImage(const bodyList& list, const frameSettings& settings, renderProgress* progress,
                          int threads) {
    return renderImageWithAovs(list, settings, 0, progress, threads);
}

renderedImage renderImageWithAovs(const bodyList& list, const frameSettings& settings, unsigned aovs,
                                  renderProgress* progress, int threads) {
    renderedImage image = blankImage(settings);
    // Must come before renderTiles, where frameRun looks at the wanted outputs.
    if (aovs != 0) {
        image.aovs.allocate(aovs, image.colors.size());
    }
    // Uses the same frameTileSide as jobFor, so that indices 0 to count - 1 mean the same tiles to
    // the workers.
    std::vector<int> tiles(static_cast<size_t>(tileCount(image, frameTileSide(settings))));
    for (size_t t = 0; t < tiles.size(); ++t) {
        tiles[t] = static_cast<int>(t);
    }
    renderTiles(list, settings, tiles, image, progress, threads);
    return image;
}
