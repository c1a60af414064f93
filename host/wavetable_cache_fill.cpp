/*
 * Fills the cache in two phases. Under one short lock it collects the missing indices, then,
 * unlocked, it drops user files whose stamp matches their recorded failure. The rest load in
 * parallel, and each task takes the lock again to store its table or its failure stamp.
 */
#include "host/wavetable_cache_fill.hpp"

#include <filesystem>
#include <memory>
#include <vector>

#include "host/parallel_tasks.hpp"
#include "host/wavetable_loader.hpp"

namespace tamberline::host {

void fill_wavetable_cache(Guarded<WavetableCache>& cache, const WavetableCatalog& catalog,
                          std::span<const std::uint64_t> ids) {
    if (ids.empty()) return;
    std::vector<MissingWavetable> missing;
    {
        const auto lock = cache.lock();
        if (!lock) return;
        missing = missing_wavetables(**lock, ids);
    }
    struct Load {
        std::uint64_t index = 0;
        const std::filesystem::path* file = nullptr;
        FileStamp stamp;  // taken before reading, so a change during the read is seen next time
    };
    std::vector<Load> loads;
    for (const auto& wanted : missing) {
        Load load{wanted.index, nullptr, {}};
        if (const auto* entry = catalog.entry(wanted.index); entry && entry->path) {
            load.file = &*entry->path;
            load.stamp = file_stamp(*load.file);
            // A file that is still absent matches too, as both stamps are the default. Without a
            // recorded failure the optional is empty and equals no stamp.
            if (wanted.failed_file == load.stamp) continue;
        }
        loads.push_back(load);
    }
    run_tasks_in_parallel(loads.size(), hardware_thread_count(), [&](std::size_t i) {
        const auto& load = loads[i];
        auto loaded = load_catalog_wavetable(catalog, load.index);
        // With no file there is no stamp to record, so the next fill tries this index again.
        if (!loaded && !load.file) return;
        std::vector<engine::SharedWavetable> removed;  // outlives the lock: freed after unlocking
        const auto lock = cache.lock();
        if (!lock) return;
        if (loaded) {
            removed = insert_wavetable(
                **lock, load.index, std::make_shared<const engine::LoadedWavetable>(std::move(*loaded)), ids);
        } else {
            (*lock)->failed_files[load.index] = load.stamp;
        }
    });
}

}  // namespace tamberline::host
