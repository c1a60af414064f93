/*
 * Replaces the global `operator new` and `operator delete` for the whole program, so allocations
 * inside libraries' C++ code that use them are seen too. The operators end in `allocate` and
 * `release`, which count only while a `CountAllocations` scope is open on the calling thread.
 * Direct calls to `malloc` are not counted.
 */
#include "testsupport/alloc_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local tamberline::testsupport::AllocCounts counts;

// Counts the attempt before it can fail. A size of 0 becomes 1, since `new` has to return a real
// pointer. `aligned_alloc` gets a multiple of the alignment: 100 bytes at 64 become 128.
void* allocate(std::size_t size, std::size_t align) {
    if (counting) ++counts.allocations;
    if (size == 0) size = 1;
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                : std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

// Deleting null is not counted. `free` takes memory from both `malloc` and `aligned_alloc`.
void release(void* p) noexcept {
    if (!p) return;
    if (counting) ++counts.frees;
    std::free(p);
}
}  // namespace

namespace tamberline::testsupport {
AllocCounts alloc_counts() { return counts; }
// Starts from zero, so scopes on one thread must not be nested: an inner one clears the outer's
// counts and ends its counting.
CountAllocations::CountAllocations() {
    counts = {};
    counting = true;
}
CountAllocations::~CountAllocations() { counting = false; }
// Reads the calling thread's counts, so ask on the thread that opened the scope.
std::size_t CountAllocations::allocations() const { return counts.allocations; }
std::size_t CountAllocations::frees() const { return counts.frees; }
}  // namespace tamberline::testsupport

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size, 0); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try { return allocate(size, 0); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
