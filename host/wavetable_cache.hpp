#pragma once
// The wavetables the application has loaded, shared by reference count with every engine
// configuration. It sits behind its own lock (`Guarded<WavetableCache>` in the application
// state); the lock is held only to look up, copy or insert, never while a table loads.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "engine/tables/loaded_wavetable.hpp"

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

struct WavetableCache {
    engine::WavetableMap tables;
    // User files that failed to load, as they were then: not read again until they change.
    std::map<std::uint64_t, FileStamp> failed_files;
};

// With the cache's lock held: puts `table` under `index` and forgets an earlier failure of it,
// then, while the map holds more than 32 tables, removes tables that are neither `index` nor in
// `keep`, in map order. Returns the map's references to the removed tables, so that the caller
// releases them after unlocking.
std::vector<engine::SharedWavetable> insert_wavetable(WavetableCache& cache, std::uint64_t index,
                                                      engine::SharedWavetable table,
                                                      std::span<const std::uint64_t> keep);

// An index the cache lacks, with the stamp of its file when loading that file failed before.
struct MissingWavetable {
    std::uint64_t index = 0;
    std::optional<FileStamp> failed_file;
};

// With the cache's lock held: the indices of `ids` the map lacks, in order, each once.
std::vector<MissingWavetable> missing_wavetables(const WavetableCache& cache,
                                                 std::span<const std::uint64_t> ids);

}  // namespace tamberline::host
