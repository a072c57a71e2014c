#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bodies/body.h"
#include "bodies/body_list.h"
#include "bodies/builtin_scene.h"
#include "bodies/hull_weigher.h"
#include "bodies/shader.h"
#include "render/culling.h"
#include "render/frame_settings.h"
#include "tests/oracles/coverage_oracle.h"
#include "tests/support/command_line.h"
#include "tests/support/random_cases.h"
#include "view/prepared.h"
#include "view/view.h"

// A block of pixels (or a tile) whose windows culling says see nothing, or one triangle whole, is gathered
// without pixel views: what each window's own view sees must be exactly that, and the coverage oracle must
// agree that such windows are empty or wholly covered.

namespace {

using viewer::windowCover;

// A window said to be covered whole may miss this fraction of its area by the oracle's rounding.
constexpr double kCoverTolerance = 1e-9;
// The side of the blocks the tile worker decides for.
constexpr int kBlock = 4;

struct frameView {
    rayCamera camera;
    vec3 direction;
    int side = 1;
};

struct tally {
    int unknown = 0;
    int nothing = 0;
    int whole = 0;
    int nothingTiles = 0;
    int wholeTiles = 0;
};

// Checks every pixel window of the block at (bj, bi) whose cover is known against its own view of the whole
// list (no culling, no prepared bodies) and against the oracle.
void checkBlock(const bodyList& list, const frameView& frame, const coverage::oracle& oracle,
                const windowCover& cover, int bj, int bi, int cols, int rows) {
    const area_hullWeigher weigher;
    for (int i = bi; i < std::min(rows, bi + kBlock); ++i) {
        for (int j = bj; j < std::min(cols, bj + kBlock); ++j) {
            SCOPED_TRACE("pixel (" + std::to_string(j) + ", " + std::to_string(i) + ")");
            const double x0 = j;
            const double y0 = i;
            const double x1 = j + frame.side;
            const double y1 = i + frame.side;
            const point2 corners[4] = {{x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
            viewer::view general(frame.camera, frame.direction, list, weigher, {1});
            for (int e = 0; e < 4; ++e) {
                general.addEdge(corners[e], corners[(e + 1) % 4]);
            }
            general.run();
            const double covered = oracle.coveredArea(x0, y0, frame.side);
            const double area = frame.side * frame.side;
            if (cover.what == windowCover::kind::nothing) {
                EXPECT_TRUE(general.visible.triangles.empty());
                EXPECT_EQ(covered, 0);
                general.clear();
                continue;
            }
            // One triangle reaches into the window, of the owner; what is left of the others lies outside.
            int reaching = 0;
            for (const tri2d::triangle* t : general.visible.triangles) {
                hull h;
                for (const tri2d::vertex* v : t->v) {
                    h.append({v->x, v->y});
                }
                if (general.clip.clipHull(h)) {
                    ++reaching;
                    EXPECT_EQ(t->body, cover.owner);
                }
            }
            EXPECT_EQ(reaching, 1);
            EXPECT_NEAR(covered, area, kCoverTolerance * area);
            // The same colour, bit for bit, as gather of the window's own view.
            ASSERT_GE(cover.doubledArea, viewer::doubledWindowArea(corners, 4));
            const fcolor expected = general.gather();
            general.clear();
            viewer::view fast(frame.camera, frame.direction, list, weigher, {1});
            const fcolor c = fast.gatherWhole(*cover.owner, corners, 4);
            EXPECT_EQ(c.r, expected.r);
            EXPECT_EQ(c.g, expected.g);
            EXPECT_EQ(c.b, expected.b);
            EXPECT_EQ(c.a, expected.a);
        }
    }
}

// Every block of a frame, chosen from the tiles' bodies as the tile worker chooses them.
tally checkFrame(const bodyList& list, const frameView& frame, int cols, int rows) {
    const viewer::tileCulling culling(list, frame.camera, frame.direction);
    const viewer::preparedBodies prepared(list, frame.camera, frame.direction);
    const coverage::oracle oracle(frame.camera, frame.direction, coverage::trianglesOf(list),
                                  list.nearDistance);
    tally counts;
    std::vector<int> tileLights;
    std::vector<int> tileOthers;
    std::vector<int> lights;
    std::vector<int> others;
    for (int i0 = 0; i0 < rows; i0 += kTileSide) {
        for (int j0 = 0; j0 < cols; j0 += kTileSide) {
            const int j1 = std::min(j0 + kTileSide, cols);
            const int i1 = std::min(i0 + kTileSide, rows);
            culling.select(j0, i0, j1 - 1 + frame.side, i1 - 1 + frame.side, tileLights, tileOthers);
            // The whole tile, as the tile worker asks first.
            const windowCover tileCover = culling.cover(j0, i0, j1 - 1 + frame.side, i1 - 1 + frame.side,
                                                        tileLights, tileOthers, prepared);
            if (tileCover.what != windowCover::kind::unknown) {
                ++(tileCover.what == windowCover::kind::nothing ? counts.nothingTiles : counts.wholeTiles);
                SCOPED_TRACE("tile (" + std::to_string(j0) + ", " + std::to_string(i0) + ")");
                for (int bi = i0; bi < i1; bi += kBlock) {
                    for (int bj = j0; bj < j1; bj += kBlock) {
                        checkBlock(list, frame, oracle, tileCover, bj, bi, j1, i1);
                    }
                }
            }
            for (int bi = i0; bi < i1; bi += kBlock) {
                for (int bj = j0; bj < j1; bj += kBlock) {
                    const double x1 = std::min(j1, bj + kBlock) - 1 + frame.side;
                    const double y1 = std::min(i1, bi + kBlock) - 1 + frame.side;
                    culling.refine(bj, bi, x1, y1, tileLights, tileOthers, lights, others);
                    const windowCover cover = culling.cover(bj, bi, x1, y1, lights, others, prepared);
                    if (cover.what == windowCover::kind::unknown) {
                        ++counts.unknown;
                        continue;
                    }
                    ++(cover.what == windowCover::kind::nothing ? counts.nothing : counts.whole);
                    SCOPED_TRACE("block (" + std::to_string(bj) + ", " + std::to_string(bi) + ")");
                    checkBlock(list, frame, oracle, cover, bj, bi, j1, i1);
                }
            }
        }
    }
    return counts;
}

frameView frameOf(const vec3& eye, const vec3& target, float fov, int side, int cols, int rows) {
    frameSettings settings = settingsFor(eye, target, fov, cols, rows);
    settings.wideFootprint = side == 5;
    return {frameCamera(settings, cols, rows), frameDirection(settings), side};
}

} // namespace

TEST(windowCover, TellsWhatEachPixelViewOfTheBlockSees) {
    const bodyList& list = sceneBodyList();
    std::mt19937 random(20261226);
    std::uniform_real_distribution<double> unit(0, 1);
    tally all;
    const int cameras = randomCases(24);
    for (int c = 0; c < cameras; ++c) {
        vec3 eye;
        vec3 target = {-1 + 2.5 * unit(random), -1.5 + 2.5 * unit(random), -1 + 2 * unit(random)};
        if (c == 0) {
            // Away from the bodies, under the sky: tiles of nothing and of sky alone.
            eye = {0.5, -5.5, 2};
            target = {0.5, -15, 2};
        } else if (c % 4 == 0) {
            // Just above the floor, whose far corners the near plane then cuts off.
            eye = {-1 + 2.5 * unit(random), -2 + 3 * unit(random), -0.999 + 0.05 * unit(random)};
        } else if (c % 4 == 1) {
            eye = {-1 + 2.5 * unit(random), -2 + 3 * unit(random), -0.95 + 2.2 * unit(random)};
        } else {
            eye = {-4 + 8 * unit(random), -7 + 10 * unit(random), -0.9 + 6 * unit(random)};
        }
        const float fovs[] = {70, 20, 150};
        const int side = (c % 2 == 0) ? 1 : 5;
        SCOPED_TRACE("camera " + std::to_string(c));
        const tally t = checkFrame(list, frameOf(eye, target, fovs[c % 3], side, 40, 30), 40, 30);
        all.unknown += t.unknown;
        all.nothing += t.nothing;
        all.whole += t.whole;
        all.nothingTiles += t.nothingTiles;
        all.wholeTiles += t.wholeTiles;
    }
    RecordProperty("whole", all.whole);
    RecordProperty("wholeTiles", all.wholeTiles);
    RecordProperty("nothingTiles", all.nothingTiles);
    RecordProperty("nothing", all.nothing);
    RecordProperty("unknown", all.unknown);
    // The test means something only when both kinds are common.
    EXPECT_GT(all.whole, all.unknown / 4);
    EXPECT_GT(all.nothing, all.unknown / 4);
    EXPECT_GT(all.wholeTiles, 0);
    EXPECT_GT(all.nothingTiles, 0);
}

// One flat, two-sided triangle far larger than the image, one of whose edges passes a corner of a block at
// a chosen distance: through the far corner with the triangle on the block's side (a clearance of 1e-3
// pixels covers the block, a shortfall cuts it), or through the near corner with the triangle on the other
// side (a clearance leaves the block empty, a shortfall cuts it). Closer than that, either answer will do
// as long as the pixel views agree.
TEST(windowCover, BlocksAtATriangleEdge) {
    using kind = windowCover::kind;
    struct edgeCase {
        bool diagonal;    // the edge runs at 45 degrees through the corner, else vertically
        bool farCorner;   // through the far corner, else through the near one
        double clearance; // in pixels, positive away from the block's corner on the side it leaves free
        int side;
        bool behind; // with a second triangle behind it that covers the whole image
    };
    std::vector<edgeCase> cases;
    for (const bool diagonal : {false, true}) {
        for (const bool farCorner : {false, true}) {
            for (const int side : {1, 5}) {
                for (const double clearance : {-1e-3, -1e-7, -1e-10, 0.0, 1e-10, 1e-7, 1e-3}) {
                    for (const bool behind : {false, true}) {
                        cases.push_back({diagonal, farCorner, clearance, side, behind});
                    }
                }
            }
        }
    }
    const int cols = 24;
    const int rows = 16;
    // The block at (8, 4): its windows span [8, 11 + side] x [4, 7 + side].
    const int bj = 8;
    const int bi = 4;
    int decided = 0;
    for (const edgeCase& c : cases) {
        SCOPED_TRACE(std::string(c.diagonal ? "diagonal" : "vertical") + " edge through the " +
                     (c.farCorner ? "far" : "near") + " corner, side " + std::to_string(c.side) +
                     ", clearance " + std::to_string(c.clearance) + (c.behind ? ", another behind" : ""));
        const frameView frame = frameOf({0.3, -5, 0.4}, {0.1, 0, 0.2}, 60, c.side, cols, rows);
        const double x1 = bj + 3 + c.side;
        const double y1 = bi + 3 + c.side;
        // The triangle lies where x (or x + y) is below its edge's value `at`.
        const double outwards = c.farCorner ? 1 : -1;
        const double reach = 1000;
        point2 image[3];
        if (c.diagonal) {
            const double at = (c.farCorner ? x1 + y1 : bj + bi) + outwards * c.clearance * std::sqrt(2.0);
            image[0] = {at + reach, -reach};
            image[1] = {-reach, at + reach};
            image[2] = {-reach, -reach};
        } else {
            const double at = (c.farCorner ? x1 : bj) + outwards * c.clearance;
            image[0] = {at, -reach};
            image[1] = {at, reach};
            image[2] = {at - reach, 0};
        }
        // The corners three units from the eye along their rays: they project back to the image points
        // they came from, up to the projection's rounding.
        vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = frame.camera.eye + 3.0 * (frame.camera.imagePoint(image[k]) - frame.camera.eye);
        }
        bodyList list;
        list.appendBody(std::make_unique<polygon>(
            true, std::make_shared<flatColorShader>(fcolor{0.25f, 0.5f, 0.75f, 1}), p[0], p[1], p[2]));
        std::vector<int> others = {0};
        if (c.behind) {
            const point2 all[3] = {{-reach, -reach}, {reach, -reach}, {0, reach}};
            for (int k = 0; k < 3; ++k) {
                p[k] = frame.camera.eye + 6.0 * (frame.camera.imagePoint(all[k]) - frame.camera.eye);
            }
            list.appendBody(std::make_unique<polygon>(
                true, std::make_shared<flatColorShader>(fcolor{1, 1, 1, 1}), p[0], p[1], p[2]));
            others.push_back(1);
        }
        list.computeTotals();
        const viewer::tileCulling culling(list, frame.camera, frame.direction);
        const viewer::preparedBodies prepared(list, frame.camera, frame.direction);
        const coverage::oracle oracle(frame.camera, frame.direction, coverage::trianglesOf(list),
                                      list.nearDistance);
        const windowCover cover = culling.cover(bj, bi, x1, y1, {}, others, prepared);
        if (std::fabs(c.clearance) == 1e-3) {
            ++decided;
            // Behind the block's empty side lies the other triangle, which it then sees whole.
            const kind expected = c.clearance < 0           ? kind::unknown
                                  : c.farCorner || c.behind ? kind::whole
                                                            : kind::nothing;
            EXPECT_EQ(int(cover.what), int(expected));
        }
        if (cover.what != kind::unknown) {
            checkBlock(list, frame, oracle, cover, bj, bi, cols, rows);
        }
    }
    EXPECT_EQ(decided, 32);
}

// Two flat triangles that both cover the image, one three units from the eye and one behind it (or in front
// of it, or through it): the block's windows see the nearer whole only when it lies in front of the other
// everywhere by more than the views' depth tests could mistake; a light in front of a light hides nothing
// in a pixel view. Whatever the answer, the pixel views must agree with it.
TEST(windowCover, OneTriangleInFrontOfAnother) {
    using kind = windowCover::kind;
    struct depthCase {
        const char* name;
        double near; // distance of the first triangle's corners along their rays, times the image plane's
        double far;  // and the second's, at the image's left
        double tilt; // the second's distance grows by this much per 1000 pixels to the right
        bool firstLight;
        bool secondLight;
        kind expected;
    };
    const depthCase cases[] = {
        {"well behind", 3, 6, 0, false, false, kind::whole},
        {"just behind", 3, 3.001, 0, false, false, kind::whole},
        {"at the same depth", 3, 3, 0, false, false, kind::unknown},
        {"in front", 3, 2, 0, false, false, kind::whole}, // the second is the front one then
        {"through it", 3, 2.5, 1, false, false, kind::unknown},
        {"touching it at a corner", 3, 3, 1, false, false, kind::unknown},
        {"behind, tilted", 3, 4, 0.5, false, false, kind::whole},
        {"a light behind", 3, 6, 0, false, true, kind::whole},
        {"in front of a light", 3, 6, 0, true, false, kind::whole},
        {"a light in front of a light", 3, 6, 0, true, true, kind::unknown},
    };
    const int cols = 24;
    const int rows = 16;
    const int bj = 8;
    const int bi = 4;
    for (const depthCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int side : {1, 5}) {
            SCOPED_TRACE("side " + std::to_string(side));
            const frameView frame = frameOf({0.3, -5, 0.4}, {0.1, 0, 0.2}, 60, side, cols, rows);
            const point2 image[3] = {{-1000, -1000}, {1000, -1000}, {0, 1000}};
            const auto at = [&](const point2& q, double distance) {
                return frame.camera.eye + distance * (frame.camera.imagePoint(q) - frame.camera.eye);
            };
            bodyList list;
            const auto shader = std::make_shared<flatColorShader>(fcolor{0.25f, 0.5f, 0.75f, 1});
            const auto add = [&](bool light, const vec3& p0, const vec3& p1, const vec3& p2) {
                auto b = std::make_unique<polygon>(true, shader, p0, p1, p2);
                if (light) {
                    list.appendLight(std::move(b));
                } else {
                    list.appendBody(std::move(b));
                }
            };
            vec3 first[3];
            vec3 second[3];
            for (int k = 0; k < 3; ++k) {
                first[k] = at(image[k], c.near);
                second[k] = at(image[k], c.far + c.tilt * (image[k].x + 1000) / 1000);
            }
            // Lights come first in a list.
            const bool lightFirst = c.secondLight && !c.firstLight;
            const vec3* const order[2] = {lightFirst ? second : first, lightFirst ? first : second};
            add(lightFirst || c.firstLight, order[0][0], order[0][1], order[0][2]);
            add(c.secondLight && !lightFirst, order[1][0], order[1][1], order[1][2]);
            list.computeTotals();
            const body* nearer = list.bodies[(c.far + 0.5 * c.tilt < c.near) == lightFirst ? 0 : 1];
            const viewer::tileCulling culling(list, frame.camera, frame.direction);
            const viewer::preparedBodies prepared(list, frame.camera, frame.direction);
            const coverage::oracle oracle(frame.camera, frame.direction, coverage::trianglesOf(list),
                                          list.nearDistance);
            std::vector<int> lights;
            std::vector<int> others;
            for (int i = 0; i < 2; ++i) {
                (i < list.lightCount ? lights : others).push_back(i);
            }
            const windowCover cover =
                culling.cover(bj, bi, bj + 3 + side, bi + 3 + side, lights, others, prepared);
            EXPECT_EQ(int(cover.what), int(c.expected));
            if (cover.what == kind::whole) {
                // The nearer of the two.
                EXPECT_EQ(cover.owner, nearer);
            }
            if (cover.what != kind::unknown) {
                checkBlock(list, frame, oracle, cover, bj, bi, cols, rows);
            }
        }
    }
}
