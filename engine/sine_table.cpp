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

float sine_lookup(float d) { return sine_interpolate(sine_table(), d); }

}  // namespace tamberline::engine
