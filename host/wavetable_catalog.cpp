/*
 * Builds the wavetable list and answers lookups in it. build_wavetable_catalog appends factory
 * tables, classic tables and user files to one vector, so an entry's place in that vector is its
 * index. A folder that cannot be listed simply yields no files. wavetable_catalog keeps one such
 * catalog for the whole process, and entry and find_by_name read from it.
 */
#include "host/wavetable_catalog.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "host/file_name_extension.hpp"
#include "host/legacy_folder.hpp"
#include "host/lossy_utf8.hpp"
#include "host/wavetable_families.hpp"

namespace tamberline::host {
namespace {

bool is_wav_extension(std::string_view extension) {
    constexpr std::string_view wav = "wav";
    // Lengths are compared as well, so "wave" fails. Only ASCII letters are folded, which keeps
    // the result independent of the locale.
    return std::ranges::equal(extension, wav, [](char a, char b) {
        const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
        return lower == b;
    });
}

void append_factory_entries(std::vector<CatalogEntry>& entries) {
    for (std::uint64_t number = 0; number < FACTORY_TABLE_COUNT; ++number) {
        // Dereferenced unchecked: the family counts must add up to at least FACTORY_TABLE_COUNT.
        // Number 7 lies past the 5 tables of family 0, at table 2 of family 1, and is named
        // "Brindle 3".
        const auto position = *locate_factory_table(number);
        const auto& family = WAVETABLE_FAMILIES[position.family];
        CatalogEntry entry;
        entry.factory_table = number;
        entry.name = position.family == 0
                         ? std::string(CLASSIC_BASIC_NAMES[position.table])
                         : std::string(family.short_name) + " " + std::to_string(position.table + 1);
        entry.table_kind = CatalogKind::FactoryTable;
        entries.push_back(std::move(entry));
    }
}

void append_classic_entries(std::vector<CatalogEntry>& entries) {
    for (std::uint64_t number = 0; number < CLASSIC_TABLE_COUNT; ++number) {
        CatalogEntry entry;
        entry.classic_table = static_cast<std::uint8_t>(number);
        // Sixteen tables share a family name, numbered from 0: 37 / 16 is 2 and 37 % 16 is 5,
        // giving "Classic triangle 5".
        entry.name = "Classic " + std::string(CLASSIC_FAMILY_NAMES[number / 16]) + " " +
                     std::to_string(number % 16);
        entry.table_kind = CatalogKind::ClassicFamily;
        entries.push_back(std::move(entry));
    }
}

bool is_listable_folder(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

void append_folder_entries(std::vector<CatalogEntry>& entries, const std::filesystem::path& folder) {
    auto paths = scan_wav_folder(folder);
    // Directory order is unspecified; sorting gives the same set of files the same indices on each
    // run.
    std::ranges::sort(paths);
    for (auto& path : paths) {
        const std::string file_name = path.filename().string();
        CatalogEntry entry;
        // Cuts at the last dot only, so "Pad.v2.wav" loses just ".wav". The name must be taken
        // before the path is moved away below.
        entry.name = lossy_utf8(std::string_view(file_name).substr(0, file_name.rfind('.')));
        entry.path = std::move(path);
        entry.table_kind = CatalogKind::WavFile;
        entries.push_back(std::move(entry));
    }
}

}  // namespace

WavetableCatalog::WavetableCatalog(std::vector<CatalogEntry> entries) : entries_(std::move(entries)) {}

const CatalogEntry* WavetableCatalog::entry(std::uint64_t index) const {
    // The pointer leads into entries_ and is good only while this catalog lives.
    return index < entries_.size() ? &entries_[index] : nullptr;
}

std::optional<std::uint64_t> WavetableCatalog::find_by_name(std::string_view name) const {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (entries_[index].name == name) return index;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> scan_wav_folder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    if (error) return paths;
    // A failed step ends the scan and keeps the paths found so far.
    for (const std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) break;
        const std::string name = listing->path().filename().string();
        const auto extension = file_name_extension(name);
        if (extension && is_wav_extension(*extension)) paths.push_back(listing->path());
    }
    return paths;
}

WavetableCatalog build_wavetable_catalog(const std::optional<std::filesystem::path>& bank_folder,
                                         const std::filesystem::path& data_folder) {
    std::vector<CatalogEntry> entries;
    entries.reserve(BUILT_IN_WAVETABLE_COUNT);
    append_factory_entries(entries);
    append_classic_entries(entries);
    std::vector<std::filesystem::path> user_folders;
    // Bank files go in before data folder files, so find_by_name picks the bank's file when both
    // folders hold the same name.
    if (bank_folder && is_listable_folder(*bank_folder / "Wavetables")) {
        user_folders.push_back(*bank_folder / "Wavetables");
    }
    if (is_listable_folder(data_folder / "wavetables")) user_folders.push_back(data_folder / "wavetables");
    for (const auto& folder : user_folders) append_folder_entries(entries, folder);
    return WavetableCatalog(std::move(entries));
}

const WavetableCatalog& wavetable_catalog(const std::filesystem::path& data_folder) {
    static std::once_flag built;
    static const WavetableCatalog* catalog = nullptr;
    std::call_once(built, [&] {
        // Never deleted, so references stay valid even during static destruction at exit. If
        // building throws, call_once leaves the flag unset and the next call tries again.
        catalog = new WavetableCatalog(build_wavetable_catalog(find_legacy_folder(), data_folder));
    });
    return *catalog;
}

}  // namespace tamberline::host
