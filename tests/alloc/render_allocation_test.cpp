// Counts heap allocations while frames render. This test binary replaces the global operator new, so it
// stays apart from the other tests.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "apps/framing.h"
#include "bodies/builtin_scene.h"
#include "render/render_frame.h"

namespace {

std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Heap allocations made while one frame of the start camera renders on one thread.
long allocationsForFrame(float windowWidth, float windowHeight, bool converged, int bounces) {
    frameSettings settings = startFrameSettings();
    settings.convergedShading = converged;
    settings.bounces = bounces;
    settings.windowWidth = windowWidth;
    settings.windowHeight = windowHeight;
    const long before = allocations.load();
    const renderedImage image = renderImage(sceneBodyList(), settings, nullptr, 1);
    const long made = allocations.load() - before;
    EXPECT_EQ(image.cols, static_cast<int>(windowWidth) / 4);
    return made;
}

} // namespace

TEST(renderAllocations, NoneGrowWithThePixelCount) {
#ifdef PENUMBRA_SANITIZED
    GTEST_SKIP() << "under the sanitizers triangles come from the heap, so that a use after delete is caught";
#endif
    sceneBodyList(); // the scene is built once, before counting
    // The image's two arrays and the worker's scratch state are made per frame; nothing per pixel.
    const struct {
        const char* name;
        bool converged;
        int bounces;
    } modes[] = {{"one point per piece", false, 0},
                 {"converged shading", true, 0},
                 {"one bounce", false, 1},
                 {"converged shading with one bounce", true, 1}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        const long small = allocationsForFrame(256, 192, m.converged, m.bounces); // 64 x 48 pixels
        const long large = allocationsForFrame(512, 384, m.converged, m.bounces); // 128 x 96 pixels
        if (!m.converged && m.bounces == 0) {
            RecordProperty("allocationsPerFrame", static_cast<int>(small));
        }
        EXPECT_EQ(small, large);
        EXPECT_GT(small, 0);
    }
}
