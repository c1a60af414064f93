#pragma once
// The ordered list of every wavetable an oscillator can play. Patches keep tables by their
// position here, so the order is stored data: factory tables, classic tables, then user files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::host {

enum class CatalogKind : std::uint8_t { FactoryTable = 0, ClassicFamily = 1, WavFile = 2 };

struct CatalogEntry {
    std::optional<std::uint64_t> factory_table;  // FactoryTable: 0..322, equal to the index
    std::string name;
    std::optional<std::filesystem::path> path;   // WavFile: the full path of the file
    std::optional<std::uint8_t> classic_table;   // ClassicFamily: 0..127
    CatalogKind table_kind = CatalogKind::FactoryTable;
};

inline constexpr std::uint64_t BUILT_IN_WAVETABLE_COUNT = 451;

class WavetableCatalog {
public:
    explicit WavetableCatalog(std::vector<CatalogEntry> entries);

    std::uint64_t size() const { return entries_.size(); }
    // Nothing when `index` is not below size().
    const CatalogEntry* entry(std::uint64_t index) const;
    // The first index whose name is byte for byte `name`: a built-in table wins over a user file.
    std::optional<std::uint64_t> find_by_name(std::string_view name) const;
    const std::vector<CatalogEntry>& entries() const { return entries_; }

private:
    std::vector<CatalogEntry> entries_;
};

// The full paths of the entries of `folder` whose extension is "wav" in any letter case, in
// listing order. An unlistable folder or unreadable entry only leaves entries out.
std::vector<std::filesystem::path> scan_wav_folder(const std::filesystem::path& folder);

// The 451 built-in tables, then the `.wav` files of `bank_folder`/Wavetables and of
// `data_folder`/wavetables, each folder's files in ascending path order. Never fails.
WavetableCatalog build_wavetable_catalog(const std::optional<std::filesystem::path>& bank_folder,
                                         const std::filesystem::path& data_folder);

// The process's catalog, built on the first call from the bank folder search and `data_folder`
// (the program's data folder). Later calls return that catalog unchanged, whatever they pass.
const WavetableCatalog& wavetable_catalog(const std::filesystem::path& data_folder);

}  // namespace tamberline::host
