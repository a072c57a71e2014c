#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "bodies/fcolor.h"
#include "bodies/hull_weigher.h"
#include "render/culling.h"
#include "render/image.h"
#include "shading/piece_integrator.h"
#include "view/piece_totals.h"
#include "view/ray_camera.h"
#include "view/view.h"
#include "visibility/triangle_pool.h"

class bounceLight;
struct bodyList;
class renderProgress;
namespace viewer {
class preparedBodies;
} // namespace viewer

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
    // With auxiliary outputs asked for: the bodies' facts, and the image plane's distance along the view
    // axis; null: colour only.
    const viewer::bodyFactTable* facts = nullptr;
    double imageDistance = 1;
    const bounceLight* bounced = nullptr; // the meshes of bounced light, with bounces
};

// Pixels done so far, reported to the progress sink in whole rows; one lock keeps the calls in order.
// The last pixel reports every row, a partial last row included.
class progressCounter {
  public:
    progressCounter(renderProgress* sink, int cols, long long pixels)
        : sink_(sink), cols_(cols), pixels_(pixels), rows_(static_cast<int>((pixels + cols - 1) / cols)) {}
    void pixelsDone(int count);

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
    explicit tileWorker(const frameJob& job);
    tileWorker(const tileWorker&) = delete;
    tileWorker& operator=(const tileWorker&) = delete;

    // Renders the pixels of one tile, row by row, into the image, counting each finished row of the tile.
    void renderTile(int tile, renderedImage& image, progressCounter& counter);

  private:
    void renderPixel(int j, int i, const std::vector<int>& lights, const std::vector<int>& others,
                     renderedImage& image);
    // What the windows inside [x0, x1] x [y0, y1] see of the given bodies, when known without views.
    viewer::windowCover coverOf(double x0, double y0, double x1, double y1, const std::vector<int>& lights,
                                const std::vector<int>& others) const;
    // A pixel whose window sees one triangle whole, gathered without a view; false when gather would not
    // take the triangle as the window (one smaller than it), and the pixel is left to renderPixel.
    bool renderWhole(int j, int i, const viewer::windowCover& cover, renderedImage& image);
    // Weighs a gathered colour by the footprint and stores it with its packed bytes.
    void storePixel(int j, int i, fcolor c, renderedImage& image) const;
    // Resets the pixel view to the window of pixel (j, i).
    void openWindow(int j, int i);
    // Runs the pixel's window again with the lights hidden by each other too, as no colour needs, and adds
    // its pieces to the totals: where two lights meet in a window their pieces overlap.
    void retotalWithHiddenLights(int j, int i, const std::vector<int>& lights,
                                 const std::vector<int>& others);
    // Stores the auxiliary outputs of the pixel's totals.
    void storeTotals(int j, int i, renderedImage& image) const;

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
    std::vector<viewer::windowCover> blockCovers_; // what each block's windows see, when known
    viewer::pieceTotals totals_; // the current pixel's, when the frame has auxiliary outputs
    std::vector<int> allBodies_; // a pixel's lights and ordinary bodies together, in list order
};
