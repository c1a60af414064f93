#pragma once
// The factory wavetable families and the names of the built-in tables. Patches store tables by
// their catalog position, so the rows, their order and their counts never change.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamberline::host {

struct WavetableFamily {
    std::string_view name;
    std::string_view short_name;
    std::uint64_t table_count;
};

inline constexpr std::size_t WAVETABLE_FAMILY_COUNT = 50;
inline constexpr std::uint64_t FACTORY_TABLE_COUNT = 323;
inline constexpr std::uint64_t CLASSIC_TABLE_COUNT = 128;

extern const std::array<WavetableFamily, WAVETABLE_FAMILY_COUNT> WAVETABLE_FAMILIES;
extern const std::array<std::string_view, 5> CLASSIC_BASIC_NAMES;
extern const std::array<std::string_view, 8> CLASSIC_FAMILY_NAMES;

// A factory table by family and by its position within the family.
struct FactoryTablePosition {
    std::size_t family = 0;
    std::uint64_t table = 0;
};

// Where factory table number `factory_table` sits; nothing when it is beyond the last family.
std::optional<FactoryTablePosition> locate_factory_table(std::uint64_t factory_table);

}  // namespace tamberline::host
