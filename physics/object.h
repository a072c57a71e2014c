#pragma once

#include "bodies/growable.h"

struct world;

namespace physics {

// Something that lives in the world: drawn once per frame and advanced at its own fixed time step.
class object {
  public:
    object() = default;
    object(const object&) = delete;
    object& operator=(const object&) = delete;

    // Draws the object for the current frame.
    virtual void draw(world* w) = 0;
    // Advances the object by one step of timeStep. Does nothing by default.
    virtual void simulate(world* w);
    virtual ~object();

    // The single-precision value nearest 0.01, widened.
    double timeStep = 0.01f;
    // Simulated seconds up to which the object has been stepped.
    double timeSoFar = 0;
};

// An ordered list of objects that it owns, draws in order and steps until each has caught up with the
// world's time.
class scene : public object {
  public:
    void draw(world* w) override;
    // Brings every object, first to last, up to w->time in whole steps of its own timeStep.
    void simulate(world* w) override;
    // Destroys every non-null object, first to last.
    ~scene() override;
    // Appends o and takes ownership; duplicates are not checked.
    virtual void add(object* o);
    // Removes the first entry equal to o without destroying it: ownership goes back to the caller.
    virtual void remove(object* o);

    growable<object*> objects;
};

} // namespace physics
