/*
 * Computes the sine table's entries in double precision and narrows each to float, so rounding
 * does not build up along the table.
 */
#include "engine/tables/sine_table.hpp"

#include <cmath>
#include <numbers>

namespace tamberline::engine {

SineTable make_sine_table() {
    SineTable table{};
    for (std::size_t i = 0; i <= sine_table_size; ++i) {
        table[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) /
                                               static_cast<double>(sine_table_size)));
    }
    return table;
}

}  // namespace tamberline::engine
