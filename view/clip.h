#pragma once

#include <cstdint>

#include "bodies/geometry.h"
#include "bodies/image_geometry.h"
#include "visibility/records.h"
#include "visibility/sinks.h"

class body;
namespace tri2d {
class trianglePool;
}

// Near-plane tolerance at the built-in scene's near distance: a point up to this far behind the near plane
// in plane value counts as in front, so crossing points computed on the plane are projected normally. It
// scales with the view's near distance.
constexpr double kNearPlaneTolerance = 1e-10;

// Makes a projected vertex for a 3-D point.
class tri3d_pointSink {
  public:
    virtual const tri2d::vertex* take(const vec3& p) = 0;

  protected:
    ~tri3d_pointSink() = default;
};

// One stage of the 3-D clipper: a triangle as corner vertices and the matching world points.
class clip3d_sink {
  public:
    virtual void take(const tri2d::vertex* const v[3], const vec3* const p[3]) = 0;

  protected:
    ~clip3d_sink() = default;
};

// Clips against one more plane and passes the result on.
class clip3d_curry final : public clip3d_sink {
  public:
    clip3d_curry(const ::plane* clipPlane, std::uint32_t planeMask, tri3d_pointSink* sink,
                 clip3d_sink* nextStage)
        : plane(clipPlane), mask(planeMask), pointSink(sink), next(nextStage) {}
    void take(const tri2d::vertex* const v[3], const vec3* const p[3]) override;

    const ::plane* plane;
    std::uint32_t mask;
    tri3d_pointSink* pointSink;
    clip3d_sink* next;
};

// The last stage: wraps each finished corner triple into a triangle for the view's current sink.
class clip3d_pass final : public clip3d_sink {
  public:
    clip3d_pass(tri2d::triSink* sink, const ::body* owner, tri2d::trianglePool* trianglePool = nullptr)
        : triSink(sink), body(owner), pool(trianglePool) {}
    void take(const tri2d::vertex* const v[3], const vec3* const p[3]) override;

    tri2d::triSink* triSink;
    const ::body* body;
    tri2d::trianglePool* pool;
};

// One clipping step against one plane, shared by the clipper and its curry stages.
void clipAgainstPlane(std::uint32_t mask, const vec3* const p[3], const ::plane& clipPlane,
                      const tri2d::vertex* const v[3], tri3d_pointSink& pointSink, clip3d_sink& next);

// Whether the eye lies behind the plane of the triangle p[0], p[1], p[2] (its corners run clockwise seen
// from the eye); a NaN counts as the front.
inline bool backFacing(const vec3* const p[3], const vec3& eye) {
    return planeFromPoints(*p[0], *p[1], *p[2]).valueAt(eye) < 0;
}

struct clipEdge {
    line2d line;     // in image coordinates, positive inside the window
    ::plane plane;   // through the eye and the edge, positive inside
    point2 start;    // the edge's first point: the window's corners, in order
    point2 end;      // the edge's last point
    double terms[2]; // |start.x * end.y| and |start.y * end.x|, for tri2d::sideSign
};

// A view's clip state: 3-D planes (the near plane first) and the window's edges.
struct viewer_clip {
    ::plane planes[2];
    int planeCount = 0;
    double planeTolerance = kNearPlaneTolerance;
    vec3 eye; // the view's eye
    clipEdge edges[kMaxClipEdges];
    int edgeCount = 0;
    tri2d::trianglePool* pool = nullptr; // where the clipper's triangles take their memory; null: the heap
    // Whether set-up keeps the back of a one-sided body, turned counter-clockwise (see backFacesHide).
    bool keepBackFaces = false;
    // Whether a clockwise triangle of the one-sided body b is kept: only where back faces are kept and the
    // eye lies behind b's plane in space. A triangle whose turn in the image comes from rounding alone (a
    // near-clipped sliver reaching far across the image) stays dropped, as it always was.
    bool keepsBack(const ::body& b) const;

    std::uint32_t outcode3d(const vec3& p) const;
    std::uint32_t outcode2d(const point2& p) const;
    // True when the points all lie outside one of the planes (clip planes first, then edge planes).
    bool allOutside(const vec3* points, int count) const;

    void clip3dTri(const tri2d::vertex* const v[3], const vec3* const p[3], tri3d_pointSink& pointSink,
                   tri2d::triSink& triSink, const ::body& owner) const;
    // Orients, culls and prepares a triangle; true when it is rejected.
    bool setupTriangle(tri2d::triangle& t, const tri2d::triangle* source) const;
    // The last part of set-up, for an oriented triangle with its edges and plane set: outcodes and the
    // window tests; true when it is rejected.
    bool setupAgainstWindow(tri2d::triangle& t) const;

    // Gathering: whether the triangle covers every window corner, the window's corners as a hull,
    // and the hull cut by every edge (true when more than two points remain).
    bool coversClip(const tri2d::triangle& t) const;
    void clipCornersToHull(hull& h) const;
    bool clipHull(hull& h) const;
};

// Hands a new triangle with no source to a triangle sink, as the last clip stage does.
void passTriangle(const tri2d::vertex* v0, const tri2d::vertex* v1, const tri2d::vertex* v2,
                  const ::body* owner, tri2d::triSink& sink, tri2d::trianglePool* pool = nullptr);
