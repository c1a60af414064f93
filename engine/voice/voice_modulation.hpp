#pragma once
// The voice's modulation matrix: each route scales one source value and adds it into the sum
// of its destination; the sums are cleared and rebuilt in every frame.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/config.hpp"

namespace tamberline::engine {

struct Voice;
struct LfoRoute;

// Route destination codes.
enum ModDest : std::uint8_t {
    dest_pitch = 0,
    dest_osc_initial_level = 1,  // index 0..7 oscillators, 8 noise 1, higher noise 2
    dest_osc_env_level = 2,      // indexed as dest_osc_initial_level
    dest_osc_ratio = 3,
    dest_osc_feedback = 4,
    dest_osc_width = 5,
    dest_osc_detune = 6,
    dest_noise_level = 7,  // index 0 noise 1, any other noise 2
    dest_noise_pan = 8,
    dest_ring = 9,
    dest_all_osc_initial = 10,
    dest_all_osc_ratio = 11,
    dest_all_osc_level = 12,
    dest_d_cutoff = 13,
    dest_d_reso = 14,
    dest_d_morph = 15,
    dest_d_drive = 16,
    dest_d_env_amt = 17,
    dest_d_lfo_amt = 18,
    dest_d_level = 19,
    dest_a_cutoff = 20,
    dest_a_reso = 21,
    dest_a_pre_drive = 22,
    dest_a_env_amt = 23,
    dest_a_lfo_amt = 24,
    dest_vca_level = 25,
    dest_vca_lfo3 = 26,
    dest_level = 27,
    dest_pan = 28,
    dest_scan = 29,
    dest_lfo_rate = 30,
    dest_lfo_level = 31,
};

// Route source kinds.
enum ModSourceKind : std::uint8_t {
    source_envelope = 0,
    source_lfo = 1,
    source_lfo_unipolar = 2,
    source_osc_envelope = 3,  // 0..7 oscillators, 8 and 9 the noise sources
    source_velocity = 4,
    source_note_number = 5,
    source_keytrack = 6,
    source_poly_pressure = 7,
    source_mono_pressure = 8,
    source_mod_wheel = 9,
    source_pitch_bend = 10,
    source_expression = 11,
    source_sustain = 12,
    source_voice_random = 13,
    source_voice_random_unipolar = 14,
    source_mpe_x = 15,
    source_mpe_y = 16,
    source_mpe_y_unipolar = 17,
    source_step_mod = 18,
    source_controller = 19,
    source_constant = 20,
};

// Where each destination's sum lives in ModSums::values: one slot per destination, one per
// oscillator, noise source or LFO for the indexed ones.
namespace mod_sum {
inline constexpr std::size_t pitch = 0;
inline constexpr std::size_t osc_initial_level = 1;  // 10 slots: oscillators 1..8, noise 1, 2
inline constexpr std::size_t osc_env_level = 11;     // 10 slots
inline constexpr std::size_t osc_ratio = 21;         // 8 slots
inline constexpr std::size_t osc_feedback = 29;
inline constexpr std::size_t osc_width = 37;
inline constexpr std::size_t osc_detune = 45;
inline constexpr std::size_t noise_level = 53;  // 2 slots
inline constexpr std::size_t noise_pan = 55;
inline constexpr std::size_t first_single = 57;  // destinations 9..29, one slot each
inline constexpr std::size_t single(std::uint8_t code) { return first_single + (code - dest_ring); }
inline constexpr std::size_t lfo_rate = single(dest_scan) + 1;  // 5 slots
inline constexpr std::size_t lfo_level = lfo_rate + lfo_count;
inline constexpr std::size_t count = lfo_level + lfo_count;
// Whether the slot is an LFO's rate or level.
inline constexpr bool lfo_control(std::size_t slot) { return slot >= lfo_rate && slot < count; }
}  // namespace mod_sum

struct ModSums {
    std::array<float, mod_sum::count> values{};
    float operator[](std::size_t slot) const { return values[slot]; }
    float& operator[](std::size_t slot) { return values[slot]; }
    float single(std::uint8_t code) const { return values[mod_sum::single(code)]; }
};

// The slot of ModSums a route adds into, or 255 when its destination or index addresses
// nothing (such a route is skipped).
std::uint8_t mod_sum_slot(const ModRoute& route);

// The per-frame values the routes read besides the voice's own fields.
struct ModFrame {
    std::array<float, envelope_count> env_raw{};   // general envelopes 1..5
    std::array<float, envelope_count> env_used{};  // the same, inverted where the envelope says so
    std::array<float, lfo_count> lfo{};
    std::array<float, oscillator_count + noise_count> source_env{};  // oscillators 1..8, noise 1, 2
};

// max(0, amount / 64 × value + 1): the level factor of a source's velocity or pressure amount
// (−64..64) for the value it scales.
inline float amount_factor(float amount, float value) {
    const float f = amount / 64.0f * value + 1.0f;
    return f > 0.0f ? f : 0.0f;
}

// Whether a route's destination is heard: the controls of a filter that is off are not, nor the
// levels and pans of a slot or noise source that is off.
bool reaches_signal(const Voice& voice, const ModRoute& route);

// Whether an LFO's own destination is heard with its amount: a filter that is off hears nothing.
bool lfo_route_heard(const Voice& voice, const LfoRoute& route);

// Marks the envelopes and LFOs of the voice that a route, a slot, a noise source, a filter, the
// amplifier or the meters read under its current settings. Call after every change of them.
void read_modulators(Voice& voice);

// Adds every route of the voice into `sums`. The render clears the sums and adds the LFOs'
// fixed destinations before.
void apply_routes(const Voice& voice, const ModFrame& frame, ModSums& sums);

// The routes as one block renders them. A source that holds still through a block (a controller,
// the velocity, the note, a pressure, the voice's random value) gives the same term in every
// frame, so it is worked out once; a term of 0 is left out, since the sums start each frame at
// +0 and adding ±0 to such a sum leaves every bit as it is.
struct PlannedRoutes {
    struct Term {
        std::uint8_t slot;
        std::uint8_t route;  // the voice's route, read each frame when `per_frame`
        bool per_frame;
        float value;         // the term of a source that holds still
    };
    std::array<Term, max_route_count> terms{};
    std::size_t count = 0;
    bool lfo_controls_per_frame = false;  // a term that moves reaches an LFO's rate or level
};

PlannedRoutes plan_routes(const Voice& voice);

// Adds the planned terms into `sums` in the routes' order: the same sums as apply_routes.
void apply_planned_routes(const Voice& voice, const PlannedRoutes& planned, const ModFrame& frame, ModSums& sums);

}  // namespace tamberline::engine
