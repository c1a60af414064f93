#pragma once
// The catalog as the wavetable browser shows it (named groups), a random pick, and the count,
// each answered as compact JSON text.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wavetable_catalog.hpp"

namespace tamberline::host {

struct WavetableGroupEntry {
    std::uint64_t index = 0;
    std::string name;
};

struct WavetableGroup {
    std::string name;
    std::vector<WavetableGroupEntry> entries;  // ascending catalog index
};

// A user file groups by its name up to the first '_' less trailing digits, blanks and '-'
// ("User · Pad"); a generated table by its first word, or its first two after "Spect".
std::string wavetable_group_name(const CatalogEntry& entry);

// Groups in order of their lower-cased names; groups whose lower-cased names are equal keep
// the order in which their first entries appear.
std::vector<WavetableGroup> wavetable_groups(const WavetableCatalog& catalog);

// The text in lower case by the full Unicode mapping (invalid UTF-8 bytes kept as they are).
std::string unicode_lower(std::string_view text);

// The seed of a pick at `now`: whole seconds since 1970 XOR the rest in nanoseconds, in steps
// of 100 ns; 0 at or before 1970.
std::uint64_t wavetable_pick_seed(std::chrono::system_clock::time_point now);
// The catalog index picked with `seed` (the catalog is never empty).
std::uint64_t wavetable_pick_index(std::uint64_t seed, std::uint64_t catalog_size);

// The answers of list_wavetables ([{"name":..,"entries":[{"index":..,"name":..}]}]),
// random_wavetable ({"index":..,"name":..}) and catalog_count.
std::string list_wavetables(const WavetableCatalog& catalog);
std::string random_wavetable(const WavetableCatalog& catalog,
                             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
std::string catalog_count(const WavetableCatalog& catalog);

}  // namespace tamberline::host
