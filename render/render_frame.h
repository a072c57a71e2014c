#pragma once

#include <memory>
#include <vector>

#include "render/frame_settings.h"
#include "render/image.h"

struct bodyList;
class frameRun;

// Told as an image's pixels finish: rowsDone is the number of whole rows' worth of pixels done, and
// grows by at least one between calls. Calls never overlap, whatever the number of threads.
class renderProgress {
  public:
    virtual void rowDone(int rowsDone, int rows) = 0;

  protected:
    ~renderProgress() = default;
};

// All hardware threads.
constexpr int kAllThreads = 0;

// The number of threads renderImage uses for a thread count (kAllThreads: every hardware thread).
int renderThreadCount(int threads);

// Renders the scene exactly, one view per pixel, in square tiles of kTileSide pixels (kFineTileSide with
// converged shading or bounces) handed out to `threads` workers (1: in order on the calling thread).
// Pixels share nothing but the read-only body list and camera, so the image is the same, byte for byte,
// for every thread count.
renderedImage renderImage(const bodyList& list, const frameSettings& settings,
                          renderProgress* progress = nullptr, int threads = kAllThreads);

// renderImage with the auxiliary outputs `aovs` (flags of render/aov.h) computed beside the colour, whose
// pixels are the same bytes renderImage gives.
renderedImage renderImageWithAovs(const bodyList& list, const frameSettings& settings, unsigned aovs,
                                  renderProgress* progress = nullptr, int threads = kAllThreads);

// Renders the listed tiles (of the frame's tile side) into image, a blankImage of the same settings, with
// the same workers as renderImage; the pixels of other tiles are left as they are. Every tile's pixels are
// the bytes renderImage gives them, whichever tiles are rendered together. The progress sink counts the
// listed tiles' pixels only, in whole rows of the image's width.
void renderTiles(const bodyList& list, const frameSettings& settings, const std::vector<int>& tiles,
                 renderedImage& image, renderProgress* progress = nullptr, int threads = kAllThreads);

// Hands out tiles of one image to the workers of renderTiles one at a time, as they become free; every
// worker calls it, at once.
class tileSource {
  public:
    // The next tile to render, or -1 when there are no more.
    virtual int take() = 0;

  protected:
    ~tileSource() = default;
};

// Renders the tiles the source hands out, each once, into image as renderTiles above does, with
// `threads` workers (1: on the calling thread).
void renderTiles(const bodyList& list, const frameSettings& settings, tileSource& source,
                 renderedImage& image, int threads = kAllThreads);

// What the workers of one frame share (its camera, the culling of its tiles and the prepared bodies), made
// once for the image's size: a frame rendered in parts, as the window refines one, reuses it for every
// part instead of preparing the frame again. It refers to the body list, which must outlive it.
class preparedFrame {
  public:
    // With bounces, the frame's meshes of bounced light are built here, on threads threads.
    preparedFrame(const bodyList& list, const frameSettings& settings, const renderedImage& image,
                  int threads = kAllThreads);
    ~preparedFrame();
    preparedFrame(const preparedFrame&) = delete;
    preparedFrame& operator=(const preparedFrame&) = delete;

  private:
    friend void renderTiles(const preparedFrame& frame, tileSource& source, renderedImage& image,
                            int threads);
    std::unique_ptr<frameRun> run_;
};

// renderTiles with a source, for a frame prepared before: image must have the size it was prepared for.
void renderTiles(const preparedFrame& frame, tileSource& source, renderedImage& image,
                 int threads = kAllThreads);
