#include "physics/object.h"

#include "physics/world.h"

namespace physics {

void object::simulate(world*) {}

object::~object() = default;

void scene::draw(world* w) {
    // The count is read again before each object, so an object appended during the pass is drawn too.
    for (int i = 0; i < objects.count; ++i) {
        objects[i]->draw(w);
    }
}

void scene::simulate(world* w) {
    for (int i = 0; i < objects.count; ++i) {
        object* o = objects[i];
        // Strictly less: an object never runs ahead of the world, and the rest of a step carries over.
        while (o->timeSoFar + o->timeStep < w->time) {
            o->timeSoFar += o->timeStep;
            o->simulate(w);
        }
    }
}

scene::~scene() {
    for (int i = 0; i < objects.count; ++i) {
        delete objects[i];
    }
}

void scene::add(object* o) {
    objects.append(o);
}

void scene::remove(object* o) {
    for (int i = 0; i < objects.count; ++i) {
        if (objects[i] == o) {
            for (int k = i + 1; k < objects.count; ++k) {
                objects[k - 1] = objects[k];
            }
            --objects.count;
            return;
        }
    }
}

} // namespace physics
