/*
 * Holds vertices in a list of blocks; growth adds a block and moves no vertex, so pointers from
 * append survive later appends.
 */
#include "render/vertex_store.h"

#include <new>

namespace viewer {

void vertexStore::reserve(int n) {
    if (n > capacity_) {
        blocks_.push_back({std::unique_ptr<slot[]>(new slot[n - capacity_]), capacity_, n - capacity_});
        capacity_ = n;
    }
}

tri2d::vertex* vertexStore::append(const tri2d::vertex& v) {
    if (count_ >= capacity_) {
        // Starting empty, this makes 16 slots; at 16 vertices it adds a block of 32, for 48.
        reserve(2 * count_ + 16);
    }
    while (count_ >= blocks_[current_].first + blocks_[current_].size) {
        ++current_;
    }
    block& b = blocks_[current_];
    tri2d::vertex* made = new (b.items[count_ - b.first].bytes) tri2d::vertex(v);
    ++count_;
    return made;
}

tri2d::vertex& vertexStore::operator[](int i) {
    // The search starts at the block append last filled, so recent indices take few steps.
    int k = current_;
    while (i < blocks_[k].first) {
        --k;
    }
    while (i >= blocks_[k].first + blocks_[k].size) {
        ++k;
    }
    return *std::launder(reinterpret_cast<tri2d::vertex*>(blocks_[k].items[i - blocks_[k].first].bytes));
}

} // namespace viewer
