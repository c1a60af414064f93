#pragma once
// The eight oscillator slots of a voice in one frame: amplitude, pitch and sample of every slot,
// the cross-modulation of carriers by modulators, the stereo mix of what is heard, and the phase
// advance at the end of the frame.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "engine/core/config.hpp"
#include "engine/voice/fm_operators.hpp"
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

    // The slots' settings as oscillator_controls reads them, gathered side by side for the lanes
    // at the second frame a voice's controls are worked out into this object (a lone frame costs
    // less slot by slot). While a setting glides every frame goes slot by slot. Nothing but a
    // glide moves a setting within a block, so a SlotControls that lives no longer than a block
    // keeps them for every frame; one kept across a change of the voice's settings must be
    // forgotten first (forget_slot_settings).
    // Left unset until gathered: `voice` says whether they are.
    struct Settings {
        std::array<float, oscillator_count> env_level;
        std::array<float, oscillator_count> initial_level;
        std::array<float, oscillator_count> velocity_factor;  // amount_factor of the velocity amount
        std::array<float, oscillator_count> pressure_factor;  // amount_factor of the pressure amount
        std::array<float, oscillator_count> phase_inc;
        std::array<float, oscillator_count> feedback;
        std::array<float, oscillator_count> width;
        std::array<float, oscillator_count> level;
        // Masks, all bits set where the slot is so: its amplitude follows its own envelope, or
        // general envelope 1 or 2 (else 3); it is on, on and plain, on and special, on and a super stack.
        std::array<std::int32_t, oscillator_count> own_envelope;
        std::array<std::int32_t, oscillator_count> first_envelope;
        std::array<std::int32_t, oscillator_count> second_envelope;
        std::array<std::int32_t, oscillator_count> on;
        std::array<std::int32_t, oscillator_count> on_plain;
        std::array<std::int32_t, oscillator_count> on_special;
        std::array<std::int32_t, oscillator_count> on_stack;
        const Voice* voice = nullptr;  // the voice they were gathered from; none yet
        const Voice* seen = nullptr;   // the voice of the last frame worked out slot by slot
    } settings;
};

// The controls of every slot that is on. `pitch_ratio` is the voice's pitch ratio R and `scan`
// the wavetable frame position S. The slots are worked out side by side in vector lanes, with the
// same operations in the same order as oscillator_controls_scalar: every bit comes out the same.
void oscillator_controls(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio, float scan,
                         SlotControls& controls);

// oscillator_controls in the baseline build's lanes whatever the processor has.
void oscillator_controls_baseline(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio,
                                  float scan, SlotControls& controls);

// The same controls slot after slot; reads the voice's settings in every call.
void oscillator_controls_scalar(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio,
                                float scan, SlotControls& controls);

// Makes the next oscillator_controls gather the voice's settings again.
inline void forget_slot_settings(SlotControls& controls) {
    controls.settings.voice = nullptr;
    controls.settings.seen = nullptr;
}

// Runs every slot, the cross-modulation, the pulse-width pass and the mix under `controls`;
// `peaks` receive each slot's block peak.
StereoSum oscillator_signal(Voice& voice, const SlotControls& controls, std::span<float, oscillator_count> peaks,
                            OscillatorFrame& out);

// Whether oscillator_frames can run the voice's slots as they stand: every modulator shifts
// phases or rings (none sets widths, syncs or distorts phases).
bool oscillator_frames_fit(const Voice& voice);

inline constexpr std::size_t oscillator_chunk_frames = 64;

// The phase advances of a voice's idle slots (those that are off) that oscillator_frames left to
// its caller: `frames` times, each phase moves on by its step and wraps once, as the slot's
// own advance moves it.
struct IdlePhaseAdvance {
    std::size_t count = 0;  // 0: none left
    std::size_t frames = 0;
    std::array<float*, oscillator_count> phases{};
    std::array<float, oscillator_count> steps{};
    // Idle carriers that the modulators shift: each frame the chunk's shifts of row t, added
    // as a × the slot's increment where `by_increment[t]`, else as they are, then its step.
    struct Shifted {
        std::size_t count = 0;  // 0: none left
        std::array<float*, oscillator_count> phases{};
        std::array<float, oscillator_count> steps{};
        std::array<float, oscillator_count> increments{};
        std::size_t rows = 0;
        std::array<bool, oscillator_count> by_increment{};
        std::array<std::array<float, oscillator_chunk_frames>, oscillator_count> shifts;
    } shifted;
    bool any() const { return count > 0 || shifted.count > 0; }
};

// Up to oscillator_chunk_frames successive frames of oscillator_signal and advance_phases under
// one set of controls, slot after slot rather than frame after frame: mix[i] is frame i's mix,
// bit for bit. Only for voices that oscillator_frames_fit. When `fm_ready` holds a sample for
// every frame, those are the FM source's fm_samples for them, already taken (fm_slot_ahead).
// With `idle_left` given, the idle slots are left there to advance, those the modulators shift
// with the chunk's shifts: nothing reads their phases before the next chunk.
void oscillator_frames(Voice& voice, const SlotControls& controls, float pitch_ratio, std::span<StereoSum> mix,
                       std::span<float, oscillator_count> peaks, std::span<const float> fm_ready = {},
                       IdlePhaseAdvance* idle_left = nullptr);

// The advances oscillator_frames left, all side by side in vector lanes: each lane makes its
// slot's own additions and wraps, so every phase comes out as its slot alone would leave it.
void advance_idle_phases_together(std::span<IdlePhaseAdvance* const> advances);

// The same in the baseline's lanes whatever the processor has (for tests).
void advance_idle_phases_together_baseline(std::span<IdlePhaseAdvance* const> advances);

// Each frame's slot controls of a chunk whose controls move from frame to frame: what
// SlotControls gives the slots' samples and phase advances, with the frame's pitch ratio.
struct MovingSlotFrame {
    std::array<float, oscillator_count> ratio;
    std::array<float, oscillator_count> amplitude;
    std::array<float, oscillator_count> increment;
    std::array<float, oscillator_count> frequency;
    std::array<float, oscillator_count> feedback;
    std::array<float, oscillator_count> width;
    std::array<float, oscillator_count> detune;
    std::array<float, oscillator_count> mix_level;
    float scan;
    float pitch_ratio;
};

inline void keep_moving_slot_frame(const SlotControls& c, float pitch_ratio, MovingSlotFrame& to) {
    to.ratio = c.ratio;
    to.amplitude = c.amplitude;
    to.increment = c.increment;
    to.frequency = c.frequency;
    to.feedback = c.feedback;
    to.width = c.width;
    to.detune = c.detune;
    to.mix_level = c.mix_level;
    to.scan = c.scan;
    to.pitch_ratio = pitch_ratio;
}

// A moving chunk's FM samples taken beforehand beside other voices', on a copy of the source:
// they stand for the chunk's own when it samples slot `slot` at `frequency` for `frames` frames
// as the voice is now released or not, and the chunk then takes the copy as its source.
struct FmSamplesAhead {
    bool ready = false;
    std::size_t slot = oscillator_count;
    float frequency = 0.0f;
    bool released = false;
    std::size_t frames = 0;
    FmOperatorSet* set = nullptr;  // the copy, in scratch of the caller's
    std::array<float, oscillator_chunk_frames> samples;
};

// oscillator_frames for a chunk whose frame i has controls frames[i]: the frames of
// oscillator_signal and advance_phases, slot after slot, mix[i] frame i's mix bit for bit. Only
// for voices that oscillator_frames_fit. The FM source is sampled frame by frame, as
// oscillator_signal samples it, or at one frequency in one call; `fm_ahead`, when given and
// ready, holds that call's samples if it matches them.
void oscillator_frames_moving(Voice& voice, std::span<const MovingSlotFrame> frames, std::span<StereoSum> mix,
                              std::span<float, oscillator_count> peaks, const FmSamplesAhead* fm_ahead = nullptr);

// The slot whose FM source oscillator_frames runs a chunk at a time through fm_samples, so its
// samples can be taken beforehand beside other voices'; oscillator_count when there is none.
std::size_t fm_slot_ahead(const Voice& voice);

// Sorts the slots into their roles for the voice's current settings. Call after every change of
// them, as read_modulators.
void plan_slot_roles(Voice& voice);

// Advances every slot's phase by its increment, pitch ratios and phase distortion.
void advance_phases(Voice& voice, const SlotControls& controls, const OscillatorFrame& frame, float pitch_ratio);

}  // namespace tamberline::engine
