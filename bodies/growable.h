#pragma once

#include <algorithm>
#include <memory>

// A growable array {items, capacity, count}. An append that finds the array full replaces the storage
// by one of capacity 2*count + 16; arrays never shrink, and clear() only sets the count to 0.
// Elements move when the storage is replaced, so nothing may hold their addresses.
template <class T> struct growable {
    std::unique_ptr<T[]> items;
    int capacity = 0;
    int count = 0;

    growable() = default;
    growable(const growable&) = delete;
    growable& operator=(const growable&) = delete;
    growable(growable&&) noexcept = default;
    growable& operator=(growable&&) noexcept = default;

    // Gives the array an exact capacity, as some arrays get when they are made; never shrinks it.
    void reserveExact(int n) {
        if (n <= capacity) {
            return;
        }
        std::unique_ptr<T[]> next(new T[n]);
        std::copy(items.get(), items.get() + count, next.get());
        items = std::move(next);
        capacity = n;
    }

    void append(const T& value) {
        if (count >= capacity) {
            reserveExact(2 * count + 16);
        }
        items[count] = value;
        ++count;
    }

    void clear() { count = 0; }
    bool empty() const { return count == 0; }

    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    T* begin() { return items.get(); }
    T* end() { return items.get() + count; }
    const T* begin() const { return items.get(); }
    const T* end() const { return items.get() + count; }
};
