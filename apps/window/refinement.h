#pragma once

#include <array>
#include <chrono>
#include <vector>

#include "render/frame_settings.h"
#include "render/image.h"
#include "render/render_frame.h"

struct bodyList;

// Progressive refinement for the window: a view that cannot be drawn within the budget at the chosen
// resolution is drawn coarser first, and then at finer resolutions, each a complete image, up to the
// chosen one while the view stays. Levels are named by their divisor: window pixels per image pixel along
// each side, a power of two from the chosen resolution's up to kCoarsestDivisor.

// The wall-clock time one frame's drawing aims to stay within, seconds: keys are read between frames.
constexpr double kFrameBudget = 0.1;

// The coarsest level: 16 x 12 image pixels in a 1024 x 768 window.
constexpr int kCoarsestDivisor = 64;

// The settings of the level with the given divisor, a power of two at least the chosen settings' own:
// the chosen ones unchanged at their own divisor, else the same camera with the window shrunk by a power
// of two so that the image has (window size / divisor) pixels, rounded down.
frameSettings levelSettings(const frameSettings& chosen, int divisor);

// Whether two frames' settings give the same image.
bool sameFrame(const frameSettings& a, const frameSettings& b);

class refiningRenderer {
  public:
    // budget: kFrameBudget in the window, 0 for the smallest steps (one tile at a time).
    explicit refiningRenderer(double budget = kFrameBudget, int threads = kAllThreads);

    // One frame's drawing towards the image of settings. A new view (any settings other than the last
    // step's) is drawn at once at the finest level predicted to fit the budget (the chosen one while no
    // draw has been measured); when that does not finish within the budget, what it drew is kept and a
    // coarser level is drawn whole. While the view stays, each step spends up to the budget on the next
    // finer level, as many tiles as fit (at least one). Returns whether the image shown changed.
    bool step(const bodyList& list, const frameSettings& settings);

    // The latest complete image: of the last step's settings once a step returned true for them.
    const renderedImage& shown() const { return shown_; }
    // The divisor of the image shown; 0 before the first.
    int shownDivisor() const { return shownDivisor_; }
    // The wall-clock seconds the image shown took to draw, its steps' shares added up.
    double shownSeconds() const { return shownSeconds_; }
    // Whether finer levels remain to be drawn for the last step's settings.
    bool refining() const;

  private:
    struct level {
        int divisor = 0;
        frameSettings settings;
        renderedImage image;
        std::vector<int> pending; // tiles still to draw, in order
        long long pixels = 0;     // of the whole image
        double seconds = 0;       // spent on it so far
    };
    using clock = std::chrono::steady_clock;

    void restart(const frameSettings& settings);
    // Draws pending tiles of l until the deadline (at least one), or all of them when whole.
    void draw(const bodyList& list, level& l, clock::time_point deadline, bool whole);
    void show(level& l);
    // The predicted seconds of a whole draw of l; negative when nothing has been measured.
    double predicted(const level& l) const;
    // The finest level from first (towards coarser) predicted to fit the budget, else the coarsest.
    size_t fittingLevel(size_t first) const;

    double budget_;
    int threads_;
    bool started_ = false;
    frameSettings settings_;
    std::vector<level> levels_; // finest (the chosen resolution) first
    // Measured seconds per pixel of each level, by log2 of its divisor; negative until measured. Kept
    // across views of the same footprint and shading.
    std::array<double, 7> secondsPerPixel_;
    bool wideFootprint_ = false;
    bool convergedShading_ = false;
    renderedImage shown_;
    int shownDivisor_ = 0;
    size_t shownLevel_ = 0; // index into levels_ of the image shown, when it is of settings_
    bool shownCurrent_ = false;
    double shownSeconds_ = 0;
};
