#include "apps/window/refinement.h"

#include <mutex>
#include <utility>

namespace {

int log2Of(int divisor) {
    int k = 0;
    while ((1 << k) < divisor) {
        ++k;
    }
    return k;
}

// Hands out the pending tiles of one level, in order, while the deadline has not passed; the first tile
// always, so that every step makes progress.
class deadlineTiles final : public tileSource {
  public:
    deadlineTiles(const std::vector<int>& pending, std::chrono::steady_clock::time_point deadline, bool whole)
        : pending_(pending), deadline_(deadline), whole_(whole) {}

    int take() override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (next_ == pending_.size()) {
            return -1;
        }
        if (!whole_ && next_ > 0 && std::chrono::steady_clock::now() >= deadline_) {
            return -1;
        }
        return pending_[next_++];
    }

    // The number of tiles handed out.
    size_t taken() const { return next_; }

  private:
    const std::vector<int>& pending_;
    const std::chrono::steady_clock::time_point deadline_;
    const bool whole_;
    std::mutex mutex_;
    size_t next_ = 0;
};

} // namespace

frameSettings levelSettings(const frameSettings& chosen, int divisor) {
    if (divisor == imageDivisor(chosen)) {
        return chosen;
    }
    frameSettings s = chosen;
    // The window's own divisor (1, 4 or 16) that divides this one, and the window shrunk by the rest.
    const int own = divisor % 16 == 0 ? 16 : divisor % 4 == 0 ? 4 : 1;
    const int shrink = divisor / own;
    s.fullResolution = own == 1;
    s.lowResolution = own == 16;
    s.windowWidth = static_cast<float>(static_cast<int>(chosen.windowWidth) / shrink);
    s.windowHeight = static_cast<float>(static_cast<int>(chosen.windowHeight) / shrink);
    return s;
}

bool sameFrame(const frameSettings& a, const frameSettings& b) {
    const auto same = [](const fvec3& p, const fvec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    return a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight && a.fov == b.fov &&
           imageDivisor(a) == imageDivisor(b) && a.wideFootprint == b.wideFootprint &&
           a.convergedShading == b.convergedShading && a.shadingTolerance == b.shadingTolerance &&
           a.bounces == b.bounces && same(a.position, b.position) && same(a.back, b.back) && same(a.up, b.up);
}

refiningRenderer::refiningRenderer(double budget, int threads) : budget_(budget), threads_(threads) {
    secondsPerPixel_.fill(-1);
}

bool refiningRenderer::refining() const {
    return started_ && !(shownCurrent_ && shownLevel_ == 0);
}

void refiningRenderer::restart(const frameSettings& settings) {
    started_ = true;
    settings_ = settings;
    shownCurrent_ = false;
    if (settings.wideFootprint != wideFootprint_ || settings.convergedShading != convergedShading_) {
        secondsPerPixel_.fill(-1);
        wideFootprint_ = settings.wideFootprint;
        convergedShading_ = settings.convergedShading;
    }
    // The levels from the chosen one to the coarsest whose image still has pixels.
    levels_.clear();
    for (int divisor = imageDivisor(settings); divisor <= kCoarsestDivisor; divisor *= 2) {
        level l;
        l.divisor = divisor;
        l.settings = levelSettings(settings, divisor);
        l.image = blankImage(l.settings);
        if (!levels_.empty() && (l.image.cols == 0 || l.image.rows == 0)) {
            break;
        }
        const int tiles = tileCount(l.image, frameTileSide(l.settings));
        l.pending.resize(static_cast<size_t>(tiles));
        for (int t = 0; t < tiles; ++t) {
            l.pending[static_cast<size_t>(t)] = t;
        }
        l.pixels = static_cast<long long>(l.image.cols) * l.image.rows;
        levels_.push_back(std::move(l));
    }
}

void refiningRenderer::draw(const bodyList& list, level& l, clock::time_point deadline, bool whole) {
    if (l.pending.empty()) {
        return;
    }
    deadlineTiles source(l.pending, deadline, whole);
    const clock::time_point start = clock::now();
    renderTiles(list, l.settings, source, l.image, threads_);
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    l.seconds += seconds;

    long long pixels = 0;
    const int side = frameTileSide(l.settings);
    for (size_t k = 0; k < source.taken(); ++k) {
        const tileRect r = tileBounds(l.image, side, l.pending[k]);
        pixels += static_cast<long long>(r.j1 - r.j0) * (r.i1 - r.i0);
    }
    l.pending.erase(l.pending.begin(), l.pending.begin() + static_cast<std::ptrdiff_t>(source.taken()));
    if (pixels > 0) {
        secondsPerPixel_[static_cast<size_t>(log2Of(l.divisor))] = seconds / static_cast<double>(pixels);
    }
}

void refiningRenderer::show(level& l) {
    shown_ = l.image;
    shownDivisor_ = l.divisor;
    shownLevel_ = static_cast<size_t>(&l - levels_.data());
    shownCurrent_ = true;
    shownSeconds_ = l.seconds;
}

double refiningRenderer::predicted(const level& l) const {
    // The level's own measure, else the nearest level's: a coarser level's pixels cost more each, so a
    // finer level predicted from it is predicted slow rather than fast.
    const int own = log2Of(l.divisor);
    for (int reach = 0; reach < static_cast<int>(secondsPerPixel_.size()); ++reach) {
        for (const int k : {own - reach, own + reach}) {
            if (k >= 0 && k < static_cast<int>(secondsPerPixel_.size()) &&
                secondsPerPixel_[static_cast<size_t>(k)] >= 0) {
                return secondsPerPixel_[static_cast<size_t>(k)] * static_cast<double>(l.pixels);
            }
        }
    }
    return -1;
}

size_t refiningRenderer::fittingLevel(size_t first) const {
    for (size_t k = first; k < levels_.size(); ++k) {
        const double seconds = predicted(levels_[k]);
        if (seconds >= 0 && seconds <= budget_) {
            return k;
        }
    }
    return levels_.size() - 1;
}

bool refiningRenderer::step(const bodyList& list, const frameSettings& settings) {
    const clock::time_point deadline =
        clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(budget_));
    if (!started_ || !sameFrame(settings, settings_)) {
        restart(settings);
        // A new view: the finest level predicted to fit, the chosen one when nothing is measured yet.
        const size_t first = predicted(levels_[0]) < 0 ? 0 : fittingLevel(0);
        level& l = levels_[first];
        draw(list, l, deadline, false);
        if (l.pending.empty()) {
            show(l);
            return true;
        }
        // It did not fit: a coarser complete image now, from what the tiles drawn took.
        level& coarse = levels_[first + 1 < levels_.size() ? fittingLevel(first + 1) : first];
        draw(list, coarse, deadline, true);
        show(coarse);
        return true;
    }
    if (!refining()) {
        return false;
    }
    // The next finer level, as far as the budget goes.
    level& l = levels_[shownLevel_ - 1];
    draw(list, l, deadline, false);
    if (l.pending.empty()) {
        show(l);
        return true;
    }
    return false;
}
