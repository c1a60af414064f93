#include "app/allocator_pools.hpp"

#include <malloc.h>

#include <vector>

namespace tamberline::app {

void bound_allocator_pools() {
    // Two pools serve every thread; blocks of 256 KiB and more are mapped on their own and
    // unmapped when freed, and a free top of a pool beyond 1 MiB goes back at once. Set values
    // also stop the allocator from raising these limits by itself.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

bool holds_more_values_than(const nlohmann::json& tree, std::size_t limit) {
    // A walk with its own stack: the tree's depth is not this thread's concern.
    std::vector<const nlohmann::json*> pending{&tree};
    std::size_t seen = 0;
    if (limit == 0) return true;
    while (!pending.empty()) {
        const nlohmann::json* value = pending.back();
        pending.pop_back();
        ++seen;
        if (!value->is_array() && !value->is_object()) continue;
        // Every value waiting is one more to count.
        for (const auto& element : *value) {
            if (seen + pending.size() >= limit) return true;
            pending.push_back(&element);
        }
    }
    return false;
}

void give_back_free_memory() { malloc_trim(0); }

}  // namespace tamberline::app
