#pragma once

namespace tri2d {

// Side tests of corners against edges, and the bounds of crossing parameters near a segment's ends.
constexpr double kEdgeTolerance = 1e-10;
// A crossing parameter must lie below this to make a new vertex (not at the far end of the segment).
constexpr double kCrossingUpperBound = 0.9999999999;
// A crossing parameter up to this still counts as on the segment.
constexpr double kCrossingAcceptanceBound = 1.0000000001;
// Doubled signed area below which a candidate piece is a sliver and is dropped (1024 x 1e-10).
constexpr double kMinimumPieceArea = 1.024e-7;
// Two depths at a sample point closer than this, relative to their size, do not decide which of two
// triangles is in front: they may touch there.
constexpr double kDepthTieTolerance = 1e-6;
// Both crossing parameters of two parallel segments; outside every accepted range.
constexpr double kParallelMarker = -10;

} // namespace tri2d
