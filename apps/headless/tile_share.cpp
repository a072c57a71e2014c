/*
 * Deals tile numbers out in turn and copies the pixels of listed tiles between an image and a flat
 * byte buffer. The buffer holds pixels only, no tile numbers or sizes, so packing and unpacking
 * must be given the same list, tile side and image size. The list follows from the tile count,
 * rank and number of ranks alone, so a receiver can rebuild the sender's list.
 */
#include "apps/headless/tile_share.h"

#include <cstring>

#include "render/render_frame.h"

namespace {

// A pixel travels as its weighted colour, then its four packed bytes.
constexpr std::size_t kPackedPixel = sizeof(fcolor) + 4;

} // namespace

// Of 10 tiles, rank 1 of 3 gets 1, 4 and 7. A rank outside 0..ranks-1 gets an empty list.
std::vector<int> rankTiles(int tiles, int rank, int ranks) {
    std::vector<int> mine;
    if (ranks < 1 || rank < 0 || rank >= ranks) {
        return mine;
    }
    // An upper bound: 10 tiles over 3 ranks reserve 4, which rank 0 fills with 0, 3, 6 and 9.
    mine.reserve(static_cast<std::size_t>(tiles / ranks + 1));
    for (int t = rank; t < tiles; t += ranks) {
        mine.push_back(t);
    }
    return mine;
}

// Sums each tile's own rectangle, so tiles of different sizes are counted correctly.
std::size_t packedTileSize(const renderedImage& image, int tileSide, const std::vector<int>& tiles) {
    std::size_t pixels = 0;
    for (int tile : tiles) {
        const tileRect r = tileBounds(image, tileSide, tile);
        pixels += static_cast<std::size_t>(r.j1 - r.j0) * static_cast<std::size_t>(r.i1 - r.i0);
    }
    return pixels * kPackedPixel;
}

std::vector<std::uint8_t> packTiles(const renderedImage& image, int tileSide, const std::vector<int>& tiles) {
    std::vector<std::uint8_t> bytes(packedTileSize(image, tileSide, tiles));
    std::uint8_t* out = bytes.data();
    for (int tile : tiles) {
        const tileRect r = tileBounds(image, tileSide, tile);
        for (int i = r.i0; i < r.i1; ++i) {
            for (int j = r.j0; j < r.j1; ++j) {
                // The row is widened before the multiplication, so a large image does not overflow
                // int.
                const std::size_t index = static_cast<std::size_t>(i) * image.cols + j;
                std::memcpy(out, &image.colors[index], sizeof(fcolor));
                std::memcpy(out + sizeof(fcolor), &image.rgba[4 * index], 4);
                out += kPackedPixel;
            }
        }
    }
    return bytes;
}

// bytes must hold packedTileSize of these tiles, as no length is passed. The loops must keep the
// order of packTiles.
void unpackTiles(const std::uint8_t* bytes, int tileSide, const std::vector<int>& tiles,
                 renderedImage& image) {
    const std::uint8_t* in = bytes;
    for (int tile : tiles) {
        const tileRect r = tileBounds(image, tileSide, tile);
        for (int i = r.i0; i < r.i1; ++i) {
            for (int j = r.j0; j < r.j1; ++j) {
                const std::size_t index = static_cast<std::size_t>(i) * image.cols + j;
                std::memcpy(&image.colors[index], in, sizeof(fcolor));
                std::memcpy(&image.rgba[4 * index], in + sizeof(fcolor), 4);
                in += kPackedPixel;
            }
        }
    }
}
