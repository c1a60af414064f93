#pragma once
// The voice's first filter: eighteen kinds on one record, from morphing state-variable filters
// and saturating ladder low-passes to a three-formant vowel filter, with an input drive that can
// be repeated after the filter and an output level. One per channel; nothing here allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/filters/control_clamp.hpp"
#include "engine/filters/filter_settings.hpp"
#include "engine/filters/setup_key.hpp"
#include "engine/filters/state_variable_filter.hpp"

namespace tamberline::engine {

namespace dfilter_kind {
enum : std::uint8_t {
    sem_lp_bp_hp = 0,
    sem_lp_no_hp = 1,
    hp_ms20 = 2,
    hp_3ler = 3,
    hp_stn12 = 4,
    bp_3ler = 5,
    bp_stn12 = 6,
    lp_ldr12 = 7,
    lp_ldr24 = 8,
    lp_fat12 = 9,
    lp_fat24 = 10,
    lp_gate = 11,
    lp_ms20 = 12,
    lp_3ler = 13,
    lp_stn12 = 14,
    lp_1pole = 15,
    lp_8pole = 16,
    vowel = 17,
};
}  // namespace dfilter_kind

inline constexpr std::uint8_t dfilter_kind_count = 18;

// One band-pass section of the vowel filter: coefficients and its two memories.
struct FormantSection {
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;
};

struct DigitalFilter {
    std::array<float, 4> ladder2{};  // second four-pole ladder (8-pole kind)
    std::array<float, 4> ladder{};   // one- to four-pole ladders
    float pole = 0.0f;               // one-pole low-pass
    std::array<float, 2> svf{};      // state-variable filter integrators
    std::uint64_t vowel_index = 0;   // vowel chosen by the last set-up, 0..4
    float drive = 0.0f;              // 0..1, written by the render
    float out_level = 1.0f;          // 0..2, written by the render
    float sample_rate = 44100.0f;
    float cutoff = 1000.0f;          // Hz, 10..0.49 × sample_rate
    float resonance = 0.0f;          // 0..1
    float morph = 0.0f;              // 0..1
    std::array<FormantSection, 3> formants{};
    float coef_cutoff = std::numeric_limits<float>::quiet_NaN();  // cutoff of coef_g and coef_a
    float coef_g = 0.0f;  // tan(π cutoff / sample_rate)
    float coef_a = 0.0f;  // 1 − exp(−π cutoff / sample_rate)
    SvfCoefficients svf_coefficients;  // of the last state-variable step
    std::uint8_t kind = dfilter_kind::lp_stn12;
    bool post = false;    // the drive is applied once more after the filter
    // The vowel row, vowel and Q the formant coefficients were computed for (255/NaN: none), so
    // the per-frame set-up recomputes them only when the vowel or resonance changes.
    std::uint8_t formant_row = 255;
    std::uint8_t formant_vowel = 255;
    float formant_q = std::numeric_limits<float>::quiet_NaN();
    // The drive's output normalisation 0.35 tanh(6 drive + 1) + 0.65, and the drive it is for.
    float drive_norm = 1.0f;
    float drive_norm_for = std::numeric_limits<float>::quiet_NaN();
    SetupKey setup_args;  // of the last set-up
};

// A freshly built filter of the given kind: zero memories, no drive, unity level.
DigitalFilter fresh_digital_filter(std::uint8_t kind, float sample_rate);

// The filter of a new note from the configuration's settings (cutoff, resonance, morph, drive,
// drive position and level on their 0..128 scales). `sample_rate` must be at least 20.41 Hz.
DigitalFilter make_digital_filter(const DigitalFilterSettings& settings, float sample_rate);

// Brings a sounding filter to new settings as at note start; its memories are kept unless the
// kind changed, which resets it to a fresh filter of the new kind.
void dfilter_apply_settings(DigitalFilter& filter, const DigitalFilterSettings& settings);

// The vowel kind's part of dfilter_setup: chooses the vowel and its formant sections.
void dfilter_setup_vowel(DigitalFilter& filter, bool cutoff_moved);

// Sets cutoff (Hz, held to 10..0.49 × rate), resonance and morph (each 0..1); NaN gives the low
// end. For the vowel kind also chooses the vowel and its formant sections. It runs every frame
// on both channels, so it is inline; only the vowel kind calls out.
inline void dfilter_setup(DigitalFilter& f, float cutoff_hz, float resonance, float morph) {
    if (setup_repeats(f.setup_args, cutoff_hz, resonance, morph)) [[likely]]
        return;
    const float cutoff = clamp_control(cutoff_hz, 10.0f, 0.49f * f.sample_rate);
    const bool cutoff_moved = !(cutoff == f.cutoff);
    f.cutoff = cutoff;
    f.resonance = clamp_control(resonance, 0.0f, 1.0f);
    f.morph = clamp_control(morph, 0.0f, 1.0f);
    if (f.kind == dfilter_kind::vowel) [[unlikely]]
        dfilter_setup_vowel(f, cutoff_moved);
}

// One sample through the filter.
float dfilter_process(DigitalFilter& filter, float x);

// One sample through each of a voice's two filters, as dfilter_process(left, l) and then
// dfilter_process(right, r) give them bit for bit. Where both are of one state-variable kind with
// the same drive, level and set-up, the channels run side by side in the lanes of one vector;
// otherwise the two scalar calls are made.
void dfilter_process_pair(DigitalFilter& left, DigitalFilter& right, float& l, float& r);

// dfilter_process_pair on frames 0 to n − 1 of l and r in place, for filters whose settings do
// not move between the frames.
void dfilter_process_pair_frames(DigitalFilter& left, DigitalFilter& right, float* l, float* r, std::size_t n);

}  // namespace tamberline::engine
