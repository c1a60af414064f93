/*
 * Holds the fixed names and counts behind the built-in part of the catalog. locate_factory_table
 * turns a running table number into a family and a place in it by walking WAVETABLE_FAMILIES in
 * row order. The catalog then makes the entry name from that pair.
 */
#include "host/wavetable_families.hpp"

namespace tamberline::host {

// The counts add up to FACTORY_TABLE_COUNT, 323. A dropped row would still compile, as the array
// pads itself with a family of 0 tables, and the last numbers would then have no place.
const std::array<WavetableFamily, WAVETABLE_FAMILY_COUNT> WAVETABLE_FAMILIES = {{
    {"Classic", "Classic", 5},
    {"Blended Waves", "Brindle", 4},
    {"Bent Sine", "Quopa", 11},
    {"Skewed Triangles", "Tovir", 7},
    {"Filtered Waves", "Plover", 3},
    {"Triangles", "Dorvanta", 6},
    {"TriangleWidth", "Wexel", 5},
    {"Analog Combo", "Lumiroe", 5},
    {"Modern Combo", "Gantrey", 4},
    {"TriSawRamp", "Vobbin", 6},
    {"Bent Ramps", "Sprandel", 3},
    {"Skewed Ramps", "Clovish", 7},
    {"Modern Saws", "Yarrick", 8},
    {"Traditional Ramps", "Pettlow", 4},
    {"Hollow Waves", "Hollow", 3},
    {"Dull Pulses", "Switch", 11},
    {"Modern PW", "ModernPW", 21},
    {"Traditional Pulses", "Kinetic", 19},
    {"Pulse", "Pulse", 6},
    {"Horizon", "Horizon", 8},
    {"SyncLav", "SyncLav", 5},
    {"Esquire", "Esquire", 4},
    {"Talvern", "Talvern", 6},
    {"Spect A", "Spect A", 7},
    {"Spect X", "Spect X", 7},
    {"Klangor", "Klangor", 5},
    {"Induct", "Induct", 3},
    {"Scorpio", "Scorpio", 9},
    {"Belview", "Belview", 5},
    {"Chendom", "Chendom", 8},
    {"Glefan", "Glefan", 7},
    {"Sqarbel", "Sqarbel", 2},
    {"Obob", "Obob", 3},
    {"Orsolk", "Orsolk", 3},
    {"Particl", "Particl", 3},
    {"Vokz", "Vokz", 6},
    {"Flux", "Flux", 5},
    {"Alweg", "Alweg", 8},
    {"Tronic", "Tronic", 6},
    {"Duotone", "Duotone", 6},
    {"Quillet", "Quillet", 4},
    {"Melotic", "Melotic", 7},
    {"Cluster", "Cluster", 8},
    {"Micoten", "Micoten", 5},
    {"Orland", "Orland", 8},
    {"Neuton", "Neuton", 7},
    {"Xfer", "Xfer", 7},
    {"Resyn", "Resyn", 4},
    {"Sano", "Sano", 4},
    {"SquRoo", "SquRoo", 15},
}};

// One name for each of the 5 tables of family 0, indexed by position.
const std::array<std::string_view, 5> CLASSIC_BASIC_NAMES = {"Sine", "Triangle", "TriSaw", "Saw",
                                                              "Square"};

// Each name covers 16 consecutive classic tables: 8 × 16 = 128.
const std::array<std::string_view, 8> CLASSIC_FAMILY_NAMES = {
    "saw", "square", "triangle", "pulse", "saw-square", "sine-tri", "pulse-fixed", "additive"};

std::optional<FactoryTablePosition> locate_factory_table(std::uint64_t factory_table) {
    for (std::size_t family = 0; family < WAVETABLE_FAMILIES.size(); ++family) {
        const auto count = WAVETABLE_FAMILIES[family].table_count;
        if (factory_table < count) return FactoryTablePosition{family, factory_table};
        // Cannot wrap, as the number is at least count here. From 22 the steps are 17, 13 and 2,
        // which is below 7: family 3, table 2.
        factory_table -= count;
    }
    return std::nullopt;
}

}  // namespace tamberline::host
