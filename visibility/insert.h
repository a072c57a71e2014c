#pragma once

#include <cstdint>

#include "bodies/image_geometry.h"
#include "visibility/records.h"

namespace tri2d {

// True when some edge of t has every corner of u on or beyond its line (by the tolerance): the two
// never interact. Otherwise false, with the side mask of u's corners against t's edges.
bool separated(const triangle& t, const triangle& u, std::uint32_t& mask);

// Whether rec.victim lies in front of n at one sample point of their overlap; rec's masks are n's
// corners against the victim's edges and the victim's corners against n's edges.
bool existingInFront(const pendingCut& rec, const triangle& n);

// Whether x's depth at the point is smaller (farther from the eye) than y's.
bool fartherAt(const triangle& x, const point2& p, const triangle& y);

// Whether the segments p-q and r-s cross strictly inside both; t (and u when asked) of the crossing.
bool segmentsCross(const vertex& p, const vertex& q, const vertex& r, const vertex& s, double& t, double* u);

} // namespace tri2d
