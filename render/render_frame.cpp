#include "render/render_frame.h"

#include <algorithm>
#include <cmath>

#include "bodies/body.h"
#include "bodies/hull_weigher.h"
#include "bodies/scene.h"
#include "render/ray_camera.h"
#include "render/view.h"

namespace {

// 1.0 packs to 255 and 0.5 to 127.
constexpr double kPackScale = 255.9;

} // namespace

int imageDivisor(const frameSettings& settings) {
    int divisor = 4;
    if (settings.lowResolution) {
        divisor = 16;
    }
    if (settings.fullResolution) {
        divisor = 1;
    }
    return divisor;
}

std::uint8_t packChannel(float value) {
    if (!(value >= 0)) {
        return 0; // below 0, or not a number
    }
    if (value > 1) {
        return 255;
    }
    return static_cast<std::uint8_t>(value * kPackScale);
}

rayCamera frameCamera(const frameSettings& settings, int cols, int rows) {
    // The navigation world is z-up, the scene y-up: (x, y, z) maps to (x, z, -y).
    const fvec3& p = settings.position;
    const fvec3& b = settings.back;
    const fvec3& u = settings.up;
    const vec3 eye = {p.x, p.z, -p.y};
    // In double precision: the back axis is a unit vector, and far from the origin a single-precision
    // difference would turn the view by up to an ulp of the eye's coordinates.
    const vec3 target = {static_cast<double>(p.x) - b.x, static_cast<double>(p.z) - b.z,
                         -(static_cast<double>(p.y) - b.y)};
    const vec3 up = {u.x, u.z, -u.y};
    rayCamera camera;
    camera.lookAt(eye, target, up);
    camera.setImage(cols, rows, settings.fov);
    return camera;
}

bool frameCameraIsFinite(const frameSettings& settings) {
    const int divisor = imageDivisor(settings);
    const int cols = std::max(1, static_cast<int>(settings.windowWidth) / divisor);
    const int rows = std::max(1, static_cast<int>(settings.windowHeight) / divisor);
    return frameCamera(settings, cols, rows).finite();
}

bool imageIsFinite(const renderedImage& image) {
    for (const fcolor& c : image.colors) {
        if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a)) {
            return false;
        }
    }
    return true;
}

renderedImage renderImage(const bodyList& list, const frameSettings& settings, renderProgress* progress) {
    const int divisor = imageDivisor(settings);
    renderedImage image;
    image.cols = std::max(0, static_cast<int>(settings.windowWidth) / divisor);
    image.rows = std::max(0, static_cast<int>(settings.windowHeight) / divisor);
    if (image.cols == 0 || image.rows == 0) {
        return image;
    }
    image.rgba.assign(static_cast<size_t>(image.cols) * image.rows * 4, 0);
    image.colors.assign(static_cast<size_t>(image.cols) * image.rows, fcolor{});

    const int side = settings.wideFootprint ? 5 : 1;
    const float weight = static_cast<float>(1.0 / (side * side));

    const fvec3& b = settings.back;
    const vec3 direction = {-b.x, -b.z, b.y};
    const rayCamera camera = frameCamera(settings, image.cols, image.rows);

    const area_hullWeigher weigher;
    for (int i = 0; i < image.rows; ++i) {
        for (int j = 0; j < image.cols; ++j) {
            viewer::view pixel(camera, direction, list, weigher, {1});
            const double x0 = j;
            const double y0 = i;
            const double x1 = j + side;
            const double y1 = i + side;
            pixel.addEdge({x1, y1}, {x0, y1});
            pixel.addEdge({x0, y1}, {x0, y0});
            pixel.addEdge({x0, y0}, {x1, y0});
            pixel.addEdge({x1, y0}, {x1, y1});
            pixel.run();
            fcolor c = pixel.gather();
            c = {c.r * weight, c.g * weight, c.b * weight, c.a * weight};
            pixel.clear();
            const size_t index = static_cast<size_t>(i) * image.cols + j;
            image.colors[index] = c;
            std::uint8_t* bytes = &image.rgba[4 * index];
            bytes[0] = packChannel(c.r);
            bytes[1] = packChannel(c.g);
            bytes[2] = packChannel(c.b);
            bytes[3] = 255;
        }
        if (progress != nullptr) {
            progress->rowDone(i + 1, image.rows);
        }
    }
    return image;
}

const bodyList& sceneBodyList() {
    static const std::unique_ptr<bodyList> list = buildScene();
    return *list;
}
