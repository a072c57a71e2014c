#pragma once

#include <array>

#include "bodies/body.h"
#include "bodies/body_index.h"
#include "bodies/body_list.h"
#include "bodies/convex_groups.h"
#include "bodies/fcolor.h"
#include "bodies/growable.h"
#include "bodies/image_geometry.h"
#include "view/clip.h"
#include "view/convex_shadow.h"
#include "view/prepared.h"
#include "view/ray_camera.h"
#include "view/shadow_query.h"
#include "view/vertex_store.h"
#include "visibility/records.h"
#include "visibility/sinks.h"
#include "visibility/split.h"
#include "visibility/visible_set.h"

class bounceLight;
class hullWeigher;
class pieceIntegrator;

namespace viewer {

class view;
struct pieceTotals;

// How a diffuse piece of a view is lit: at the one point its corners' mean shows, or by the integral of
// the light over the whole piece.
enum class pieceShading { onePoint, converged };

struct viewOptions {
    int depth = 0; // how many more light bounces views built from this one may make
    // Ordinary bodies are clipped at nearScale times the scene's near distance ahead of the eye, lights at
    // the near distance itself.
    double nearScale = 1;
    pieceShading shading = pieceShading::onePoint;
    // For converged shading: the largest error of a piece's mean colour, in colour units (1 packs to 255).
    double shadingTolerance = 0;
    // Whether the faces of ordinary bodies hide what lies behind them seen from either side, as in a light
    // view: real meshes are rarely closed, and light must not pass through the back of a face. One-sidedness
    // still decides what a view shows (pixel views) and what reflects light (the back reflects none).
    bool backFacesHide = false;
};

using tri2d::triangleList;

// A view's near plane: it faces along the viewing direction and passes distance * direction ahead of the
// eye; and the tolerance of its outcodes, which scales with the distance.
inline ::plane nearPlaneOf(const vec3& eye, const vec3& direction, double distance) {
    const vec3 onPlane = eye + distance * direction;
    return {direction.x, direction.y, direction.z, -dot(direction, onPlane)};
}
inline double nearToleranceOf(double distance) {
    return kNearPlaneTolerance * (distance / kDefaultNearDistance);
}

// Twice the signed area of the triangle p, q, r, as gather compares it with the window's.
inline double doubledArea(const tri2d::vertex& p, const tri2d::vertex& q, const tri2d::vertex& r) {
    return (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
}

// Twice the area of a window of count corners in order, summed as gather sums it over the window's edges.
inline double doubledWindowArea(const point2* corners, int count) {
    double window = 0;
    for (int e = 0; e < count; ++e) {
        const point2& p = corners[e];
        const point2& q = corners[e + 1 < count ? e + 1 : 0];
        window += p.x * q.y - q.x * p.y;
    }
    return window;
}

// The seven sinks of a view: one operation each and a pointer back to the view.
class vPtSink_project final : public tri3d_pointSink {
  public:
    explicit vPtSink_project(view* v) : owner(v) {}
    const tri2d::vertex* take(const vec3& p) override;
    view* owner;
};

class vPtSink_add final : public tri2d::PointSink {
  public:
    explicit vPtSink_add(view* v) : owner(v) {}
    const tri2d::vertex* interpolate(const tri2d::vertex& p, const tri2d::vertex& q, double t) override;
    view* owner;
};

class vVertexSink_place final : public tri2d::vertexSink {
  public:
    explicit vVertexSink_place(view* v) : owner(v) {}
    const tri2d::vertex* take(double x, double y, double z) override;
    view* owner;
};

class vTriSink_add final : public tri2d::triSink {
  public:
    explicit vTriSink_add(view* v) : owner(v) { setsUpFirst = true; }
    void take(std::unique_ptr<tri2d::triangle> t, const tri2d::triangle* source) override;
    view* owner;
};

class vTriSink_overlay final : public tri2d::triSink {
  public:
    explicit vTriSink_overlay(view* v) : owner(v) { setsUpFirst = true; }
    void take(std::unique_ptr<tri2d::triangle> t, const tri2d::triangle* source) override;
    view* owner;
};

class vTriSink_shadowOnly final : public tri2d::triSink {
  public:
    explicit vTriSink_shadowOnly(view* v) : owner(v) { setsUpFirst = true; }
    void take(std::unique_ptr<tri2d::triangle> t, const tri2d::triangle* source) override;
    view* owner;
};

class vTriSink_given final : public tri2d::triSink {
  public:
    explicit vTriSink_given(view* v) : owner(v) { setsUpFirst = true; }
    void take(std::unique_ptr<tri2d::triangle> t, const tri2d::triangle* source) override;
    view* owner;
};

// Everything needed to find what is visible through one convex window of the image and to weigh it:
// construct, add the window's edges, run, gather, clear.
class view {
  public:
    view(const rayCamera& cam, const vec3& direction, const bodyList& list, const hullWeigher& pieceWeigher,
         viewOptions viewOpts);
    ~view();
    view(const view&) = delete;
    view& operator=(const view&) = delete;

    // Makes a cleared view what the constructor with these arguments makes, keeping the memory of its
    // stores and lists: a worker builds one view of each kind and resets it for every pixel and query.
    void reset(const rayCamera& cam, const vec3& direction, const bodyList& list,
               const hullWeigher& pieceWeigher, viewOptions viewOpts);
    // Makes the triangles of this view from a pool (null: the heap).
    void takeTrianglesFrom(tri2d::trianglePool* pool);

    void addEdge(const point2& a, const point2& b);
    void run();
    // Runs on a part of the body list: the given lights and ordinary bodies, each in list order. The
    // bodies left out must be ones that would add nothing to this view.
    void run(const ::body* const* lights, int lightCount, const ::body* const* others, int otherCount);
    // Puts the near plane this far ahead of the eye along the viewing direction.
    void setNearPlane(double distance);
    void addBody(const ::body& b, const vec3* points, int pointCount, const indexTriple* tris, int triCount);
    // A pixel view's run over prepared bodies of its frame (see preparedBody), given by index, lights and
    // ordinary bodies each in list order: the same triangles in the same order as run() over those bodies.
    void runPrepared(const preparedBodies& prepared, const int* lights, int lightCount, const int* others,
                     int otherCount);
    ray rayThrough(const point2& p) const;
    void clear();
    fcolor gather();
    // What gather gives for a window whose one visible triangle, of body b, covers it: the piece is the
    // window itself, its corners given in the order addEdge took them as edge starts. The view needs only
    // its camera and options set, not its window or bodies.
    fcolor gatherWhole(const ::body& b, const point2* corners, int count);
    // Adds every visible piece to totals without shading it.
    void gatherTotals();

    vec3 eye;
    vec3 direction; // the near plane's normal
    vPtSink_project projectSink{this};
    vPtSink_add addPointSink{this};
    vVertexSink_place placeSink{this};
    vTriSink_add addSink{this};
    vTriSink_overlay overlaySink{this};
    vTriSink_shadowOnly shadowSink{this};
    vTriSink_given givenSink{this};
    tri2d::triSink* triSink = nullptr;
    vertexStore vertices;
    viewer_clip clip;
    tri2d::visibleSet visible; // what the view sees so far
    rayCamera camera;
    const bodyList* bodies;
    const hullWeigher* weigher;
    viewOptions options;
    // The light view that the light queries of this view's pieces reuse; null: each builds its own.
    view* reusedLightView = nullptr;
    // The scratch state of converged shading in this view; null: each piece makes its own.
    pieceIntegrator* integrator = nullptr;
    // Where gather adds each weighed piece for the auxiliary outputs; null: nowhere (light views).
    pieceTotals* totals = nullptr;
    // The frame's meshes of bounced light: with them a view of depth 2 or more lights its diffuse pieces by
    // the direct light that a light view that only hides finds plus the bounced light the meshes hold,
    // and needs no light view that bounces; null: light views that bounce shade what they see.
    const bounceLight* bounced = nullptr;
    // A light view's search for the bodies it needs, and their list.
    lightViewScratch bodySearch;
    growable<const ::body*> neededBodies;
    // A light view that only hides answers through this lean query where it can, without running.
    shadowQuery shadows;

  private:
    growable<const tri2d::vertex*> projected; // the vertices of the body being added, by point index
    // An ordinary body into the view, its back faces kept where they may hide something.
    void addOrdinary(const ::body& b);
    // By closed surface, in a run: not yet looked at, wholly ahead of the near plane, or cut by it.
    enum : std::uint8_t { kUnseen = 0, kWhole = 1, kCut = 2 };
    growable<std::uint8_t> closedStates;
    // A light view's cuts by whole convex groups.
    convexShadow convexShadows;

    // One prepared body into a pixel view, as its renderInto would add it.
    void addPrepared(const preparedBody& pb);
    growable<std::uint32_t> edgeBits; // addPrepared's window-edge bits of the body's points

    // Weighs one piece of body b, shades it and adds its weighted colour to acc, as gather does for each.
    void addPiece(fcolor& acc, const ::body& b, hull& piece);

    // The construction steps after the copies: near plane and reservations.
    void begin(const bodyList& list);
};

} // namespace viewer
