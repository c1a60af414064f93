#pragma once
// Counts heap allocations made by the current thread while a scope is open, so tests can
// prove that the audio path allocates nothing.
#include <cstddef>

namespace tamberline::testsupport {

// Allocations and frees on this thread since the last reset, counted only while counting().
struct AllocCounts {
    std::size_t allocations = 0;
    std::size_t frees = 0;
};

AllocCounts alloc_counts();

// While alive, every operator new/delete on this thread is counted.
class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
    std::size_t allocations() const;
    std::size_t frees() const;
};

}  // namespace tamberline::testsupport
