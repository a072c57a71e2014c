#include "view/vertex_store.h"

#include <new>

namespace viewer {

void vertexStore::reserve(int n) {
    if (n > capacity_) {
        blocks_.push_back({std::unique_ptr<slot[]>(new slot[n - capacity_]), capacity_, n - capacity_});
        capacity_ = n;
        if (next_ == end_ && count_ == blocks_.back().first) {
            // The store was full (or empty): the new block receives the next append.
            current_ = static_cast<int>(blocks_.size()) - 1;
            next_ = blocks_.back().items.get();
            end_ = next_ + blocks_.back().size;
        }
    }
}

void vertexStore::nextBlock() {
    if (count_ >= capacity_) {
        reserve(2 * count_ + 16); // makes the new block current
        return;
    }
    // After a clear the blocks fill in order; the next one starts at the current count.
    while (count_ >= blocks_[current_].first + blocks_[current_].size) {
        ++current_;
    }
    block& b = blocks_[current_];
    next_ = b.items.get() + (count_ - b.first);
    end_ = b.items.get() + b.size;
}

tri2d::vertex& vertexStore::operator[](int i) {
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
