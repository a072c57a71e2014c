#include "render/vertex_store.h"

namespace viewer {

void vertexStore::reserve(int n) {
    if (n > capacity_) {
        blocks_.push_back(
            {std::unique_ptr<tri2d::vertex[]>(new tri2d::vertex[n - capacity_]), capacity_, n - capacity_});
        capacity_ = n;
    }
}

tri2d::vertex* vertexStore::append(const tri2d::vertex& v) {
    if (count_ >= capacity_) {
        reserve(2 * count_ + 16);
    }
    while (count_ >= blocks_[current_].first + blocks_[current_].size) {
        ++current_;
    }
    block& b = blocks_[current_];
    tri2d::vertex* slot = &b.items[count_ - b.first];
    *slot = v;
    ++count_;
    return slot;
}

tri2d::vertex& vertexStore::operator[](int i) {
    int k = current_;
    while (i < blocks_[k].first) {
        --k;
    }
    while (i >= blocks_[k].first + blocks_[k].size) {
        ++k;
    }
    return blocks_[k].items[i - blocks_[k].first];
}

} // namespace viewer
