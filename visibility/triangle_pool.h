#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tri2d {

// Keeps the memory of a worker's triangles between pixels. A triangle made with `new (pool) triangle`
// goes back to its pool when it is deleted, wherever that happens, and the pool hands the room out again;
// a triangle made without a pool lives on the heap. A pool serves one thread at a time and must outlive
// every triangle made from it.
class trianglePool {
  public:
    trianglePool() = default;
    trianglePool(const trianglePool&) = delete;
    trianglePool& operator=(const trianglePool&) = delete;
    ~trianglePool();

    // Room for one triangle and its header, and the same room handed back.
    void* take();
    void give(void* room);

    // Rooms made so far: the pool's high-water mark.
    int capacity() const { return capacity_; }

  private:
    struct freeRoom {
        freeRoom* next;
    };
    [[maybe_unused]] freeRoom* free_ = nullptr; // unused when every triangle comes from the heap
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    int capacity_ = 0;
};

} // namespace tri2d
