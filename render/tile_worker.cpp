#include "render/tile_worker.h"

#include <algorithm>

#include "bodies/body_list.h"
#include "render/culling.h"
#include "render/render_frame.h"
#include "view/prepared.h"

namespace {

// The side of the blocks of a tile that run on the tile's bodies culled again for their own windows: a
// tile of a fine mesh holds hundreds of triangles that most of its pixels need not test.
constexpr int kBlockSide = 4;

// Room for this many visible pieces per triangle of the scene in a light view that bounces, made once per
// worker so that the pieces of a frame's larger hemispheres do not grow the list pixel by pixel.
constexpr int kBouncePiecesPerTriangle = 32;

// What a view gathers when nothing is in it.
constexpr fcolor kNothingSeen = {0, 0, 0, 1};

} // namespace

void progressCounter::pixelsDone(int count) {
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

tileWorker::tileWorker(const frameJob& job)
    : job_(job), pixelView_(job.camera, job.direction, *job.list, weigher_, job.pixelOptions) {
    pixelView_.takeTrianglesFrom(&pool_);
    viewer::view* above = &pixelView_;
    // With meshes of bounced light the pixels' pieces need only a light view that hides.
    pixelView_.bounced = job.bounced;
    const int deepest = job.bounced != nullptr ? 0 : job.pixelOptions.depth - 1;
    for (int level = deepest; level >= 0; --level) {
        lightViews_.push_back(std::make_unique<viewer::view>(job.camera, job.direction, *job.list, weigher_,
                                                             viewer::viewOptions{level}));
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

void tileWorker::renderTile(int tile, renderedImage& image, progressCounter& counter) {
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
            job_.culling->refine(bj, bi, std::min(j1, bj + kBlockSide) - 1 + job_.side, bi1 - 1 + job_.side,
                                 tileLights_, tileOthers_, blockLights_[static_cast<size_t>(blocks)],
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

void tileWorker::renderPixel(int j, int i, const std::vector<int>& lights, const std::vector<int>& others,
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

void tileWorker::storePixel(int j, int i, fcolor c, renderedImage& image) const {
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
