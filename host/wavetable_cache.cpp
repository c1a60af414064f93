/*
 * Works out which wavetables a cache lacks, puts loaded ones in and limits how many stay.
 * missing_wavetables pairs an absent index with the stamp of its failed load, for a caller to
 * compare with a fresh file_stamp. insert_wavetable then stores the table and hands back what it
 * displaced. Neither cache function takes the lock itself.
 */
#include "host/wavetable_cache.hpp"

#include <algorithm>
#include <system_error>

namespace tamberline::host {

FileStamp file_stamp(const std::filesystem::path& path) {
    std::error_code error;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, error);
    // A failure returns the default stamp, not the partly filled one, so two unreadable states
    // compare equal.
    if (error) return {};
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (error) return {};
    stamp.present = true;
    return stamp;
}

std::vector<engine::SharedWavetable> insert_wavetable(WavetableCache& cache, std::uint64_t index,
                                                      engine::SharedWavetable table,
                                                      std::span<const std::uint64_t> keep) {
    std::vector<engine::SharedWavetable> removed;
    cache.failed_files.erase(index);
    auto& tables = cache.tables;
    auto& slot = tables[index];
    // A replaced table also goes to the caller, since dropping its last reference here would free
    // it under the lock.
    if (slot) removed.push_back(std::move(slot));
    slot = std::move(table);
    // With 33 tables, the first unprotected one goes. If all are protected, the map stays above
    // the limit.
    for (auto candidate = tables.begin();
         tables.size() > WAVETABLE_CACHE_LIMIT && candidate != tables.end();) {
        const bool protected_entry = candidate->first == index ||
                                     std::ranges::find(keep, candidate->first) != keep.end();
        if (protected_entry) {
            ++candidate;
            continue;
        }
        removed.push_back(std::move(candidate->second));
        candidate = tables.erase(candidate);
    }
    return removed;
}

std::vector<MissingWavetable> missing_wavetables(const WavetableCache& cache,
                                                 std::span<const std::uint64_t> ids) {
    std::vector<MissingWavetable> missing;
    for (const auto id : ids) {
        if (cache.tables.contains(id)) continue;
        if (std::ranges::any_of(missing, [&](const auto& m) { return m.index == id; })) continue;
        MissingWavetable entry{id, std::nullopt};
        if (const auto failed = cache.failed_files.find(id); failed != cache.failed_files.end()) {
            entry.failed_file = failed->second;
        }
        missing.push_back(entry);
    }
    return missing;
}

}  // namespace tamberline::host
