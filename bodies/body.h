#pragma once

#include <cstdint>
#include <memory>

#include "bodies/geometry.h"
#include "bodies/growable.h"

class shader;
class polyBody;
namespace viewer {
class view;
}

struct ray {
    vec3 origin;
    vec3 direction; // not normalised
};

struct surfaceHit {
    vec3 point;
    vec3 normal; // unit length
};

// Three indices into a body's points; the corner order decides which side is the front.
struct indexTriple {
    std::int32_t i0 = 0;
    std::int32_t i1 = 0;
    std::int32_t i2 = 0;
};

// Whether the triple names three of a body's pointCount points: views drop a triple that does not.
inline bool namesPoints(const indexTriple& t, int pointCount) {
    return t.i0 >= 0 && t.i1 >= 0 && t.i2 >= 0 && t.i0 < pointCount && t.i1 < pointCount && t.i2 < pointCount;
}

// A surface made of triangles, coloured by its shader. Several bodies may share one shader, so the
// shader is held by shared ownership: it is destroyed once, with the last body (or shader) using it.
class body {
  public:
    body(bool isTwoSided, std::shared_ptr<shader> bodyShader)
        : twoSided(isTwoSided), surfaceShader(std::move(bodyShader)) {}
    virtual ~body() = default;
    body(const body&) = delete;
    body& operator=(const body&) = delete;

    // Adds this body's point and triangle counts to the counters.
    virtual void countPrimitives(int& points, int& triangles) const = 0;
    // Hands the body to the view, or answers true when it lies wholly outside one of the view's planes.
    virtual bool renderInto(viewer::view& view) const = 0;
    virtual bool intersect(const ray& r, surfaceHit& hit) const = 0;
    // The body as corner points and index triples, or null for a body stored otherwise.
    virtual const polyBody* asPolyBody() const { return nullptr; }
    // Whether a point sees the body's back (the side its normal points away from); a NaN counts as the front.
    virtual bool backSeenFrom(const vec3&) const { return false; }

    bool twoSided = false;
    std::shared_ptr<shader> surfaceShader;
    // Its convex group in the list that holds it (bodyList::convex), or -1.
    int group = -1;
    // Its closed surface in that list (bodyList::closed), or -1.
    int closedSurface = -1;
};

// A body stored as corner points and index triples.
class polyBody : public body {
  public:
    using body::body;
    const polyBody* asPolyBody() const override { return this; }

    growable<vec3> points;
    growable<indexTriple> triangles;
};

// A body that lies in one plane.
class planar : public polyBody {
  public:
    planar(bool isTwoSided, std::shared_ptr<shader> bodyShader, const vec3& p0, const vec3& p1,
           const vec3& p2);

    void countPrimitives(int& points, int& triangles) const override;
    // Defined in view/view.cpp: it hands the points and triangles to the view's clipper.
    bool renderInto(viewer::view& view) const override;
    bool intersect(const ray& r, surfaceHit& hit) const override;
    bool backSeenFrom(const vec3& p) const override { return plane.valueAt(p) < 0; }

    ::plane plane;
    vec3 normal;
};

// A planar body of exactly three points and the one triangle (0, 1, 2).
class polygon final : public planar {
  public:
    polygon(bool isTwoSided, std::shared_ptr<shader> bodyShader, const vec3& p0, const vec3& p1,
            const vec3& p2);
};
