/*
 * Keeps retired references in a vector sized at construction, of which the first size_ slots are
 * in use; retire fills the next slot and drop_all empties them.
 */
#include "engine/core/retired_tables.hpp"

#include <utility>

namespace tamberline::engine {

RetiredTables::RetiredTables(std::size_t capacity) : slots_(capacity) {}

RetiredTables::RetiredTables(RetiredTables&& other) noexcept
    : slots_(std::move(other.slots_)), size_(std::exchange(other.size_, 0)), overflows_(std::exchange(other.overflows_, 0)) {
    // Leaves the source with no slots, so retiring into it counts as an overflow.
    other.slots_.clear();
}

RetiredTables& RetiredTables::operator=(RetiredTables&& other) noexcept {
    slots_ = std::move(other.slots_);
    size_ = std::exchange(other.size_, 0);
    overflows_ = std::exchange(other.overflows_, 0);
    other.slots_.clear();
    return *this;
}

void RetiredTables::retire(SharedWavetable& table) noexcept {
    if (!table) return;
    if (size_ == slots_.size()) {
        ++overflows_;
        table.reset();
        return;
    }
    // The move leaves the caller's reference null without freeing a table.
    slots_[size_++] = std::move(table);
}

void RetiredTables::swap(RetiredTables& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(size_, other.size_);
    std::swap(overflows_, other.overflows_);
}

void RetiredTables::drop_all() noexcept {
    // Slots are reset, not removed, so the capacity stays; overflows_ keeps its count.
    for (std::size_t i = 0; i < size_; ++i) slots_[i].reset();
    size_ = 0;
}

}  // namespace tamberline::engine
