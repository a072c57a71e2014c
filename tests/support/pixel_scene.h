#pragma once

#include <memory>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "tests/oracles/union_area.h"
#include "view/ray_camera.h"
#include "view/view.h"

namespace pipeline {

// A triangle of a whole-pipeline scene: the world corners of one flat white polygon.
struct sceneTriangle {
    vec3 p[3];
    bool twoSided = false;
};

// A pixel view over a scene of flat white polygons, run and gathered with the area weigher: its window
// is the pixel [x, x + 1] x [y, y + 1], so the gathered red is the visible area. Cleared on destruction.
class pixelSceneView {
  public:
    pixelSceneView(const rayCamera& cam, const std::vector<sceneTriangle>& scene, point2 pixel);
    ~pixelSceneView();
    pixelSceneView(const pixelSceneView&) = delete;
    pixelSceneView& operator=(const pixelSceneView&) = delete;

    bodyList list;
    area_hullWeigher weigher;
    std::unique_ptr<viewer::view> view;
    double red = 0;
};

// The pixel [x, x + 1] x [y, y + 1] as a counter-clockwise polygon.
unionArea::polygon2 pixelWindow(point2 pixel);

// The projection of the part of t in front of the view's near plane, cut to the window: what t would
// show if nothing hid it.
unionArea::polygon2 visiblePart(const viewer::view& v, const sceneTriangle& t,
                                const unionArea::polygon2& window);

} // namespace pipeline
