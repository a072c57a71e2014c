#include "render/render_frame.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "render/culling.h"
#include "shading/piece_integrator.h"
#include "view/ray_camera.h"
#include "view/view.h"
#include "visibility/triangle_pool.h"

namespace {

// The side of the blocks of a tile that run on the tile's bodies culled again for their own windows: a
// tile of a fine mesh holds hundreds of triangles that most of its pixels need not test.
constexpr int kBlockSide = 4;

// 1.0 packs to 255 and 0.5 to 127.
constexpr double kPackScale = 255.9;

// Room for this many visible pieces per triangle of the scene in a light view that bounces, made once per
// worker so that the pieces of a frame's larger hemispheres do not grow the list pixel by pixel.
constexpr int kBouncePiecesPerTriangle = 32;

// What a view gathers when nothing is in it.
constexpr fcolor kNothingSeen = {0, 0, 0, 1};

// What every pixel of one frame reads; nothing here changes while the workers run.
struct frameJob {
    const bodyList* list = nullptr;
    rayCamera camera;
    vec3 direction;
    int side = 1;     // the pixel window's side in image pixels
    float weight = 1; // 1 / side^2
    int tileSide = kTileSide;
    int tileColumns = 0;
    int tileRows = 0;
    const viewer::tileCulling* culling = nullptr;     // the bodies each tile's pixels run on
    const viewer::preparedBodies* prepared = nullptr; // what all pixel views compute alike
    viewer::viewOptions pixelOptions;                 // depth and shading of the pixel views
};

// Pixels done so far, reported to the progress sink in whole rows; one lock keeps the calls in order.
// The last pixel reports every row, a partial last row included.
class progressCounter {
  public:
    progressCounter(renderProgress* sink, int cols, long long pixels)
        : sink_(sink), cols_(cols), pixels_(pixels), rows_(static_cast<int>((pixels + cols - 1) / cols)) {}
    void pixelsDone(int count) {
        if (sink_ == nullptr) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        done_ += count;
        const int rowsDone = done_ == pixels_ ? rows_ : static_cast<int>(done_ / cols_);
        if (rowsDone > reported_) {
            reported_ = rowsDone;
            sink_->rowDone(rowsDone, rows_);
        }
    }

  private:
    renderProgress* sink_;
    long long cols_;
    long long pixels_;
    int rows_;
    std::mutex mutex_;
    long long done_ = 0;
    int reported_ = 0;
};

// One worker's scratch state, made once per frame and reused for every tile it renders: a pixel view,
// the light views its shading reuses (one per level of depth below it), the converged shading's
// integrator, and the pool their triangles come from.
class tileWorker {
  public:
    explicit tileWorker(const frameJob& job)
        : job_(job), pixelView_(job.camera, job.direction, *job.list, weigher_, job.pixelOptions) {
        pixelView_.takeTrianglesFrom(&pool_);
        viewer::view* above = &pixelView_;
        for (int level = job.pixelOptions.depth - 1; level >= 0; --level) {
            lightViews_.push_back(std::make_unique<viewer::view>(job.camera, job.direction, *job.list,
                                                                 weigher_, viewer::viewOptions{level}));
            lightViews_.back()->takeTrianglesFrom(&pool_);
            if (level > 0) {
                // A light view that bounces keeps the visible pieces of ordinary bodies too, cut by
                // whatever lies in front of them over the whole hemisphere.
                lightViews_.back()->visible.triangles.reserveExact(kBouncePiecesPerTriangle *
                                                                   job.list->totalTriangles);
            }
            above->reusedLightView = lightViews_.back().get();
            above = lightViews_.back().get();
        }
        if (job.pixelOptions.shading == viewer::pieceShading::converged) {
            integrator_ = std::make_unique<pieceIntegrator>();
            pixelView_.integrator = integrator_.get();
        }
        tileLights_.reserve(static_cast<size_t>(job.list->drawCount));
        tileOthers_.reserve(static_cast<size_t>(job.list->drawCount));
    }
    tileWorker(const tileWorker&) = delete;
    tileWorker& operator=(const tileWorker&) = delete;

    // Renders the pixels of one tile, row by row, into the image, counting each finished row of the tile.
    void renderTile(int tile, renderedImage& image, progressCounter& counter) {
        const auto [j0, i0, j1, i1] = tileBounds(image, job_.tileSide, tile);
        // The pixels of the tile run on the bodies that can reach some window of the tile; with none, each
        // pixel is what a view with nothing in it gathers.
        job_.culling->select(j0, i0, j1 - 1 + job_.side, i1 - 1 + job_.side, tileLights_, tileOthers_);
        // Then blocks of the tile keep the tile's bodies that can reach one of their windows; the pixels
        // still go row by row, so that progress counts rows.
        for (int bi = i0; bi < i1; bi += kBlockSide) {
            const int bi1 = std::min(i1, bi + kBlockSide);
            int blocks = 0;
            for (int bj = j0; bj < j1; bj += kBlockSide, ++blocks) {
                if (static_cast<int>(blockLights_.size()) <= blocks) {
                    blockLights_.emplace_back();
                    blockOthers_.emplace_back();
                    blockLights_.back().reserve(static_cast<size_t>(job_.list->drawCount));
                    blockOthers_.back().reserve(static_cast<size_t>(job_.list->drawCount));
                }
                job_.culling->refine(bj, bi, std::min(j1, bj + kBlockSide) - 1 + job_.side,
                                     bi1 - 1 + job_.side, tileLights_, tileOthers_,
                                     blockLights_[static_cast<size_t>(blocks)],
                                     blockOthers_[static_cast<size_t>(blocks)]);
            }
            for (int i = bi; i < bi1; ++i) {
                for (int j = j0; j < j1; ++j) {
                    const size_t block = static_cast<size_t>((j - j0) / kBlockSide);
                    const std::vector<int>& lights = blockLights_[block];
                    const std::vector<int>& others = blockOthers_[block];
                    if (lights.empty() && others.empty()) {
                        storePixel(j, i, kNothingSeen, image);
                    } else {
                        renderPixel(j, i, lights, others, image);
                    }
                }
                counter.pixelsDone(j1 - j0);
            }
        }
    }

  private:
    void renderPixel(int j, int i, const std::vector<int>& lights, const std::vector<int>& others,
                     renderedImage& image) {
        viewer::view& pixel = pixelView_;
        pixel.reset(job_.camera, job_.direction, *job_.list, weigher_, job_.pixelOptions);
        const double x0 = j;
        const double y0 = i;
        const double x1 = j + job_.side;
        const double y1 = i + job_.side;
        pixel.addEdge({x1, y1}, {x0, y1});
        pixel.addEdge({x0, y1}, {x0, y0});
        pixel.addEdge({x0, y0}, {x1, y0});
        pixel.addEdge({x1, y0}, {x1, y1});
        pixel.runPrepared(*job_.prepared, lights.data(), static_cast<int>(lights.size()), others.data(),
                          static_cast<int>(others.size()));
        const fcolor c = pixel.gather();
        pixel.clear();
        storePixel(j, i, c, image);
    }

    // Weighs a gathered colour by the footprint and stores it with its packed bytes.
    void storePixel(int j, int i, fcolor c, renderedImage& image) const {
        const float w = job_.weight;
        c = {c.r * w, c.g * w, c.b * w, c.a * w};
        const size_t index = static_cast<size_t>(i) * image.cols + j;
        image.colors[index] = c;
        std::uint8_t* bytes = &image.rgba[4 * index];
        bytes[0] = packChannel(c.r);
        bytes[1] = packChannel(c.g);
        bytes[2] = packChannel(c.b);
        bytes[3] = 255;
    }

    const frameJob& job_;
    // Declared before the views: their triangles go back to the pool when the views are destroyed.
    tri2d::trianglePool pool_;
    const area_hullWeigher weigher_;
    viewer::view pixelView_;
    std::vector<std::unique_ptr<viewer::view>> lightViews_; // depth below the pixel view's, in order
    std::unique_ptr<pieceIntegrator> integrator_;
    std::vector<int> tileLights_; // the current tile's bodies, by list index
    std::vector<int> tileOthers_;
    // The current row of blocks' bodies, by block; kept, with their capacity, from tile to tile.
    std::vector<std::vector<int>> blockLights_;
    std::vector<std::vector<int>> blockOthers_;
};

} // namespace

int imageDivisor(const frameSettings& settings) {
    int divisor = 4;
    if (settings.lowResolution) {
        divisor = 16;
    }
    if (settings.fullResolution) {
        divisor = 1;
    }
    return divisor;
}

std::uint8_t packChannel(float value) {
    if (!(value >= 0)) {
        return 0; // below 0, or not a number
    }
    if (value > 1) {
        return 255;
    }
    return static_cast<std::uint8_t>(value * kPackScale);
}

double levelsToColour(double levels) {
    return levels / kPackScale;
}

rayCamera frameCamera(const frameSettings& settings, int cols, int rows) {
    // The navigation world is z-up, the scene y-up: (x, y, z) maps to (x, z, -y).
    const fvec3& p = settings.position;
    const fvec3& b = settings.back;
    const fvec3& u = settings.up;
    const vec3 eye = {p.x, p.z, -p.y};
    // In double precision: the back axis is a unit vector, and far from the origin a single-precision
    // difference would turn the view by up to an ulp of the eye's coordinates.
    const vec3 target = {static_cast<double>(p.x) - b.x, static_cast<double>(p.z) - b.z,
                         -(static_cast<double>(p.y) - b.y)};
    const vec3 up = {u.x, u.z, -u.y};
    rayCamera camera;
    camera.lookAt(eye, target, up);
    camera.setImage(cols, rows, settings.fov);
    return camera;
}

bool frameCameraIsFinite(const frameSettings& settings) {
    const int divisor = imageDivisor(settings);
    const int cols = std::max(1, static_cast<int>(settings.windowWidth) / divisor);
    const int rows = std::max(1, static_cast<int>(settings.windowHeight) / divisor);
    return frameCamera(settings, cols, rows).finite();
}

bool imageIsFinite(const renderedImage& image) {
    for (const fcolor& c : image.colors) {
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a)) {
            return false;
        }
    }
    return true;
}

int renderThreadCount(int threads) {
    if (threads > 0) {
        return threads;
    }
    return std::max(1, tbb::info::default_concurrency());
}

vec3 frameDirection(const frameSettings& settings) {
    // The navigation world is z-up, the scene y-up: (x, y, z) maps to (x, z, -y).
    const fvec3& b = settings.back;
    return {-b.x, -b.z, b.y};
}

renderedImage blankImage(const frameSettings& settings) {
    const int divisor = imageDivisor(settings);
    renderedImage image;
    image.cols = std::max(0, static_cast<int>(settings.windowWidth) / divisor);
    image.rows = std::max(0, static_cast<int>(settings.windowHeight) / divisor);
    image.rgba.assign(static_cast<size_t>(image.cols) * image.rows * 4, 0);
    image.colors.assign(static_cast<size_t>(image.cols) * image.rows, fcolor{});
    return image;
}

int frameTileSide(const frameSettings& settings) {
    return settings.convergedShading || settings.bounces > 0 ? kFineTileSide : kTileSide;
}

int tileCount(const renderedImage& image, int tileSide) {
    const int tileColumns = (image.cols + tileSide - 1) / tileSide;
    const int tileRows = (image.rows + tileSide - 1) / tileSide;
    return tileColumns * tileRows;
}

tileRect tileBounds(const renderedImage& image, int tileSide, int tile) {
    const int tileColumns = (image.cols + tileSide - 1) / tileSide;
    tileRect r;
    r.j0 = (tile % tileColumns) * tileSide;
    r.i0 = (tile / tileColumns) * tileSide;
    r.j1 = std::min(r.j0 + tileSide, image.cols);
    r.i1 = std::min(r.i0 + tileSide, image.rows);
    return r;
}

namespace {

// What the workers of one frame share: the job and the culling and preparation it points into.
class frameRun {
  public:
    frameRun(const bodyList& list, const frameSettings& settings, const renderedImage& image)
        : job_(jobFor(list, settings, image)), culling_(list, job_.camera, job_.direction),
          prepared_(list, job_.camera, job_.direction) {
        job_.culling = &culling_;
        job_.prepared = &prepared_;
    }
    frameRun(const frameRun&) = delete;
    frameRun& operator=(const frameRun&) = delete;

    const frameJob& job() const { return job_; }

  private:
    static frameJob jobFor(const bodyList& list, const frameSettings& settings, const renderedImage& image) {
        frameJob job;
        job.list = &list;
        job.side = settings.wideFootprint ? 5 : 1;
        job.weight = static_cast<float>(1.0 / (job.side * job.side));
        job.tileSide = frameTileSide(settings);
        job.tileColumns = (image.cols + job.tileSide - 1) / job.tileSide;
        job.tileRows = (image.rows + job.tileSide - 1) / job.tileSide;
        job.pixelOptions.depth = 1 + std::max(0, settings.bounces);
        if (settings.convergedShading) {
            job.pixelOptions.shading = viewer::pieceShading::converged;
            job.pixelOptions.shadingTolerance = levelsToColour(settings.shadingTolerance);
        }
        job.direction = frameDirection(settings);
        job.camera = frameCamera(settings, image.cols, image.rows);
        return job;
    }

    frameJob job_;
    const viewer::tileCulling culling_;
    const viewer::preparedBodies prepared_;
};

} // namespace

void renderTiles(const bodyList& list, const frameSettings& settings, const std::vector<int>& tiles,
                 renderedImage& image, renderProgress* progress, int threads) {
    if (image.cols == 0 || image.rows == 0 || tiles.empty()) {
        return;
    }
    const frameRun run(list, settings, image);
    const frameJob& job = run.job();

    long long pixels = 0;
    for (int tile : tiles) {
        const tileRect r = tileBounds(image, job.tileSide, tile);
        pixels += static_cast<long long>(r.j1 - r.j0) * (r.i1 - r.i0);
    }
    progressCounter counter(progress, image.cols, pixels);
    const int count = static_cast<int>(tiles.size());

    const int threadCount = renderThreadCount(threads);
    if (threadCount == 1) {
        tileWorker worker(job);
        for (int tile : tiles) {
            worker.renderTile(tile, image, counter);
        }
        return;
    }

    // Tiles are handed out one at a time; each thread that takes one makes its own worker on first use.
    tbb::enumerable_thread_specific<std::unique_ptr<tileWorker>> workers;
    tbb::task_arena arena(threadCount);
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, 1),
            [&](const tbb::blocked_range<int>& range) {
                std::unique_ptr<tileWorker>& worker = workers.local();
                if (worker == nullptr) {
                    worker = std::make_unique<tileWorker>(job);
                }
                for (int k = range.begin(); k != range.end(); ++k) {
                    worker->renderTile(tiles[static_cast<size_t>(k)], image, counter);
                }
            },
            tbb::simple_partitioner());
    });
}

void renderTiles(const bodyList& list, const frameSettings& settings, tileSource& source,
                 renderedImage& image, int threads) {
    if (image.cols == 0 || image.rows == 0) {
        while (source.take() >= 0) {
        }
        return;
    }
    const frameRun run(list, settings, image);
    progressCounter counter(nullptr, image.cols, 0);
    const int threadCount = renderThreadCount(threads);
    // Each of threadCount tasks makes its worker and takes tiles until the source has none left.
    const auto work = [&](int) {
        tileWorker worker(run.job());
        for (int tile = source.take(); tile >= 0; tile = source.take()) {
            worker.renderTile(tile, image, counter);
        }
    };
    if (threadCount == 1) {
        work(0);
        return;
    }
    tbb::task_arena arena(threadCount);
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
    renderedImage image = blankImage(settings);
    std::vector<int> tiles(static_cast<size_t>(tileCount(image, frameTileSide(settings))));
    for (size_t t = 0; t < tiles.size(); ++t) {
        tiles[t] = static_cast<int>(t);
    }
    renderTiles(list, settings, tiles, image, progress, threads);
    return image;
}
