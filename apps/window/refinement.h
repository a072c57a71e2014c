#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "render/frame_settings.h"
#include "render/image.h"
#include "render/render_frame.h"

struct bodyList;

// Progressive refinement for the window. A view whose image at the chosen resolution does not fit the
// frame's budget is shown first as a coarse preview: the image's pixels on a grid of some spacing (a
// power of two), each drawn as itself and shown over the spacing x spacing block it starts. While the view
// stays, the spacing halves, each pass a complete preview (while a grid's pixels cost well below the rest of
// the image; then the whole image comes next), and the last pass draws the whole image. Every
// pixel drawn is a pixel of the final image (pixels do not depend on how the work is cut), so previews
// cost only their own pixels, and the final image has the bytes renderImage gives.

// The wall-clock time one frame's drawing aims to stay within, seconds: keys are read between frames.
constexpr double kFrameBudget = 0.1;

// The widest spacing of a preview: 16 x 12 pixels of a 256 x 192 image.
constexpr int kCoarsestSpacing = 16;

// Whether two frames' settings give the same image.
bool sameFrame(const frameSettings& a, const frameSettings& b);

class refiningRenderer {
  public:
    // budget: kFrameBudget in the window, 0 for the smallest steps (one tile or pixel at a time).
    explicit refiningRenderer(double budget = kFrameBudget, int threads = kAllThreads);

    // One frame's drawing towards the image of settings. A new view (any settings, or a list, other than
    // the last step's) is drawn at once at the finest spacing predicted to fit the budget (the whole image
    // while nothing has been measured); when that does not finish within the budget, what it drew is kept and
    // a wider spacing is drawn whole. While the view stays, each step spends up to the budget on the next
    // finer spacing, as many pixels or tiles as fit (at least one). Returns whether the image shown
    // changed.
    bool step(const bodyList& list, const frameSettings& settings);

    // The latest complete image, at the chosen resolution: of the last step's settings once a step
    // returned true for them; a preview shows each grid pixel over its block.
    const renderedImage& shown() const { return shown_; }
    // The spacing of the image shown: 1 for the final image, 0 before the first.
    int shownSpacing() const { return shownSpacing_; }
    // The wall-clock seconds the steps towards the image shown took, added up.
    double shownSeconds() const { return shownSeconds_; }
    // Whether finer passes remain for the last step's settings.
    bool refining() const { return started_ && shownSpacing_ != 1; }

  private:
    using clock = std::chrono::steady_clock;

    void restart(const bodyList& list, const frameSettings& settings);
    // Draws the grid pixels of spacing and every wider one, widest first, until the deadline (at least
    // one), or all of them when whole.
    void drawGrid(const bodyList& list, int spacing, clock::time_point deadline, bool whole);
    // Draws the whole image's tiles until the deadline (at least one), or all of them when whole.
    void drawTiles(const bodyList& list, clock::time_point deadline, bool whole);
    // drawTiles for spacing 1, else drawGrid.
    void draw(const bodyList& list, int spacing, clock::time_point deadline, bool whole);
    bool complete(int spacing) const;
    void show(int spacing);
    // The predicted seconds to complete spacing; negative when nothing has been measured.
    double predicted(int spacing) const;
    // The finest spacing from spacing on (wider) predicted to fit the budget, else the widest.
    int fittingSpacing(int spacing) const;

    double budget_;
    int threads_;
    bool started_ = false;
    frameSettings settings_;
    frameSettings tileSettings_;  // settings_ with the tiles of the whole image
    frameSettings pixelSettings_; // settings_ with one-pixel tiles, for the grids
    const bodyList* list_ = nullptr;
    // The frame prepared once per view for each kind of tile, made when first drawn.
    std::unique_ptr<preparedFrame> tileFrame_;
    std::unique_ptr<preparedFrame> pixelFrame_;
    renderedImage image_; // every pixel drawn so far
    int widest_ = 1;      // the widest spacing with a grid pixel besides the first
    // The grid pixels (index i * cols + j), widest spacing first, each once; those before gridDone_ are
    // drawn. gridEnd_[k] ends the pixels of spacing 2^k and every wider one.
    std::vector<int> grid_;
    std::vector<size_t> gridEnd_;
    size_t gridDone_ = 0;
    std::vector<int> tiles_; // the whole image's tiles; those before tilesDone_ are drawn
    size_t tilesDone_ = 0;
    std::vector<bool> tileDrawn_;
    double seconds_ = 0; // spent on this view so far
    // Measured seconds per pixel drawn alone and in tiles; negative until measured. Kept across views of
    // the same footprint and shading.
    double gridPixelSeconds_ = -1;
    double tilePixelSeconds_ = -1;
    bool wideFootprint_ = false;
    bool convergedShading_ = false;
    renderedImage shown_;
    int shownSpacing_ = 0;
    double shownSeconds_ = 0;
};
