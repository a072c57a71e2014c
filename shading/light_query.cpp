#include "shading/light_query.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/body_index.h"
#include "bodies/body_list.h"
#include "bodies/hull_weigher.h"
#include "bodies/image_geometry.h"
#include "shading/near_occluder.h"
#include "view/ray_camera.h"
#include "view/view.h"

namespace {

// The light view's up vector: the y axis tilted towards +z, so its axes stay defined for normals along y.
constexpr vec3 kLightViewUp = {0, 1, 1e-8};
// Where a body reaches into the slab that a light view's near plane clips away (it touches the shaded
// surface), the view projects in double precision and clips ordinary bodies this much closer (lights stay
// clipped at the near distance, so that their pieces keep moderate coordinates), so that what hides the
// light stays in view...
constexpr double kCloseNearScale = 1e-6;
// ...but no closer than this fraction of the shaded point's largest coordinate, so that depths keep
// about 30 bits: 2^-22.
constexpr double kCloseNearToCoordinate = 2.384185791015625e-7;

} // namespace

bool locateSurface(const body& b, const viewer::view& v, const hull& piece, surfaceHit& hit) {
    return locateSurfaceAt(b, v, piece.vertexAverage(), hit);
}

bool locateSurfaceAt(const body& b, const viewer::view& v, const point2& m, surfaceHit& hit) {
    const ray r = v.rayThrough(m);
    if (!b.intersect(r, hit)) {
        return false;
    }
    const double f = dot(hit.point - v.eye, hit.normal);
    if (!(f > 0)) {
        return true; // the eye is on the side the normal points to (a NaN counts so too)
    }
    if (!b.twoSided) {
        return false; // the back of a one-sided body
    }
    hit.normal = -hit.normal;
    return true;
}

namespace {

// The camera and options of the light view from a surface point.
void lightViewSetup(const bodyList& list, const vec3& point, const vec3& normal, int depth, rayCamera& camera,
                    viewer::viewOptions& options) {
    camera.lookAt(point, point + normal, kLightViewUp);
    options = viewer::viewOptions{depth};
    options.backFacesHide = true;
    // Only views that just hide: a bouncing view also shades and orders what it sees, and the close near
    // plane's far-reaching projections leave those depth orders to rounding.
    if (depth == 0 && occluderInNearSlab(list, point, normal, list.nearDistance)) {
        const double magnitude = std::max({std::fabs(point.x), std::fabs(point.y), std::fabs(point.z)});
        const double closest = kCloseNearToCoordinate * magnitude / list.nearDistance;
        options.nearScale = std::min(1.0, std::max(kCloseNearScale, closest));
        camera.doubleProjection = true;
    }
}

} // namespace

fcolor incomingLight(const bodyList& list, const vec3& point, const vec3& normal, int depth) {
    if (depth == 0) {
        viewer::shadowQuery query;
        fcolor colour;
        const ::body* const* all = list.bodies.items.get();
        if (query.incoming(list, point, normal, all + list.lightCount, list.drawCount - list.lightCount,
                           colour)) {
            return colour;
        }
    }
    const lambertian_hullWeigher weigher;
    rayCamera camera;
    viewer::viewOptions options;
    lightViewSetup(list, point, normal, depth, camera, options);
    viewer::view lightView(camera, normal, list, weigher, options);
    lightView.run();
    const fcolor colour = lightView.gather();
    lightView.clear();
    return colour;
}

fcolor incomingLight(viewer::view& lightView, const bodyList& list, const vec3& point, const vec3& normal,
                     int depth) {
    // A view that only hides needs only the bodies that may cut a light, and the lean query answers it
    // where it can.
    if (depth == 0) {
        const ::body* const* all = list.bodies.items.get();
        // A search pays only over many bodies: the query looks at each of a few faster.
        const bool searched =
            list.drawCount - list.lightCount > bodyIndex::kSearchedItems && list.index != nullptr &&
            list.index->lightViewBodies(list, point, normal, lightView.neededBodies, lightView.bodySearch);
        const ::body* const* others = searched ? lightView.neededBodies.items.get() : all + list.lightCount;
        const int otherCount = searched ? lightView.neededBodies.count : list.drawCount - list.lightCount;
        fcolor colour;
        if (lightView.shadows.incoming(list, point, normal, others, otherCount, colour)) {
            return colour;
        }
    }
    const lambertian_hullWeigher weigher;
    rayCamera camera;
    viewer::viewOptions options;
    lightViewSetup(list, point, normal, depth, camera, options);
    lightView.reset(camera, normal, list, weigher, options);
    // A view that only hides needs only the bodies that may cut a light.
    if (depth == 0 && list.index != nullptr &&
        list.index->lightViewBodies(list, point, normal, lightView.neededBodies, lightView.bodySearch)) {
        const ::body* const* all = list.bodies.items.get();
        lightView.run(all, list.lightCount, lightView.neededBodies.items.get(), lightView.neededBodies.count);
    } else {
        lightView.run();
    }
    const fcolor colour = lightView.gather();
    lightView.clear();
    return colour;
}
