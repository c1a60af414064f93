#pragma once
// The wavetables the application has loaded, shared by reference count with every engine
// configuration. The lock is held only to look up, copy or insert, never while a table loads.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/loaded_wavetable.hpp"

namespace tamberline::host {

// Tables kept beyond the protected ones.
inline constexpr std::size_t WAVETABLE_CACHE_LIMIT = 32;

// Size and modification time of a file, to notice that a file that failed to load has changed.
struct FileStamp {
    bool present = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp&) const = default;
};

FileStamp file_stamp(const std::filesystem::path& path);

// Puts `table` under `index`, then, while the map holds more than 32 tables, removes tables that
// are neither `index` nor in `keep`, in map order. Returns the map's references to the removed
// tables, so that the caller releases them after unlocking.
std::vector<engine::SharedWavetable> insert_wavetable(engine::WavetableMap& tables,
                                                      std::uint64_t index,
                                                      engine::SharedWavetable table,
                                                      std::span<const std::uint64_t> keep);

// An index the cache lacks, with the stamp of its file when loading that file failed before.
struct MissingWavetable {
    std::uint64_t index = 0;
    std::optional<FileStamp> failed_file;
};

class WavetableCache {
public:
    bool contains(std::uint64_t index) const;
    std::size_t size() const;
    // A copy of the map; the copy shares the tables.
    engine::WavetableMap tables() const;
    // The indices of `ids` the map lacks, in order, each once.
    std::vector<MissingWavetable> missing(std::span<const std::uint64_t> ids) const;
    // insert_wavetable under the lock; also forgets an earlier failure of `index`.
    void insert(std::uint64_t index, engine::SharedWavetable table, std::span<const std::uint64_t> keep);
    // Remembers that the file of `index`, as `stamp` describes it, failed to load.
    void remember_failed_file(std::uint64_t index, const FileStamp& stamp);

private:
    mutable std::mutex mutex_;
    engine::WavetableMap tables_;
    std::map<std::uint64_t, FileStamp> failed_files_;
};

}  // namespace tamberline::host
