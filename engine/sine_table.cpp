/*
 * Fills a sine table once, on first use, and reads it with linear interpolation between
 * neighbouring entries.
 */
#include "engine/sine_table.hpp"

#include <cmath>
#include <numbers>

#include "engine/safe_math.hpp"

namespace tamberline::engine {

namespace {

std::array<float, sine_table_size + 1> make_sine_table() {
    std::array<float, sine_table_size + 1> table{};
    for (std::size_t i = 0; i <= sine_table_size; ++i) {
        table[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) /
                                               static_cast<double>(sine_table_size)));
    }
    return table;
}

}  // namespace

const std::array<float, sine_table_size + 1>& sine_table() {
    static const std::array<float, sine_table_size + 1> table = make_sine_table();
    return table;
}

float sine_lookup(float d) {
    const auto& sine = sine_table();
    const float x = d * static_cast<float>(sine_table_size);
    // The index stops at 4095 so that entry i + 1 exists. For d = 1, x is 4096, i is 4095 and t is
    // 1, which reads the final entry exactly.
    const std::uint64_t i = floor_index(x, sine_table_size - 1);
    float t = x - static_cast<float>(i);
    if (!(t >= 0.0f)) t = 0.0f;  // NaN or below the table
    if (t > 1.0f) t = 1.0f;
    return sine[i] + (sine[i + 1] - sine[i]) * t;
}

}  // namespace tamberline::engine
