#pragma once
// A struck modal body (the metal and glass excitations) for a run of frames, its partials side by
// side in vector lanes.
#include <span>

#include "engine/voice/karplus_string.hpp"

namespace tamberline::engine {

// out[i] is what string_sample(string, frequencies[i]) gives as the i-th of out.size() calls, bit
// for bit, for a string whose excitation is a body. `wide` takes the AVX2 form.
void body_samples(KarplusString& string, std::span<const float> frequencies, std::span<float> out, bool wide);

}  // namespace tamberline::engine
