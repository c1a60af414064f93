#pragma once
// Sound set-ups shared by the engine benchmarks.
#include <cstddef>
#include <cstdint>

#include "engine/core/config.hpp"

namespace tamberline::engine::bench {

inline EnvelopeSettings held_envelope() { return envelope_timing(0.01f, 0.3f, 0.8f, 0.3f); }

// Every oscillator slot on, the piano string with both lines, both filters in the path.
inline void switch_on_all_slots(EngineConfig& c) {
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        c.oscillators[i].on = true;
        c.oscillators[i].level = 0.3f;
        c.oscillators[i].basic_wave = static_cast<std::uint8_t>(1 + i % 3);
        c.oscillators[i].envelope = held_envelope();
    }
    c.oscillators[6].variant = 1;
    c.digital_filter.bypass = false;
    c.digital_filter.cutoff = 90.0f;
    c.digital_filter.reso = 40.0f;
    c.analog_filter.bypass = false;
    c.analog_filter.cutoff = 100.0f;
    c.analog_filter.reso = 30.0f;
}

}  // namespace tamberline::engine::bench
