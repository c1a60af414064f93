#pragma once
// The settings of one LFO, already clamped and with its words resolved to codes.
#include <array>
#include <cstdint>

namespace tamberline::engine {

struct LfoSettings {
    std::array<float, 64> step_values{};  // user step table, −1..1
    float rate = 4.0f;                    // Hz, 0.001..200
    float amount = 0.0f;                  // depth on the fixed destination, unclamped
    float delay = 0.0f;                   // seconds, 0..60
    float fade_in = 0.0f;                 // seconds, 0..600
    float phase = 0.0f;                   // start phase, fraction of a cycle [0, 1)
    float level = 1.0f;                   // 0..1
    float smooth = 0.0f;                  // 0..1
    std::uint8_t quantize = 0;            // output steps per unit, 0..32, 0 = off
    std::uint8_t step_count = 8;          // 2..64
    std::uint8_t wave = 0;                // 0 sine .. 10 step
    std::uint8_t dest = 0;                // fixed destination: 0 off, 1 pitch, 2 cutoff, 3 reso, 4 vca, 5 pan, 6 wave
    std::uint8_t trig_sync = 0;           // 0 poly, 1 single, 2 off
    bool one_shot = false;
    bool semi_lock = false;

    friend bool operator==(const LfoSettings&, const LfoSettings&) = default;
};

}  // namespace tamberline::engine
