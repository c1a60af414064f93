#include "host/wavetable_cache_fill.hpp"

#include <filesystem>
#include <memory>
#include <vector>

#include "host/parallel_tasks.hpp"
#include "host/wavetable_loader.hpp"

namespace tamberline::host {

void fill_wavetable_cache(WavetableCache& cache, const WavetableCatalog& catalog,
                          std::span<const std::uint64_t> ids) {
    if (ids.empty()) return;
    struct Load {
        std::uint64_t index = 0;
        const std::filesystem::path* file = nullptr;
        FileStamp stamp;  // taken before reading, so a change during the read is seen next time
    };
    std::vector<Load> loads;
    for (const auto& missing : cache.missing(ids)) {
        Load load{missing.index, nullptr, {}};
        if (const auto* entry = catalog.entry(missing.index); entry && entry->path) {
            load.file = &*entry->path;
            load.stamp = file_stamp(*load.file);
            if (missing.failed_file == load.stamp) continue;
        }
        loads.push_back(load);
    }
    run_tasks_in_parallel(loads.size(), hardware_thread_count(), [&](std::size_t i) {
        const auto& load = loads[i];
        auto table = load_catalog_wavetable(catalog, load.index);
        if (table) {
            cache.insert(load.index, std::make_shared<const engine::LoadedWavetable>(std::move(*table)),
                         ids);
        } else if (load.file) {
            cache.remember_failed_file(load.index, load.stamp);
        }
    });
}

}  // namespace tamberline::host
