#include "bodies/body_list.h"

#include "bodies/body.h"
#include "bodies/body_index.h"
#include "bodies/closed_surfaces.h"
#include "bodies/convex_groups.h"

namespace {

// Drops the index triples that do not name three of the body's points, once the list is complete:
// everything that reads a body's triangles (views, convex groups, near occluders, box trees) may
// then take its triples as they are.
void dropBadTriples(body& b) {
    auto* poly = dynamic_cast<polyBody*>(&b);
    if (poly == nullptr) {
        return;
    }
    int kept = 0;
    for (const indexTriple& t : poly->triangles) {
        if (namesPoints(t, poly->points.count)) {
            poly->triangles[kept++] = t;
        }
    }
    poly->triangles.count = kept;
}

} // namespace

bodyList::bodyList() = default;

bodyList::~bodyList() {
    for (body* b : bodies) {
        delete b;
    }
}

void bodyList::appendLight(std::unique_ptr<body> b) {
    bodies.append(b.release());
    ++lightCount;
    ++drawCount;
}

void bodyList::appendBody(std::unique_ptr<body> b) {
    bodies.append(b.release());
    ++drawCount;
}

void bodyList::computeTotals() {
    totalPoints = 0;
    totalTriangles = 0;
    for (body* b : bodies) {
        dropBadTriples(*b);
        b->countPrimitives(totalPoints, totalTriangles);
    }
    convex = std::make_unique<const convexGroups>(*this);
    for (int i = 0; i < bodies.count; ++i) {
        bodies[i]->group = convex->groupOf(i);
    }
    index = std::make_unique<const bodyIndex>(*this, *convex);
    closed = std::make_unique<const closedSurfaces>(*this);
    for (int i = 0; i < bodies.count; ++i) {
        bodies[i]->closedSurface = closed->surfaceOf(i);
    }
}

void makeTwoSided(bodyList& list) {
    for (int i = list.lightCount; i < list.drawCount; ++i) {
        list.bodies[i]->twoSided = true;
    }
}
