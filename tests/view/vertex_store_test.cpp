#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/random_cases.h"
#include "view/vertex_store.h"
#include "visibility/records.h"

namespace {

constexpr int kRandomRounds = randomCases(300);

// Triangles hold vertices by address, so the store may be neither copied nor moved.
static_assert(!std::is_copy_constructible_v<viewer::vertexStore>, "vertices are held by address");
static_assert(!std::is_move_constructible_v<viewer::vertexStore>, "vertices are held by address");
static_assert(!std::is_copy_assignable_v<viewer::vertexStore>, "vertices are held by address");
static_assert(!std::is_move_assignable_v<viewer::vertexStore>, "vertices are held by address");

// A vertex that tells which append made it.
tri2d::vertex numbered(int i) {
    return {double(i), -0.5 * i, 1.0 / (i + 1), static_cast<std::uint32_t>(i) * 2654435761u};
}

bool sameVertex(const tri2d::vertex& a, const tri2d::vertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.outcode == b.outcode;
}

// Appends n numbered vertices starting at number first, recording where each went.
void appendNumbered(viewer::vertexStore& store, int first, int n, std::vector<const tri2d::vertex*>& made) {
    for (int i = first; i < first + n; ++i) {
        const tri2d::vertex* v = store.append(numbered(i));
        ASSERT_TRUE(sameVertex(*v, numbered(i))) << "vertex " << i;
        made.push_back(v);
    }
}

// Every vertex made so far is still where it was made, holds what it was made with, and is the one the
// store finds at its index.
void expectUnmoved(viewer::vertexStore& store, const std::vector<const tri2d::vertex*>& made) {
    ASSERT_EQ(store.count(), static_cast<int>(made.size()));
    for (int i = 0; i < store.count(); ++i) {
        ASSERT_EQ(&store[i], made[i]) << "vertex " << i;
        ASSERT_TRUE(sameVertex(*made[i], numbered(i))) << "vertex " << i;
    }
    ASSERT_EQ(std::set<const tri2d::vertex*>(made.begin(), made.end()).size(), made.size());
}

} // namespace

TEST(vertexStore, StartsEmptyAndGrowsOnTheFirstAppend) {
    viewer::vertexStore store;
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.capacity(), 0);
    std::vector<const tri2d::vertex*> made;
    appendNumbered(store, 0, 1, made);
    EXPECT_EQ(store.count(), 1);
    EXPECT_GE(store.capacity(), 1);
    expectUnmoved(store, made);
}

TEST(vertexStore, ReservesTheRoomAViewAsksFor) {
    // A view over a list of 5 points reserves 6 * 5 + 100 vertices.
    viewer::vertexStore store;
    store.reserve(6 * 5 + 100);
    EXPECT_EQ(store.capacity(), 130);
    EXPECT_EQ(store.count(), 0);
    std::vector<const tri2d::vertex*> made;
    appendNumbered(store, 0, 130, made);
    EXPECT_EQ(store.capacity(), 130);
    expectUnmoved(store, made);
}

TEST(vertexStore, KeepsEveryVertexInPlaceWhenGrowingPastItsReservation) {
    viewer::vertexStore store;
    store.reserve(10);
    std::vector<const tri2d::vertex*> made;
    appendNumbered(store, 0, 10, made);
    // Growth must add room without moving the ten vertices above.
    appendNumbered(store, 10, 1, made);
    EXPECT_GE(store.capacity(), 11);
    expectUnmoved(store, made);
    appendNumbered(store, 11, 5000, made);
    EXPECT_GE(store.capacity(), 5011);
    expectUnmoved(store, made);
}

TEST(vertexStore, TwoVerticesAtOnePlaceAreDifferentVertices) {
    viewer::vertexStore store;
    const tri2d::vertex v = {0.5, 0.25, 1, 3};
    const tri2d::vertex* first = store.append(v);
    const tri2d::vertex* second = store.append(v);
    EXPECT_NE(first, second);
    EXPECT_TRUE(sameVertex(*first, *second));
}

TEST(vertexStore, ClearEmptiesTheStoreButKeepsItsRoom) {
    viewer::vertexStore store;
    store.reserve(8);
    std::vector<const tri2d::vertex*> made;
    appendNumbered(store, 0, 100, made);
    const int capacity = store.capacity();
    store.clear();
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.capacity(), capacity);
    // Refilling to the old capacity needs no new room, and growing past it again moves nothing.
    made.clear();
    appendNumbered(store, 0, capacity, made);
    EXPECT_EQ(store.capacity(), capacity);
    expectUnmoved(store, made);
    appendNumbered(store, capacity, 3 * capacity + 7, made);
    expectUnmoved(store, made);
}

TEST(vertexStore, RandomPixelsKeepTheirVerticesInPlace) {
    // Like a view over many pixels: reserve once, then fill a varying number of vertices and clear.
    std::mt19937 random(515);
    std::uniform_int_distribution<int> reservation(0, 200);
    std::uniform_int_distribution<int> batch(0, 300);
    std::uniform_int_distribution<int> batches(1, 6);
    for (int round = 0; round < kRandomRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        viewer::vertexStore store;
        store.reserve(reservation(random));
        for (int pixel = 0; pixel < 5; ++pixel) {
            std::vector<const tri2d::vertex*> made;
            const int count = batches(random);
            for (int b = 0; b < count; ++b) {
                appendNumbered(store, static_cast<int>(made.size()), batch(random), made);
                expectUnmoved(store, made);
                ASSERT_GE(store.capacity(), store.count());
            }
            const int capacity = store.capacity();
            store.clear();
            ASSERT_EQ(store.count(), 0);
            ASSERT_EQ(store.capacity(), capacity);
        }
    }
}
