#include "visibility/triangle_pool.h"

#include <new>

#include "visibility/records.h"

namespace tri2d {

namespace {

// Every triangle's memory starts with a header naming the pool it came from (null: the heap), so that
// deleting it through any owner returns it to the right place.
struct alignas(std::max_align_t) roomHeader {
    trianglePool* home;
};
constexpr std::size_t kHeaderSize = sizeof(roomHeader);
constexpr std::size_t kRoomSize = (kHeaderSize + sizeof(triangle) + alignof(std::max_align_t) - 1) /
                                  alignof(std::max_align_t) * alignof(std::max_align_t);
// Rooms are made in blocks of this many; a pixel and its light views use a few dozen at a time.
[[maybe_unused]] constexpr int kRoomsPerBlock = 256; // unused when every triangle comes from the heap

} // namespace

trianglePool::~trianglePool() = default;

void* trianglePool::take() {
#ifdef PENUMBRA_SANITIZED
    // Under the sanitizers every triangle comes from the heap, so that a use after delete is caught.
    return ::operator new(kRoomSize);
#else
    if (free_ == nullptr) {
        blocks_.emplace_back(new unsigned char[kRoomSize * kRoomsPerBlock]);
        unsigned char* block = blocks_.back().get();
        for (int k = kRoomsPerBlock - 1; k >= 0; --k) {
            free_ = new (block + k * kRoomSize) freeRoom{free_};
        }
        capacity_ += kRoomsPerBlock;
    }
    freeRoom* room = free_;
    free_ = room->next;
    return room;
#endif
}

void trianglePool::give(void* room) {
#ifdef PENUMBRA_SANITIZED
    ::operator delete(room);
#else
    free_ = new (room) freeRoom{free_};
#endif
}

void* triangle::operator new(std::size_t size) {
    return triangle::operator new(size, nullptr);
}

void* triangle::operator new(std::size_t size, trianglePool* pool) {
    unsigned char* room = nullptr;
    if (pool != nullptr && size == sizeof(triangle)) {
        room = static_cast<unsigned char*>(pool->take());
    } else {
        room = static_cast<unsigned char*>(::operator new(kHeaderSize + size));
        pool = nullptr;
    }
    new (room) roomHeader{pool};
    return room + kHeaderSize;
}

void triangle::operator delete(void* p) {
    if (p == nullptr) {
        return;
    }
    unsigned char* room = static_cast<unsigned char*>(p) - kHeaderSize;
    trianglePool* home = std::launder(reinterpret_cast<roomHeader*>(room))->home;
    if (home != nullptr) {
        home->give(room);
    } else {
        ::operator delete(room);
    }
}

void triangle::operator delete(void* p, trianglePool*) {
    triangle::operator delete(p);
}

} // namespace tri2d
