#include <cstdint>
#include <memory>

#include "bodies/body.h"
#include "view/prepared.h"
#include "view/view.h"

// A pixel view's run over the bodies its frame prepared: the plain path (planar::renderInto, addBody, the
// clipper and the sinks' set-up) with what every pixel view of the frame computes alike taken from the
// prepared body (projections, near-plane crossings, the pieces' edges and depth planes). It cannot go
// through the plain path's sinks, which set each triangle up from its corners again; the two share the
// clipper's window test (viewer_clip::setupAgainstWindow) and put triangles into the visible set alike.
// The prepared-body tests check that both give the same triangles in the same order.

namespace viewer {

using tri2d::triangle;
using tri2d::vertex;

void view::runPrepared(const preparedBodies& prepared, const int* lights, int lightCount, const int* others,
                       int otherCount) {
    triSink = &addSink;
    for (int i = 0; i < lightCount; ++i) {
        addPrepared(prepared[lights[i]]);
    }
    triSink = &overlaySink; // a pixel view's depth is above 0
    for (int i = 0; i < otherCount; ++i) {
        addPrepared(prepared[others[i]]);
    }
}

void view::addPrepared(const preparedBody& pb) {
    if (!pb.prepared || clip.planeCount != 1 || options.depth <= 0) {
        pb.owner->renderInto(*this);
        return;
    }
    // planar::renderInto: the whole body outside one plane...
    if (pb.behindNear) {
        return;
    }
    const int edgeCount = clip.edgeCount;
    const vec3* points = pb.points;
    const int pointCount = pb.pointCount;
    std::uint32_t allBelow = (1u << edgeCount) - 1; // bit e: every point below edge plane e (a NaN counts)
    edgeBits.clear();
    for (int k = 0; k < pointCount; ++k) {
        std::uint32_t below = 0;
        std::uint32_t bits = 0;
        for (int e = 0; e < edgeCount; ++e) {
            const double value = clip.edges[e].plane.valueAt(points[k]);
            below |= std::uint32_t(!(value >= 0)) << e;
            bits |= std::uint32_t(value < 0) << e;
        }
        allBelow &= below;
        edgeBits.append(bits);
    }
    if (allBelow != 0) {
        return;
    }
    // ... then addBody: the points' vertices with their outcodes, and each source triangle through the
    // clipper and set-up.
    projected.clear();
    for (int k = 0; k < pointCount; ++k) {
        vertex v = pb.vertices[static_cast<size_t>(k)];
        v.outcode |= edgeBits[k];
        projected.append(vertices.append(v));
    }
    const ::body& owner = *pb.owner;
    for (const preparedBody::source& s : pb.sources) {
        const std::uint32_t o0 = projected[s.point[0]]->outcode;
        const std::uint32_t o1 = projected[s.point[1]]->outcode;
        const std::uint32_t o2 = projected[s.point[2]]->outcode;
        if ((o0 & o1 & o2) != 0) {
            continue;
        }
        const vertex* crossings[2] = {nullptr, nullptr};
        if (s.nearOr != 0) {
            for (int c = 0; c < 2; ++c) {
                vertex w = s.crossingVertex[c];
                for (int e = 0; e < edgeCount; ++e) {
                    if (clip.edges[e].plane.valueAt(s.crossing[c]) < 0) {
                        w.outcode |= 1u << e;
                    }
                }
                crossings[c] = vertices.append(w);
            }
        }
        for (int k = s.firstPiece; k < s.firstPiece + s.pieceCount; ++k) {
            const preparedBody::piece& piece = pb.pieces[static_cast<size_t>(k)];
            if (piece.rejected) {
                continue;
            }
            std::unique_ptr<triangle> t(new (clip.pool) triangle());
            for (int c = 0; c < 3; ++c) {
                const int corner = piece.corner[c];
                t->v[c] = corner >= 0 ? projected[corner] : crossings[-1 - corner];
                t->edges[c] = piece.edges[c];
                t->edgeTerms[c][0] = piece.edgeTerms[c][0];
                t->edgeTerms[c][1] = piece.edgeTerms[c][1];
            }
            t->body = &owner;
            t->plane = piece.plane;
            if (clip.setupAgainstWindow(*t)) {
                continue;
            }
            if (triSink == &addSink) {
                visible.triangles.append(t.release());
            } else {
                visible.insertOverlay(std::move(t));
            }
        }
    }
}

} // namespace viewer
