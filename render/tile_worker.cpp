#include "render/tile_worker.h"

#include <algorithm>
#include <cmath>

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
    if (job.facts != nullptr) {
        totals_.table = job.facts;
        totals_.imageDistance = job.imageDistance;
        totals_.camera = &job.camera;
        pixelView_.totals = &totals_;
        allBodies_.reserve(static_cast<size_t>(job.list->drawCount));
    }
}

void tileWorker::renderTile(int tile, renderedImage& image, progressCounter& counter) {
    using viewer::windowCover;
    const auto [j0, i0, j1, i1] = tileBounds(image, job_.tileSide, tile);
    // The pixels of the tile run on the bodies that can reach some window of the tile. When all its windows
    // see one triangle whole, or nothing, they need no pixel views, and the tile no blocks.
    const double tileX1 = j1 - 1 + job_.side;
    const double tileY1 = i1 - 1 + job_.side;
    job_.culling->select(j0, i0, tileX1, tileY1, tileLights_, tileOthers_);
    const windowCover tileCover = coverOf(j0, i0, tileX1, tileY1, tileLights_, tileOthers_);
    const bool tileKnown = tileCover.what != windowCover::kind::unknown;
    // Otherwise blocks of the tile keep the tile's bodies that can reach one of their windows, and blocks
    // whose windows all see one triangle whole, or nothing, need no pixel views either. The pixels still go
    // row by row, so that progress counts rows.
    for (int bi = i0; bi < i1; bi += kBlockSide) {
        const int bi1 = std::min(i1, bi + kBlockSide);
        int blocks = 0;
        for (int bj = j0; bj < j1; bj += kBlockSide, ++blocks) {
            if (static_cast<int>(blockLights_.size()) <= blocks) {
                blockLights_.emplace_back();
                blockOthers_.emplace_back();
                blockLights_.back().reserve(static_cast<size_t>(job_.list->drawCount));
                blockOthers_.back().reserve(static_cast<size_t>(job_.list->drawCount));
                blockCovers_.emplace_back();
            }
            const size_t b = static_cast<size_t>(blocks);
            if (tileKnown) {
                blockCovers_[b] = tileCover;
                continue;
            }
            const double x1 = std::min(j1, bj + kBlockSide) - 1 + job_.side;
            const double y1 = bi1 - 1 + job_.side;
            job_.culling->refine(bj, bi, x1, y1, tileLights_, tileOthers_, blockLights_[b], blockOthers_[b]);
            blockCovers_[b] = coverOf(bj, bi, x1, y1, blockLights_[b], blockOthers_[b]);
        }
        for (int i = bi; i < bi1; ++i) {
            for (int j = j0; j < j1; ++j) {
                const size_t block = static_cast<size_t>((j - j0) / kBlockSide);
                const windowCover& cover = blockCovers_[block];
                if (cover.what == windowCover::kind::nothing) {
                    storePixel(j, i, kNothingSeen, image);
                } else if (cover.what != windowCover::kind::whole || !renderWhole(j, i, cover, image)) {
                    renderPixel(j, i, tileKnown ? tileLights_ : blockLights_[block],
                                tileKnown ? tileOthers_ : blockOthers_[block], image);
                }
            }
            counter.pixelsDone(j1 - j0);
        }
    }
}

viewer::windowCover tileWorker::coverOf(double x0, double y0, double x1, double y1,
                                        const std::vector<int>& lights,
                                        const std::vector<int>& others) const {
    if (lights.empty() && others.empty()) {
        return {viewer::windowCover::kind::nothing};
    }
    return job_.culling->cover(x0, y0, x1, y1, lights, others, *job_.prepared);
}

void tileWorker::openWindow(int j, int i) {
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
}

void tileWorker::renderPixel(int j, int i, const std::vector<int>& lights, const std::vector<int>& others,
                             renderedImage& image) {
    viewer::view& pixel = pixelView_;
    openWindow(j, i);
    pixel.runPrepared(*job_.prepared, lights.data(), static_cast<int>(lights.size()), others.data(),
                      static_cast<int>(others.size()));
    if (job_.facts != nullptr) {
        totals_.clear();
    }
    const fcolor c = pixel.gather();
    pixel.clear();
    storePixel(j, i, c, image);
    if (job_.facts != nullptr) {
        if (totals_.lightBodies > 1) {
            retotalWithHiddenLights(j, i, lights, others);
        }
        storeTotals(j, i, image);
    }
}

void tileWorker::retotalWithHiddenLights(int j, int i, const std::vector<int>& lights,
                                         const std::vector<int>& others) {
    viewer::view& pixel = pixelView_;
    openWindow(j, i);
    // Lights come first in the list: both lists together are still in list order.
    allBodies_.assign(lights.begin(), lights.end());
    allBodies_.insert(allBodies_.end(), others.begin(), others.end());
    pixel.runPrepared(*job_.prepared, nullptr, 0, allBodies_.data(), static_cast<int>(allBodies_.size()));
    totals_.clear();
    pixel.gatherTotals();
    pixel.clear();
}

void tileWorker::storeTotals(int j, int i, renderedImage& image) const {
    aovPlanes& planes = image.aovs;
    const size_t index = static_cast<size_t>(i) * image.cols + j;
    const double window = static_cast<double>(job_.side) * job_.side;
    const viewer::pieceTotals& t = totals_;
    if ((planes.wanted & kAovCoverage) != 0) {
        planes.coverage[index] = static_cast<float>(t.covered / window);
    }
    if ((planes.wanted & kAovBody) != 0) {
        const viewer::pieceTotals::bodyArea* most = t.largest();
        planes.body[index] = most == nullptr ? kNoBody : most->facts->index;
        planes.bodyCoverage[index] = most == nullptr ? 0.0f : static_cast<float>(most->area / window);
    }
    if ((planes.wanted & kAovDepth) != 0) {
        planes.depth[index] = t.depthArea > 0 ? static_cast<float>(t.depthIntegral / t.depthArea) : NAN;
    }
    if ((planes.wanted & kAovNormal) != 0 && t.covered > 0) {
        float* n = &planes.normal[3 * index];
        n[0] = static_cast<float>(t.normalSum.x / t.covered);
        n[1] = static_cast<float>(t.normalSum.y / t.covered);
        n[2] = static_cast<float>(t.normalSum.z / t.covered);
    }
    if ((planes.wanted & kAovAlbedo) != 0) {
        float* a = &planes.albedo[3 * index];
        a[0] = static_cast<float>(t.albedoSum.x / window);
        a[1] = static_cast<float>(t.albedoSum.y / window);
        a[2] = static_cast<float>(t.albedoSum.z / window);
    }
}

bool tileWorker::renderWhole(int j, int i, const viewer::windowCover& cover, renderedImage& image) {
    // The window's corners as renderPixel adds its edges, and gather's test of the triangle's size.
    const double x0 = j;
    const double y0 = i;
    const double x1 = j + job_.side;
    const double y1 = i + job_.side;
    const point2 corners[4] = {{x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
    if (!(cover.doubledArea >= viewer::doubledWindowArea(corners, 4))) {
        return false;
    }
    storePixel(j, i, pixelView_.gatherWhole(*cover.owner, corners, 4), image);
    if (job_.facts != nullptr) {
        // The one piece is the window, of the covering body.
        totals_.clear();
        hull piece;
        for (const point2& c : corners) {
            piece.append(c);
        }
        weigher_.weigh(piece);
        totals_.addWhole(*cover.owner, piece);
        storeTotals(j, i, image);
    }
    return true;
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
