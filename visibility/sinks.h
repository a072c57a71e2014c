#pragma once

#include <memory>

#include "bodies/image_geometry.h"
#include "visibility/records.h"

namespace tri2d {

// Makes a new vertex at p + t*(q - p) with its 2-D outcode.
class PointSink {
  public:
    virtual const vertex* interpolate(const vertex& p, const vertex& q, double t) = 0;

  protected:
    ~PointSink() = default;
};

// Makes a new vertex at the image point (x, y) with inverse depth z and its 2-D outcode.
class vertexSink {
  public:
    virtual const vertex* take(double x, double y, double z) = 0;

  protected:
    ~vertexSink() = default;
};

// Receives an owned triangle whose corners are set, and the triangle it was cut from (or null).
class triSink {
  public:
    virtual void take(std::unique_ptr<triangle> t, const triangle* source) = 0;

    // True for a sink that first sets the triangle up with its view's clip state (viewer_clip::
    // setupTriangle) and keeps nothing of a rejected one: the clipper then drops what set-up would reject
    // before making a triangle.
    bool setsUpFirst = false;

  protected:
    ~triSink() = default;
};

} // namespace tri2d
