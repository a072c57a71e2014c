#pragma once

#include <cstdint>
#include <vector>

#include "bodies/fcolor.h"
#include "render/aov.h"
#include "render/frame_settings.h"

// The renderer's image: cols x rows pixels, row 0 at the bottom.
struct renderedImage {
    int cols = 0;
    int rows = 0;
    std::vector<std::uint8_t> rgba; // 4 bytes per pixel at offset 4*(i*cols + j)
    std::vector<fcolor> colors;     // the weighted colours before packing, same order
    aovPlanes aovs;                 // the auxiliary outputs asked for (none unless allocated)
};

// Whether every sample of the image is a finite number.
bool imageIsFinite(const renderedImage& image);

// The frame's image with every sample zero, sized as renderImage sizes it.
renderedImage blankImage(const frameSettings& settings);

// The number of tiles of side tileSide of an image, numbered row by row from the bottom left: tile t
// covers the columns from (t % tileColumns) * tileSide and the rows from (t / tileColumns) * tileSide.
int tileCount(const renderedImage& image, int tileSide);

// The pixel rectangle [j0, j1) x [i0, i1) of one tile.
struct tileRect {
    int j0 = 0;
    int i0 = 0;
    int j1 = 0;
    int i1 = 0;
};
tileRect tileBounds(const renderedImage& image, int tileSide, int tile);

// Packs one colour channel: below 0 gives 0, above 1 gives 255, otherwise value * 255.9 truncated.
std::uint8_t packChannel(float value);

// A number of output levels in colour units.
double levelsToColour(double levels);
