/*
 * Runs a whole scene through a view one pixel wide, and separately works out what a single
 * triangle would show there. The constructor does everything in a fixed order: bodies, totals,
 * view, window edges, run, gather. The expected shape uses the view's own near plane and
 * projection but is cut by the oracles' clipping code.
 */
#include "tests/support/pixel_scene.h"

#include "bodies/shader.h"
#include "tests/oracles/near_clip.h"

namespace pipeline {

pixelSceneView::pixelSceneView(const rayCamera& cam, const std::vector<sceneTriangle>& scene, point2 pixel) {
    const auto white = std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1});
    for (const sceneTriangle& t : scene) {
        list.appendBody(std::make_unique<polygon>(t.twoSided, white, t.p[0], t.p[1], t.p[2]));
    }
    list.computeTotals();
    view = std::make_unique<viewer::view>(cam, vec3{0, 0, -1}, list, weigher, viewer::viewOptions{1});
    view->addEdge({pixel.x + 1, pixel.y + 1}, {pixel.x, pixel.y + 1});
    view->addEdge({pixel.x, pixel.y + 1}, {pixel.x, pixel.y});
    view->addEdge({pixel.x, pixel.y}, {pixel.x + 1, pixel.y});
    view->addEdge({pixel.x + 1, pixel.y}, {pixel.x + 1, pixel.y + 1});
    view->run();
    red = view->gather().r;
}

pixelSceneView::~pixelSceneView() {
    // The destructor body runs before members are destroyed, so the list and weigher still exist
    // here.
    view->clear();
}

unionArea::polygon2 pixelWindow(point2 pixel) {
    return {{pixel.x, pixel.y}, {pixel.x + 1, pixel.y}, {pixel.x + 1, pixel.y + 1}, {pixel.x, pixel.y + 1}};
}

unionArea::polygon2 visiblePart(const viewer::view& v, const sceneTriangle& t,
                                const unionArea::polygon2& window) {
    const ::plane& nearPlane = v.clip.planes[0];
    unionArea::polygon2 projected;
    // The cut is made in world space before projecting, since the perspective division is not
    // meaningful for points at or behind the eye.
    for (const vec3& q : nearClip::clipToNearPlane(t.p, nearPlane)) {
        const vec3 r = v.camera.project(q);
        projected.push_back({r.x, r.y});
    }
    return unionArea::clipToConvex(projected, window);
}

} // namespace pipeline
