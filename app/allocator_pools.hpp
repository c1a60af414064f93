#pragma once
// The allocator keeps what it frees for reuse, one pool per thread that allocates. Commands run on
// many threads, so without a bound every thread that once read a large command keeps its own pool
// at that size for good: the pools are bounded at start, and what a large command leaves free is
// handed back to the system once it is done.
#include <cstddef>

#include <nlohmann/json.hpp>

namespace tamberline::app {

// Values in a command's arguments beyond which the command counts as large: a whole patch with
// a full step sequence holds about six thousand.
inline constexpr std::size_t large_command_values = 50'000;

// Once, at start, before other threads run.
void bound_allocator_pools();

// Whether the tree holds more than `limit` values; looks at no more than that many.
bool holds_more_values_than(const nlohmann::json& tree, std::size_t limit);

// Returns the free memory of every pool to the system.
void give_back_free_memory();

}  // namespace tamberline::app
