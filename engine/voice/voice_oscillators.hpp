#pragma once
// The eight oscillator slots of a voice in one frame: amplitude, pitch and sample of every slot,
// the cross-modulation of carriers by modulators, the stereo mix of what is heard, and the phase
// advance at the end of the frame.
#include <array>
#include <cmath>
#include <span>

#include "engine/core/config.hpp"
#include "engine/voice/voice_modulation.hpp"

namespace tamberline::engine {

struct Voice;

// What the oscillator stage leaves for the phase advance of the same frame.
struct OscillatorFrame {
    std::array<float, oscillator_count> pd_amount{};  // phase distortion from modulators
    std::array<std::uint8_t, oscillator_count> pd_kind{};
    bool any_pd = false;  // some slot has a phase distortion kind this frame
};

// 2^(semitones / 12), exactly 1 for a shift of at most 0.0001 semitone.
inline float semitone_ratio(float semitones) {
    return std::fabs(semitones) <= 0.0001f ? 1.0f : std::exp2(semitones / 12.0f);
}

struct StereoSum {
    double left = 0.0;
    double right = 0.0;
};

// What the slots take from the frame's modulators and settings before any slot makes a sample.
// While those hold still from frame to frame the same controls serve every frame.
struct SlotControls {
    std::array<float, oscillator_count> ratio{};        // each slot's pitch ratio from its routes
    std::array<float, oscillator_count> amplitude{};    // 0..1
    std::array<float, oscillator_count> increment{};    // cycles per sample, floored above 0
    std::array<float, oscillator_count> frequency{};    // Hz, for the special sources
    std::array<float, oscillator_count> feedback{};     // a plain slot's phase feedback, 0..1
    std::array<float, oscillator_count> width{};        // a plain slot's pulse width
    std::array<float, oscillator_count> detune{};       // a super stack's detune sum
    std::array<float, oscillator_count> mix_level{};    // 0..2
    std::array<float, oscillator_count> carrier_increment{};  // a square carrier's own increment
    float scan = 0.0f;
};

// The controls of every slot that is on. `pitch_ratio` is the voice's pitch ratio R and `scan`
// the wavetable frame position S.
void oscillator_controls(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio, float scan,
                         SlotControls& controls);

// Runs every slot, the cross-modulation, the pulse-width pass and the mix under `controls`;
// `peaks` receive each slot's block peak.
StereoSum oscillator_signal(Voice& voice, const SlotControls& controls, std::span<float, oscillator_count> peaks,
                            OscillatorFrame& out);

// Whether oscillator_frames can run the voice's slots as they stand: every modulator shifts
// phases or rings (none sets widths, syncs or distorts phases).
bool oscillator_frames_fit(const Voice& voice);

inline constexpr std::size_t oscillator_chunk_frames = 64;

// Up to oscillator_chunk_frames successive frames of oscillator_signal and advance_phases under
// one set of controls, slot after slot rather than frame after frame: mix[i] is frame i's mix,
// bit for bit. Only for voices that oscillator_frames_fit.
void oscillator_frames(Voice& voice, const SlotControls& controls, float pitch_ratio, std::span<StereoSum> mix,
                       std::span<float, oscillator_count> peaks);

// Sorts the slots into their roles for the voice's current settings. Call after every change of
// them, as read_modulators.
void plan_slot_roles(Voice& voice);

// Advances every slot's phase by its increment, pitch ratios and phase distortion.
void advance_phases(Voice& voice, const SlotControls& controls, const OscillatorFrame& frame, float pitch_ratio);

}  // namespace tamberline::engine
