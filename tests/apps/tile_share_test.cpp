/*
 * Checks that dividing a frame's tiles among ranks loses none, repeats none and changes no sample.
 * The first test covers the division alone. The second renders each rank's share, passes it
 * through packTiles and unpackTiles, and compares the assembled image with a single-threaded
 * render of the whole frame. The third checks that renderTiles writes only to the tiles it is
 * given. Packing and unpacking must use the same tile side and tile list, because unpackTiles is
 * given no byte count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "apps/headless/image_output.h"
#include "apps/headless/tile_share.h"
#include "bodies/builtin_scene.h"
#include "render/render_frame.h"
#include "tests/support/command_line.h"

// What the processes of a run do with an image's tiles, without the processes: each renders its share
// into an image of its own, packs it, and the first unpacks every share into one image.

namespace {

// Counts the rows reported and remembers the last report.
class lastRow final : public renderProgress {
  public:
    // Reports must rise strictly, starting above zero, even when several threads render. A
    // repeated or falling count fails here.
    void rowDone(int rowsDone, int rows) override {
        EXPECT_GT(rowsDone, done);
        done = rowsDone;
        total = rows;
    }
    int done = 0;
    int total = 0;
};

} // namespace

TEST(rankTiles, EveryTileToExactlyOneRankInOrder) {
    // The counts include no tiles at all and far more ranks than tiles: 5 tiles over 200 ranks
    // must leave at least 195 shares empty.
    for (int tiles : {0, 1, 2, 5, 48, 193}) {
        for (int ranks : {1, 2, 3, 4, 7, 200}) {
            SCOPED_TRACE(std::to_string(tiles) + " tiles over " + std::to_string(ranks) + " ranks");
            std::vector<int> owners(static_cast<size_t>(tiles), 0);
            for (int rank = 0; rank < ranks; ++rank) {
                const std::vector<int> mine = rankTiles(tiles, rank, ranks);
                for (size_t k = 0; k < mine.size(); ++k) {
                    ASSERT_GE(mine[k], 0);
                    ASSERT_LT(mine[k], tiles);
                    // Strictly rising order also rules out a tile listed twice in one share. The k
                    // == 0 test comes first so that mine[-1] is never read.
                    EXPECT_TRUE(k == 0 || mine[k - 1] < mine[k]);
                    ++owners[static_cast<size_t>(mine[k])];
                }
                // Shares differ by at most one tile.
                EXPECT_LE(static_cast<int>(mine.size()), tiles / ranks + 1);
                // For 48 tiles over 7 ranks a share is 6 or 7. For 48 over 4 the upper bound alone
                // would allow 13, but with at least 12 each and every tile owned once, all shares
                // are exactly 12.
                EXPECT_GE(static_cast<int>(mine.size()), tiles / ranks);
            }
            for (int t = 0; t < tiles; ++t) {
                EXPECT_EQ(owners[static_cast<size_t>(t)], 1) << "tile " << t;
            }
        }
    }
}

TEST(renderTiles, SharesAssembledGiveTheImageOfOneProcess) {
    struct cameraCase {
        const char* name;
        std::vector<std::string> args;
    };
    const cameraCase cases[] = {
        {"full resolution, partial tiles", {"--size", "100x75", "--divisor", "1"}},
        {"converged shading, fine tiles", {"--size", "100x75", "--divisor", "1", "--shading", "converged"}},
        {"from the side, wide footprint",
         {"--size", "400x300", "--footprint", "5", "--eye", "3,-2,1.5", "--target", "0,0,0.3"}},
    };
    for (const cameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        const frameSettings settings = commandFor(c.args).settings;
        // The reference uses one thread and no tile list, so both the thread count and the
        // division are put to the test against it.
        const renderedImage whole = renderImage(sceneBodyList(), settings, nullptr, 1);
        const std::vector<std::uint8_t> packed = packedRgb(whole);
        const std::vector<float> linear = linearRgb(whole);
        for (int ranks : {1, 2, 3, 4}) {
            for (int threads : {1, 3}) {
                SCOPED_TRACE(std::to_string(ranks) + " ranks, " + std::to_string(threads) + " threads");
                renderedImage assembled = blankImage(settings);
                // The tile side comes from the settings, not from kTileSide, because it can differ
                // between frames.
                const int tileSide = frameTileSide(settings);
                const int tiles = tileCount(assembled, tileSide);
                // Shares are unpacked from the last rank to the first, so the result may not rely
                // on rank 0 arriving first.
                for (int rank = ranks - 1; rank >= 0; --rank) {
                    const std::vector<int> mine = rankTiles(tiles, rank, ranks);
                    // A new image for each rank, as separate processes would have, keeps other
                    // ranks' pixels out of the share. The progress object is new too, since its
                    // count must start again from zero.
                    renderedImage share = blankImage(settings);
                    lastRow progress;
                    renderTiles(sceneBodyList(), settings, mine, share, &progress, threads);
                    const std::vector<std::uint8_t> bytes = packTiles(share, tileSide, mine);
                    EXPECT_EQ(bytes.size(), packedTileSize(share, tileSide, mine));
                    unpackTiles(bytes.data(), tileSide, mine, assembled);
                    // The last report covers the share, rounded up to whole rows.
                    EXPECT_EQ(progress.done, progress.total);
                    // Each packed pixel takes one fcolor and 4 bytes, so the division gives the
                    // share's pixels. Adding cols - 1 rounds up: 3750 pixels at 100 columns make
                    // (3750 + 99) / 100 = 38 rows.
                    EXPECT_EQ(progress.total,
                              static_cast<int>((bytes.size() / (sizeof(fcolor) + 4) + share.cols - 1) /
                                               share.cols));
                }
                EXPECT_EQ(packedRgb(assembled), packed);
                // Bit for bit: the samples as the PFM and OpenEXR files hold them.
                const std::vector<float> samples = linearRgb(assembled);
                // memcmp reads samples.size() floats from both buffers, so unequal sizes must stop
                // the test first.
                ASSERT_EQ(samples.size(), linear.size());
                EXPECT_EQ(std::memcmp(samples.data(), linear.data(), samples.size() * sizeof(float)), 0);
            }
        }
    }
}

TEST(renderTiles, LeavesTheOtherTilesAlone) {
    const frameSettings settings = commandFor({"--size", "100x75", "--divisor", "1"}).settings;
    renderedImage image = blankImage(settings);
    const int tiles = tileCount(image, kTileSide);
    ASSERT_EQ(tiles, 7 * 5);
    // Rank 1 of 2 is expected to own the odd tiles; the t % 2 check below depends on this
    // alternating division.
    const std::vector<int> odd = rankTiles(tiles, 1, 2);
    renderTiles(sceneBodyList(), settings, odd, image, nullptr, 2);
    const renderedImage whole = renderImage(sceneBodyList(), settings, nullptr, 2);
    for (int t = 0; t < tiles; ++t) {
        // The bounds are half-open, and tiles at the image's edge may be smaller than kTileSide.
        const tileRect r = tileBounds(image, kTileSide, t);
        for (int i = r.i0; i < r.i1; ++i) {
            for (int j = r.j0; j < r.j1; ++j) {
                const size_t index = static_cast<size_t>(i) * image.cols + j;
                // Null marks a tile that was not asked for, whose bytes must still be the zeros of
                // blankImage. Odd tiles must match the whole render byte for byte.
                const std::uint8_t* expected = t % 2 == 1 ? &whole.rgba[4 * index] : nullptr;
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(image.rgba[4 * index + k], expected != nullptr ? expected[k] : 0)
                        << "tile " << t << " pixel " << j << "," << i;
                }
            }
        }
    }
}
