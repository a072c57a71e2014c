/*
 * Checks how a scene owns, draws and steps its objects, using fakes that write each call into a
 * shared log or add another object in the middle of a pass. A scene's simulate brings each object
 * forward in whole steps of its own timeStep while timeSoFar plus one step stays below the world's
 * time. The scene destroys what it still holds, so tests create objects with new and delete only
 * those they have removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/object.h"
#include "physics/world.h"

namespace {

// Records every call it gets into a shared log, and its destruction.
class loggingObject : public physics::object {
  public:
    // Keeps a reference to the log and writes to it on destruction, so the log must outlive the
    // scene; declared before the scene, it is destroyed after it.
    loggingObject(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    ~loggingObject() override { log_.push_back("~" + name_); }
    void draw(world*) override { log_.push_back("draw " + name_); }
    void simulate(world*) override {
        ++steps;
        log_.push_back("simulate " + name_);
    }
    int steps = 0;

  private:
    std::string name_;
    std::vector<std::string>& log_;
};

// An object that appends another one to its scene the first time it is drawn or stepped.
class spawningObject : public physics::object {
  public:
    spawningObject(physics::scene& home, physics::object* child) : home_(home), child_(child) {}
    void draw(world*) override { spawn(); }
    void simulate(world*) override { spawn(); }

  private:
    void spawn() {
        if (child_ != nullptr) {
            // Ownership passes to the scene here. Clearing the pointer afterwards keeps a second
            // call from adding the same object twice.
            home_.add(child_);
            child_ = nullptr;
        }
    }
    physics::scene& home_;
    physics::object* child_;
};

constexpr double kDefaultStep = 0.01f;

} // namespace

TEST(physicsObject, StartsWithTheSinglePrecisionHundredthAndNoTime) {
    std::vector<std::string> log;
    loggingObject o("a", log);
    EXPECT_EQ(o.timeStep, static_cast<double>(0.01f));
    EXPECT_DOUBLE_EQ(o.timeStep, 0.00999999977648258);
    EXPECT_EQ(o.timeSoFar, 0.0);
}

TEST(physicsScene, CatchUpTakesWholeStepsStrictlyBelowTheWorldTime) {
    struct stepCase {
        const char* name;
        double timeStep;
        double timeSoFar;
        double worldTime;
        // At 0.035 three default steps reach about 0.03 and a fourth would pass the world's time.
        // At 10 s with steps of 1/64 s, step 640 would land exactly on 10, so 639 are taken.
        int steps;
    };
    const stepCase cases[] = {
        {"0.035 s with the default step", kDefaultStep, 0, 0.035, 3},
        {"exact equality takes no step", 0.25, 0.25, 0.5, 0},
        {"one step short of equality", 0.25, 0, 0.5, 1},
        {"world time zero after a reset", kDefaultStep, 0, 0, 0},
        {"less than one step", kDefaultStep, 0, 0.0099, 0},
        {"late object catches up at once (10 s of 1/64 s)", 1.0 / 64, 0, 10, 639},
        {"already ahead", 0.25, 2, 1, 0},
    };
    for (const stepCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        world w;
        w.time = c.worldTime;
        physics::scene root;
        auto* o = new loggingObject("a", log);
        o->timeStep = c.timeStep;
        o->timeSoFar = c.timeSoFar;
        root.add(o);
        root.simulate(&w);
        EXPECT_EQ(o->steps, c.steps);
        // Summed step by step as the scene does, since count times step can round differently and
        // the comparison is exact.
        double expected = c.timeSoFar;
        for (int i = 0; i < c.steps; ++i) {
            expected += c.timeStep;
        }
        EXPECT_EQ(o->timeSoFar, expected);
        // A second pass at the same time finds nothing left to do.
        root.simulate(&w);
        EXPECT_EQ(o->steps, c.steps);
    }
}

TEST(physicsScene, CarriesThePartialStepOverToTheNextFrame) {
    std::vector<std::string> log;
    world w;
    physics::scene root;
    auto* o = new loggingObject("a", log);
    o->timeStep = 0.25;
    root.add(o);
    w.time = 0.375;
    root.simulate(&w);
    EXPECT_EQ(o->steps, 1);
    // The first pass stopped at 0.25. Now 0.5 lies below 0.625 and 0.75 does not, so one more step
    // is due.
    w.time = 0.625;
    root.simulate(&w);
    EXPECT_EQ(o->steps, 2);
    EXPECT_EQ(o->timeSoFar, 0.5);
}

TEST(physicsScene, StepsEachObjectFullyBeforeTheNext) {
    std::vector<std::string> log;
    world w;
    w.time = 0.6;
    physics::scene root;
    for (const char* name : {"a", "b"}) {
        auto* o = new loggingObject(name, log);
        o->timeStep = 0.25;
        root.add(o);
    }
    // Both objects step to 0.25 and 0.5; the order a, a, b, b shows that steps are not interleaved
    // by time.
    root.simulate(&w);
    const std::vector<std::string> expected = {"simulate a", "simulate a", "simulate b", "simulate b"};
    EXPECT_EQ(log, expected);
}

TEST(physicsScene, InnerSceneIsSteppedLikeAnObject) {
    std::vector<std::string> log;
    world w;
    w.time = 0.035;
    physics::scene root;
    auto* inner = new physics::scene();
    auto* o = new loggingObject("a", log);
    o->timeStep = 0.001;
    inner->add(o);
    root.add(inner);
    root.simulate(&w);
    // The inner scene takes 3 steps; its first one brings its object all the way up to the world's time.
    EXPECT_EQ(inner->timeSoFar, kDefaultStep + kDefaultStep + kDefaultStep);
    // Bounds instead of a count: 35 steps of 0.001 sum to about 0.035, and rounding decides
    // whether the last one fits.
    EXPECT_LT(o->timeSoFar, w.time);
    EXPECT_GE(o->timeSoFar + o->timeStep, w.time);
}

TEST(physicsScene, DrawsInInsertionOrderIncludingObjectsAddedDuringThePass) {
    std::vector<std::string> log;
    world w;
    physics::scene root;
    root.add(new loggingObject("a", log));
    root.add(new spawningObject(root, new loggingObject("late", log)));
    root.add(new loggingObject("b", log));
    // The second object appends while the pass is running, so the loop has to notice the longer
    // list; late comes after b because add puts it at the end.
    root.draw(&w);
    const std::vector<std::string> expected = {"draw a", "draw b", "draw late"};
    EXPECT_EQ(log, expected);
}

TEST(physicsScene, StepsObjectsAddedDuringThePass) {
    std::vector<std::string> log;
    world w;
    w.time = 0.015;
    physics::scene root;
    auto* late = new loggingObject("late", log);
    root.add(new spawningObject(root, late));
    root.simulate(&w);
    EXPECT_EQ(late->steps, 1);
}

TEST(physicsScene, EmptySceneDoesNothing) {
    world w;
    w.time = 5;
    physics::scene root;
    root.simulate(&w);
    root.draw(&w);
    EXPECT_EQ(root.objects.count, 0);
}

TEST(physicsScene, RemoveKeepsOrderAndHandsOwnershipBack) {
    std::vector<std::string> log;
    physics::scene root;
    auto* a = new loggingObject("a", log);
    auto* b = new loggingObject("b", log);
    auto* c = new loggingObject("c", log);
    root.add(a);
    root.add(b);
    root.add(c);
    root.add(b); // duplicates are allowed
    // Takes out the first match only: a, b, c, b becomes a, c, b.
    root.remove(b);
    ASSERT_EQ(root.objects.count, 3);
    EXPECT_EQ(root.objects[0], a);
    EXPECT_EQ(root.objects[1], c);
    EXPECT_EQ(root.objects[2], b);
    root.remove(b);
    ASSERT_EQ(root.objects.count, 2);
    EXPECT_TRUE(log.empty()) << "remove destroyed an object";

    // A pointer that is not in the list changes nothing, also the second time.
    root.remove(b);
    EXPECT_EQ(root.objects.count, 2);
    // Both entries of b are gone by now; one left in the scene would be destroyed a second time.
    delete b;

    root.remove(a);
    root.remove(c);
    EXPECT_EQ(root.objects.count, 0);
    delete a;
    delete c;
}

TEST(physicsScene, DestroysItsObjectsFirstToLastSkippingNulls) {
    std::vector<std::string> log;
    {
        physics::scene root;
        root.add(new loggingObject("a", log));
        root.add(nullptr);
        root.add(new loggingObject("b", log));
    }
    const std::vector<std::string> expected = {"~a", "~b"};
    EXPECT_EQ(log, expected);
}
