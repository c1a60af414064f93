#pragma once
// Wavetable references that the render thread has let go of. Dropping the last reference to a
// shared wavetable frees it, which must never happen on the render thread; voices therefore
// move the references they replace in here, and the owner hands them to another thread (or
// drops those it knows are still held elsewhere, such as by its running configuration).
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "engine/tables/loaded_wavetable.hpp"

namespace tamberline::engine {

class RetiredTables {
public:
    // Room for `capacity` references; allocates, so build it off the render thread.
    explicit RetiredTables(std::size_t capacity);

    // A moved-from list is empty, so its size never counts slots that went with the move.
    RetiredTables(const RetiredTables&) = default;
    RetiredTables& operator=(const RetiredTables&) = default;
    RetiredTables(RetiredTables&& other) noexcept;
    RetiredTables& operator=(RetiredTables&& other) noexcept;

    // Moves `table` in (a null reference is ignored). When full, the reference is dropped where
    // it is and counted in overflows(): the owner sizes the capacity so that this never happens.
    void retire(SharedWavetable& table) noexcept;

    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return slots_.size(); }
    std::size_t overflows() const noexcept { return overflows_; }
    bool empty() const noexcept { return size_ == 0; }

    // The references kept so far, oldest first.
    std::span<const SharedWavetable> tables() const noexcept { return {slots_.data(), size_}; }

    // Exchanges the contents with another list in constant time, without allocating: the render
    // thread can trade a full list for an empty one that another thread sent it.
    void swap(RetiredTables& other) noexcept;

    // Drops every reference, freeing the tables nobody else holds. Not on the render thread.
    void drop_all() noexcept;

private:
    std::vector<SharedWavetable> slots_;
    std::size_t size_ = 0;
    std::size_t overflows_ = 0;
};

}  // namespace tamberline::engine
