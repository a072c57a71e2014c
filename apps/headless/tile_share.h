#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct renderedImage;

// How the tiles of one image are shared among the processes of a run, and how a process's finished tiles
// travel to the one that writes the file. Nothing here knows how the bytes travel.

// The tiles of an image of `tiles` tiles that process `rank` of `ranks` renders: every ranks-th tile from
// the rank's own, so that each process gets tiles from every part of the image and the costly ones spread.
std::vector<int> rankTiles(int tiles, int rank, int ranks);

// Tiles are of side tileSide, as tileBounds numbers them.

// The pixels of the listed tiles of image, in that order, each as its weighted colour followed by its
// packed bytes, in this machine's representation.
std::vector<std::uint8_t> packTiles(const renderedImage& image, int tileSide, const std::vector<int>& tiles);

// The size packTiles gives the listed tiles.
std::size_t packedTileSize(const renderedImage& image, int tileSide, const std::vector<int>& tiles);

// Stores what packTiles made of the listed tiles of an image of the same size back into image.
void unpackTiles(const std::uint8_t* bytes, int tileSide, const std::vector<int>& tiles,
                 renderedImage& image);
