#include "apps/window/refinement.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

namespace {

int log2Of(int spacing) {
    int k = 0;
    while ((1 << k) < spacing) {
        ++k;
    }
    return k;
}

// Hands out work items (tiles) from the list's position `done` on, in order, while the deadline has not
// passed, the first always, so that every step makes progress; items that skip says are drawn already
// are passed over.
class deadlineTiles final : public tileSource {
  public:
    deadlineTiles(const std::vector<int>& items, size_t done, size_t end,
                  std::chrono::steady_clock::time_point deadline, bool whole, std::function<bool(int)> skip)
        : items_(items), next_(done), end_(end), deadline_(deadline), whole_(whole), skip_(std::move(skip)) {}

    int take() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        while (next_ < end_ && skip_ && skip_(items_[next_])) {
            ++next_;
        }
        if (next_ == end_) {
            return -1;
        }
        if (!whole_ && handedOut_ > 0 && std::chrono::steady_clock::now() >= deadline_) {
            return -1;
        }
        ++handedOut_;
        return items_[next_++];
    }

    // The position after the last item handed out or passed over.
    size_t next() const { return next_; }
    size_t handedOut() const { return handedOut_; }

  private:
    const std::vector<int>& items_;
    size_t next_;
    const size_t end_;
    const std::chrono::steady_clock::time_point deadline_;
    const bool whole_;
    const std::function<bool(int)> skip_;
    std::mutex mutex_;
    size_t handedOut_ = 0;
};

// The side of the whole image's tiles: one tile's time is what a step can run past its budget, and
// tiles of 8 x 8 pixels cost no more per pixel than larger ones.
constexpr int kRefineTileSide = 8;

// A finer grid is drawn only while the rest of the whole image is predicted to cost this many times its
// pixels.
constexpr double kGridShare = 4;

long long tilePixels(const renderedImage& image, int side, int tile) {
    const tileRect r = tileBounds(image, side, tile);
    return static_cast<long long>(r.j1 - r.j0) * (r.i1 - r.i0);
}

} // namespace

bool sameFrame(const frameSettings& a, const frameSettings& b) {
    const auto same = [](const fvec3& p, const fvec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    return a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight && a.fov == b.fov &&
           imageDivisor(a) == imageDivisor(b) && a.wideFootprint == b.wideFootprint &&
           a.convergedShading == b.convergedShading && a.shadingTolerance == b.shadingTolerance &&
           a.bounces == b.bounces && a.tileSide == b.tileSide && same(a.position, b.position) &&
           same(a.back, b.back) && same(a.up, b.up);
}

refiningRenderer::refiningRenderer(double budget, int threads) : budget_(budget), threads_(threads) {}

void refiningRenderer::restart(const bodyList& list, const frameSettings& settings) {
    started_ = true;
    list_ = &list;
    tileFrame_.reset();
    pixelFrame_.reset();
    settings_ = settings;
    tileSettings_ = settings;
    tileSettings_.tileSide = std::min(kRefineTileSide, frameTileSide(settings));
    pixelSettings_ = settings;
    pixelSettings_.tileSide = 1;
    image_ = blankImage(settings);
    seconds_ = 0;
    shownSpacing_ = 0;
    if (settings.wideFootprint != wideFootprint_ || settings.convergedShading != convergedShading_) {
        gridPixelSeconds_ = -1;
        tilePixelSeconds_ = -1;
        wideFootprint_ = settings.wideFootprint;
        convergedShading_ = settings.convergedShading;
    }

    const int side = frameTileSide(tileSettings_);
    tiles_.resize(static_cast<size_t>(tileCount(image_, side)));
    for (size_t t = 0; t < tiles_.size(); ++t) {
        tiles_[t] = static_cast<int>(t);
    }
    tilesDone_ = 0;
    tileDrawn_.assign(tiles_.size(), false);

    // The grids, widest first: each spacing's pixels that no wider grid has.
    widest_ = kCoarsestSpacing;
    while (widest_ > 1 && widest_ >= std::max(image_.cols, image_.rows)) {
        widest_ /= 2;
    }
    grid_.clear();
    gridEnd_.assign(static_cast<size_t>(log2Of(widest_)) + 1, 0);
    for (int spacing = widest_; spacing >= 2; spacing /= 2) {
        for (int i = 0; i < image_.rows; i += spacing) {
            for (int j = 0; j < image_.cols; j += spacing) {
                if (spacing == widest_ || i % (2 * spacing) != 0 || j % (2 * spacing) != 0) {
                    grid_.push_back(i * image_.cols + j);
                }
            }
        }
        gridEnd_[static_cast<size_t>(log2Of(spacing))] = grid_.size();
    }
    gridEnd_[0] = grid_.size();
    gridDone_ = 0;
}

void refiningRenderer::drawGrid(const bodyList& list, int spacing, clock::time_point deadline, bool whole) {
    const int side = frameTileSide(tileSettings_);
    const int columns = (image_.cols + side - 1) / side;
    const int cols = image_.cols;
    deadlineTiles source(grid_, gridDone_, gridEnd_[static_cast<size_t>(log2Of(spacing))], deadline, whole,
                         [this, side, columns, cols](int pixel) {
                             const int tile = (pixel / cols) / side * columns + (pixel % cols) / side;
                             return static_cast<bool>(tileDrawn_[static_cast<size_t>(tile)]);
                         });
    const clock::time_point start = clock::now();
    if (!pixelFrame_) {
        pixelFrame_ = std::make_unique<preparedFrame>(list, pixelSettings_, image_);
    }
    renderTiles(*pixelFrame_, source, image_, threads_);
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    seconds_ += seconds;
    gridDone_ = source.next();
    if (source.handedOut() > 0) {
        gridPixelSeconds_ = seconds / static_cast<double>(source.handedOut());
    }
}

void refiningRenderer::drawTiles(const bodyList& list, clock::time_point deadline, bool whole) {
    deadlineTiles source(tiles_, tilesDone_, tiles_.size(), deadline, whole, nullptr);
    const clock::time_point start = clock::now();
    if (!tileFrame_) {
        tileFrame_ = std::make_unique<preparedFrame>(list, tileSettings_, image_);
    }
    renderTiles(*tileFrame_, source, image_, threads_);
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    seconds_ += seconds;
    const int side = frameTileSide(tileSettings_);
    long long pixels = 0;
    for (size_t k = tilesDone_; k < source.next(); ++k) {
        tileDrawn_[static_cast<size_t>(tiles_[k])] = true;
        pixels += tilePixels(image_, side, tiles_[k]);
    }
    tilesDone_ = source.next();
    if (pixels > 0) {
        tilePixelSeconds_ = seconds / static_cast<double>(pixels);
    }
}

void refiningRenderer::draw(const bodyList& list, int spacing, clock::time_point deadline, bool whole) {
    // An image without pixels has nothing to draw (nor a camera to prepare).
    if (image_.cols == 0 || image_.rows == 0) {
        return;
    }
    if (spacing == 1) {
        drawTiles(list, deadline, whole);
    } else {
        drawGrid(list, spacing, deadline, whole);
    }
}

bool refiningRenderer::complete(int spacing) const {
    if (tilesDone_ == tiles_.size()) {
        return true;
    }
    return spacing > 1 && gridDone_ >= gridEnd_[static_cast<size_t>(log2Of(spacing))];
}

void refiningRenderer::show(int spacing) {
    if (spacing == 1 || tilesDone_ == tiles_.size()) {
        shown_ = image_;
        spacing = 1;
    } else {
        // Each pixel takes the grid pixel at the lower left corner of its block.
        shown_.cols = image_.cols;
        shown_.rows = image_.rows;
        shown_.rgba.resize(image_.rgba.size());
        shown_.colors.resize(image_.colors.size());
        for (int i = 0; i < image_.rows; ++i) {
            for (int j = 0; j < image_.cols; ++j) {
                const size_t to = static_cast<size_t>(i) * image_.cols + j;
                const size_t from = static_cast<size_t>(i - i % spacing) * image_.cols + (j - j % spacing);
                std::copy_n(&image_.rgba[4 * from], 4, &shown_.rgba[4 * to]);
                shown_.colors[to] = image_.colors[from];
            }
        }
    }
    shownSpacing_ = spacing;
    shownSeconds_ = seconds_;
}

double refiningRenderer::predicted(int spacing) const {
    double perPixel = spacing == 1 ? tilePixelSeconds_ : gridPixelSeconds_;
    if (perPixel < 0) {
        perPixel = spacing == 1 ? gridPixelSeconds_ : tilePixelSeconds_;
    }
    if (perPixel < 0) {
        return -1;
    }
    if (spacing == 1) {
        const int side = frameTileSide(tileSettings_);
        long long pixels = 0;
        for (size_t k = tilesDone_; k < tiles_.size(); ++k) {
            pixels += tilePixels(image_, side, tiles_[k]);
        }
        return perPixel * static_cast<double>(pixels);
    }
    const size_t end = gridEnd_[static_cast<size_t>(log2Of(spacing))];
    return perPixel * static_cast<double>(end - std::min(end, gridDone_));
}

int refiningRenderer::fittingSpacing(int spacing) const {
    for (int s = spacing; s <= widest_; s *= 2) {
        const double seconds = predicted(s);
        if (seconds >= 0 && seconds <= budget_) {
            return s;
        }
    }
    return widest_;
}

bool refiningRenderer::step(const bodyList& list, const frameSettings& settings) {
    const clock::time_point deadline =
        clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(budget_));
    if (!started_ || list_ != &list || !sameFrame(settings, settings_)) {
        restart(list, settings);
        // A new view: the finest spacing predicted to fit, the whole image when nothing is measured yet.
        const int first = predicted(1) < 0 ? 1 : fittingSpacing(1);
        draw(list, first, deadline, false);
        if (complete(first)) {
            show(first);
            return true;
        }
        // It did not fit: a wider complete preview now, from what the pixels drawn took.
        const int wider = first < widest_ ? fittingSpacing(2 * first) : first;
        draw(list, wider, deadline, true);
        show(wider);
        return true;
    }
    if (!refining()) {
        return false;
    }
    // The next finer grid, unless its pixels cost more than a quarter of what the rest of the whole image
    // does: a pixel drawn alone repeats its tile's set-up, which for a large mesh far away costs more
    // than the pixel (an 82k-triangle sphere's 256 x 192 image: 15 times a pixel drawn in a tile).
    int next = shownSpacing_ / 2;
    if (next > 1 && kGridShare * predicted(next) > predicted(1)) {
        next = 1;
    }
    draw(list, next, deadline, false);
    if (complete(next)) {
        show(next);
        return true;
    }
    return false;
}
