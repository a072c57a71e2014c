#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "apps/framing.h"
#include "render/frame_settings.h"
#include "render/image.h"

// The start frame in a small window at full resolution: an image of width x height pixels.
inline frameSettings smallFrame(int width, int height) {
    frameSettings s = startFrameSettings();
    s.windowWidth = static_cast<float>(width);
    s.windowHeight = static_cast<float>(height);
    s.fullResolution = true;
    return s;
}

// The largest difference of two images of one size in packed levels, over every byte.
inline int worstLevelDifference(const renderedImage& a, const renderedImage& b) {
    int worst = 0;
    for (std::size_t k = 0; k < a.rgba.size() && k < b.rgba.size(); ++k) {
        worst = std::max(worst, std::abs(int(a.rgba[k]) - int(b.rgba[k])));
    }
    return worst;
}
