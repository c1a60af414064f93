#include "host/wavetable_cache.hpp"

#include <algorithm>
#include <system_error>


namespace tamberline::host {

FileStamp file_stamp(const std::filesystem::path& path) {
    std::error_code error;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, error);
    if (error) return {};
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (error) return {};
    stamp.present = true;
    return stamp;
}

std::vector<engine::SharedWavetable> insert_wavetable(engine::WavetableMap& tables,
                                                      std::uint64_t index,
                                                      engine::SharedWavetable table,
                                                      std::span<const std::uint64_t> keep) {
    std::vector<engine::SharedWavetable> removed;
    auto& slot = tables[index];
    if (slot) removed.push_back(std::move(slot));
    slot = std::move(table);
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

bool WavetableCache::contains(std::uint64_t index) const {
    const std::lock_guard lock(mutex_);
    return tables_.contains(index);
}

std::size_t WavetableCache::size() const {
    const std::lock_guard lock(mutex_);
    return tables_.size();
}

engine::WavetableMap WavetableCache::tables() const {
    const std::lock_guard lock(mutex_);
    return tables_;
}

std::vector<MissingWavetable> WavetableCache::missing(std::span<const std::uint64_t> ids) const {
    std::vector<MissingWavetable> missing;
    const std::lock_guard lock(mutex_);
    for (const auto id : ids) {
        if (tables_.contains(id)) continue;
        if (std::ranges::any_of(missing, [&](const auto& m) { return m.index == id; })) continue;
        MissingWavetable entry{id, std::nullopt};
        if (const auto failed = failed_files_.find(id); failed != failed_files_.end()) {
            entry.failed_file = failed->second;
        }
        missing.push_back(entry);
    }
    return missing;
}

void WavetableCache::insert(std::uint64_t index, engine::SharedWavetable table,
                            std::span<const std::uint64_t> keep) {
    std::vector<engine::SharedWavetable> removed;
    {
        const std::lock_guard lock(mutex_);
        failed_files_.erase(index);
        removed = insert_wavetable(tables_, index, std::move(table), keep);
    }
    // `removed` frees any table no configuration still holds, outside the lock.
}

void WavetableCache::remember_failed_file(std::uint64_t index, const FileStamp& stamp) {
    const std::lock_guard lock(mutex_);
    failed_files_[index] = stamp;
}

}  // namespace tamberline::host
