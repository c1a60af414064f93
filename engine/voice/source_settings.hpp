#pragma once
// The settings of one oscillator slot and one noise source, as the configuration carries them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/modulators/envelope_settings.hpp"
#include "engine/tables/loaded_wavetable.hpp"

namespace tamberline::engine {

// Source kinds by oscillator position: 1-3 table, 4-6 super stack, 7 string, 8 FM.
inline constexpr std::uint8_t source_kind_table = 0;
inline constexpr std::uint8_t source_kind_super_stack = 1;
inline constexpr std::uint8_t source_kind_plucked_string = 2;
inline constexpr std::uint8_t source_kind_fm = 3;

inline constexpr std::size_t special_param_count = 43;
inline constexpr std::size_t fm_operator_count = 6;
inline constexpr std::size_t fm_floats_per_operator = 7;  // ratio, detune cents, level, attack, decay, sustain, release

struct PatchOscillator {
    bool has_table = false;
    std::uint8_t basic_wave = 0;       // 0 sine, 1 triangle, 2 saw, 3 square; unused with a table
    float table_position = 127.5f;     // frames
    SharedWavetable table;             // set exactly when has_table
    EnvelopeSettings envelope = default_source_envelope();
    std::uint8_t kind = source_kind_table;
    std::uint8_t variant = 0;          // string: excitation code; FM: algorithm 0..31
    // super stack: [0] detune, [1] mix; string: [0..3] damping, brightness, dispersion, decay;
    // FM: [0] feedback, then six operators of seven floats from [1].
    std::array<float, special_param_count> special_params{};
    float pitch = 0.0f;                // semitone offset, ratio or Hz by pitch_mode
    float phase = 0.0f;                // start phase [0, 1)
    float feedback = 0.0f;             // 0..1
    float keytrack = 1.0f;             // −2..2
    float level = 0.0f;                // unclamped
    float pan = 0.0f;                  // −1 left .. 1 right
    float width = 0.5f;                // pulse width 0.02..0.98
    float initial_level = 128.0f;      // 0..128
    float env_level = 0.0f;            // −128..128
    float velocity = 0.0f;             // −64..64
    float polyat = 0.0f;               // −64..64
    bool invert = false;
    bool on = true;
    std::uint8_t pitch_mode = 0;       // 0 semitone, 1 ratio, 2 frequency
    std::uint8_t env_source = 0;       // 0 self, 1..3 env1..env3
    std::uint8_t mode = 1;             // 0 phase, 1 freq, 2 ring, 3 pw, 4 sync, 5 pdsq, 6 pdsaw, 7 pdpulse
};

// Index of a float of FM operator `op` (0..5) inside special_params.
inline constexpr std::size_t fm_operator_param(std::size_t op, std::size_t field) {
    return 1 + op * fm_floats_per_operator + field;
}

// The source kind an oscillator slot (0..7) always has.
inline constexpr std::uint8_t source_kind_for_slot(std::size_t slot) {
    if (slot < 3) return source_kind_table;
    if (slot < 6) return source_kind_super_stack;
    if (slot == 6) return source_kind_plucked_string;
    return source_kind_fm;
}

// A slot filled from the default oscillator record: its kind and special settings follow the slot.
inline PatchOscillator default_patch_oscillator(std::size_t slot) {
    PatchOscillator osc;
    osc.kind = source_kind_for_slot(slot);
    auto& p = osc.special_params;
    switch (osc.kind) {
    case source_kind_super_stack:
        p[0] = 0.5f;
        p[1] = 0.6f;
        break;
    case source_kind_plucked_string:
        p[0] = 0.3f;
        p[1] = 0.5f;
        p[2] = 0.3f;
        p[3] = 0.5f;
        break;
    case source_kind_fm: {
        p[0] = 0.3f;
        const float decay = 0.05f + 1.5f * 0.5f;
        for (std::size_t op = 0; op < fm_operator_count; ++op) {
            p[fm_operator_param(op, 0)] = 1.0f;   // ratio
            p[fm_operator_param(op, 1)] = 0.0f;   // detune, cents
            p[fm_operator_param(op, 2)] = 0.8f;   // level
            p[fm_operator_param(op, 3)] = 0.002f; // attack
            p[fm_operator_param(op, 4)] = decay;
            p[fm_operator_param(op, 5)] = 0.5f;   // sustain
            p[fm_operator_param(op, 6)] = decay;  // release
        }
        break;
    }
    default:
        break;
    }
    return osc;
}

struct NoiseSettings {
    float level = 0.0f;            // 0..1
    float pan = 0.5f;              // 0..1, not recentred
    float initial_level = 128.0f;  // 0..128
    float env_level = 0.0f;        // −128..128
    float velocity = 0.0f;         // −64..64
    float polyat = 0.0f;           // −64..64
    std::uint8_t kind = 0;         // 0 white .. 7 crackle
    std::uint8_t env_source = 0;   // 0 self, 1..3 env1..env3
    bool on = false;
    bool invert = false;
};

}  // namespace tamberline::engine
