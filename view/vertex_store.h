#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "visibility/records.h"

namespace viewer {

static_assert(std::is_trivially_destructible_v<tri2d::vertex>,
              "vertices are dropped without being destroyed");

// The view's vertices. Triangles and polygons hold vertices by address, so the store never moves a
// vertex once made: it grows by adding blocks, and clear() keeps the blocks for reuse.
class vertexStore {
  public:
    vertexStore() = default;
    vertexStore(const vertexStore&) = delete;
    vertexStore& operator=(const vertexStore&) = delete;

    // Makes room for n vertices in one block before the first append.
    void reserve(int n);

    // Appends a vertex; when the store is full, a block is added that brings the capacity to 2*count + 16.
    tri2d::vertex* append(const tri2d::vertex& v) {
        if (next_ == end_) {
            nextBlock();
        }
        tri2d::vertex* made = new (next_->bytes) tri2d::vertex(v);
        ++next_;
        ++count_;
        return made;
    }

    tri2d::vertex& operator[](int i);
    int count() const { return count_; }
    int capacity() const { return capacity_; }
    void clear() {
        count_ = 0;
        current_ = 0;
        next_ = nullptr;
        end_ = nullptr;
        if (!blocks_.empty()) {
            next_ = blocks_[0].items.get();
            end_ = next_ + blocks_[0].size;
        }
    }

  private:
    // Room for one vertex, left uninitialised until a vertex is made in it: a view reserves hundreds of
    // vertices per pixel and uses a few.
    struct slot {
        alignas(tri2d::vertex) unsigned char bytes[sizeof(tri2d::vertex)];
    };
    struct block {
        std::unique_ptr<slot[]> items;
        int first = 0; // index of the block's first vertex
        int size = 0;
    };
    // Makes the block after the current one (or a new block) receive the appends.
    void nextBlock();

    std::vector<block> blocks_;
    int current_ = 0; // the block that receives the next append
    int count_ = 0;
    int capacity_ = 0;
    slot* next_ = nullptr; // the current block's next free slot and its end
    slot* end_ = nullptr;
};

} // namespace viewer
