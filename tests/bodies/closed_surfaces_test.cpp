/*
 * Checks which bodies of a list form closed surfaces, that is, sets of faces in which each edge is
 * run once in both directions. Meshes are turned into one-triangle bodies behind a single light,
 * and computeTotals is called before the tests read list->closed. The expected surface number, or
 * -1 for none, is compared in that table and in the body's own closedSurface field. The last part
 * asks whether a whole surface lies beyond a plane by more than a margin.
 */
#include "bodies/closed_surfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "tests/support/convex_solids.h"

namespace {

using convexSolids::mesh;

// A list of one light and the meshes' faces as ordinary one-triangle bodies, in order.
std::unique_ptr<bodyList> listOf(const std::vector<mesh>& meshes) {
    // The light takes position 0, so face k of the meshes becomes body lightCount + k. Each body
    // gets its own copies of its corners, so neighbouring faces can be matched by position alone.
    auto list = std::make_unique<bodyList>();
    list->appendLight(std::make_unique<polygon>(false, nullptr, vec3{0, 9, 0}, vec3{1, 9, 0}, vec3{0, 9, 1}));
    for (const mesh& m : meshes) {
        for (const auto& f : m) {
            list->appendBody(std::make_unique<polygon>(false, nullptr, f[0], f[1], f[2]));
        }
    }
    list->computeTotals();
    return list;
}

// A tetrahedron about c, its faces counter-clockwise seen from outside.
mesh tetrahedron(const vec3& c) {
    // Four alternate corners of a cube of side 2 about c, so the solid reaches from c.x - 1 to c.x
    // + 1.
    const vec3 a = c + vec3{1, 1, 1}, b = c + vec3{1, -1, -1}, d = c + vec3{-1, 1, -1},
               e = c + vec3{-1, -1, 1};
    return {{a, b, d}, {a, e, b}, {a, d, e}, {b, e, d}};
}

} // namespace

TEST(closedSurfaces, FindsSurfacesThatRunEveryEdgeBothWays) {
    const mesh sphere = convexSolids::geodesicSphere({0, 0, 0}, 1, 1);
    mesh open = sphere;
    // The three neighbours of the missing face are left with an edge that is run one way. One such
    // gap costs the whole mesh its surface, not just the faces beside it.
    open.pop_back();
    mesh flipped = sphere;
    // Swapping two corners reverses the face, so its edges run the same way as those of its
    // neighbours.
    std::swap(flipped[3][1], flipped[3][2]);
    mesh doubled = tetrahedron({0, 0, 0});
    doubled.push_back(doubled[0]); // one edge run twice the same way
    struct testCase {
        const char* name;
        std::vector<mesh> meshes;
        std::vector<int> surfaces; // expected surfaceOf, by ordinary body
    };
    const std::vector<int> sphereFaces(sphere.size(), 0);
    // The two tetrahedra share no corner and so form separate surfaces, numbered in the order of
    // their bodies.
    const testCase cases[] = {
        {"a geodesic sphere", {sphere}, sphereFaces},
        {"a face missing", {open}, std::vector<int>(open.size(), -1)},
        {"a face turned over", {flipped}, std::vector<int>(flipped.size(), -1)},
        {"a face repeated", {doubled}, std::vector<int>(doubled.size(), -1)},
        {"two tetrahedra", {tetrahedron({0, 0, 0}), tetrahedron({5, 0, 0})}, {0, 0, 0, 0, 1, 1, 1, 1}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<bodyList> list = listOf(c.meshes);
        ASSERT_EQ(list->drawCount - list->lightCount, static_cast<int>(c.surfaces.size()));
        EXPECT_EQ(list->closed->surfaceOf(0), -1) << "lights belong to no surface";
        for (size_t k = 0; k < c.surfaces.size(); ++k) {
            const int i = list->lightCount + static_cast<int>(k);
            EXPECT_EQ(list->closed->surfaceOf(i), c.surfaces[k]) << k;
            EXPECT_EQ(list->bodies[i]->closedSurface, c.surfaces[k]) << k;
        }
    }
    // Wholly above a plane: every corner, by the margin.
    const std::unique_ptr<bodyList> two = listOf({tetrahedron({0, 0, 0}), tetrahedron({5, 0, 0})});
    const ::plane xAbove2 = {1, 0, 0, -2}; // x - 2
    // The plane's normal has length 1, so its values are distances. Surface 0 has corners at x =
    // -1 and 1, with values -3 and -1; surface 1 has them at 4 and 6, with values 2 and 4. The
    // margin must be exceeded: a value of 2 passes a margin of 0 but not one of 2.
    EXPECT_FALSE(two->closed->whollyAbove(0, xAbove2, 0));
    EXPECT_TRUE(two->closed->whollyAbove(1, xAbove2, 0));
    EXPECT_FALSE(two->closed->whollyAbove(1, xAbove2, 2)); // its corners at x = 4 lie 2 above
}
