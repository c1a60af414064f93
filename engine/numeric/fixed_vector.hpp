#pragma once
// A vector with its capacity inside: the lists the render path keeps never allocate.
// Pushing past capacity drops the value (callers size capacities for the worst case).
#include <array>
#include <cstddef>

namespace tamberline::engine {

template <class T, std::size_t Capacity>
class FixedVector {
public:
    using value_type = T;
    bool push_back(const T& v) {
        if (size_ == Capacity) return false;
        items_[size_++] = v;
        return true;
    }
    void clear() { size_ = 0; }
    void pop_back() { if (size_) --size_; }
    void resize(std::size_t n) { size_ = n < Capacity ? n : Capacity; }
    // Removes the element at `index`, keeping the order of the rest.
    void erase(std::size_t index) {
        for (std::size_t i = index + 1; i < size_; ++i) items_[i - 1] = items_[i];
        if (index < size_) --size_;
    }
    // Removes every element for which pred holds, keeping the order of the rest.
    template <class Pred>
    void erase_if(Pred pred) {
        std::size_t out = 0;
        for (std::size_t i = 0; i < size_; ++i)
            if (!pred(items_[i])) items_[out++] = items_[i];
        size_ = out;
    }
    bool contains(const T& v) const {
        for (std::size_t i = 0; i < size_; ++i)
            if (items_[i] == v) return true;
        return false;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == Capacity; }
    static constexpr std::size_t capacity() { return Capacity; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& back() { return items_[size_ - 1]; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + size_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + size_; }

private:
    std::array<T, Capacity> items_{};
    std::size_t size_ = 0;
};

}  // namespace tamberline::engine
