#pragma once
// The FM operators before their passes were scheduled when compiled, for timing beside the new.
#include <cstddef>
#include <memory>

namespace fm_before {

struct Operators;

// The default FM oscillator with the given feedback at `sample_rate`, started.
std::unique_ptr<Operators, void (*)(Operators*)> make_default_operators(float sample_rate, float feedback);

// The sum of `count` samples at `frequency`, held.
float render_block(Operators& operators, float frequency, std::size_t count);

}  // namespace fm_before
