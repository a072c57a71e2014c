#pragma once

#include <memory>

#include "bodies/growable.h"

class body;
class closedSurfaces;
class convexGroups;
class bodyIndex;

// How far ahead of its eye every view's near plane lies, in the built-in scene's unit of length.
constexpr double kDefaultNearDistance = 0.01;

// Every body of a scene, in scene order: the first lightCount bodies are lights, the bodies up to
// drawCount are ordinary bodies. The list owns its bodies and destroys them with itself.
struct bodyList {
    growable<body*> bodies;
    int totalPoints = 0;
    int totalTriangles = 0;
    int lightCount = 0;
    int drawCount = 0;
    // The near plane's distance ahead of a view's eye, in the scene's unit: a scene scaled by k sets k times
    // the default, so that it renders as the unscaled one.
    double nearDistance = kDefaultNearDistance;
    // The ordinary bodies whose triangles close surfaces together, found by computeTotals.
    std::unique_ptr<const closedSurfaces> closed;
    // The ordinary bodies that bound convex solids together, found by computeTotals.
    std::unique_ptr<const convexGroups> convex;
    // Trees of the ordinary bodies' boxes, built by computeTotals.
    std::unique_ptr<const bodyIndex> index;

    bodyList();
    bodyList(const bodyList&) = delete;
    bodyList& operator=(const bodyList&) = delete;
    ~bodyList();

    void appendLight(std::unique_ptr<body> b);
    void appendBody(std::unique_ptr<body> b);
    // Drops every body's index triples that do not name three of its points, counts the points and
    // triangles and finds the convex groups; call it once the list is complete.
    void computeTotals();
};

// Makes every ordinary body of the list two-sided: seen and lit from both sides of its faces, not only
// where their corners run counter-clockwise. Lights stay one-sided.
void makeTwoSided(bodyList& list);
