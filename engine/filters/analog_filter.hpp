#pragma once
// The voice's second filter: four circuit-inspired low-pass models behind a common input drive
// and a common output DC blocker. One per channel; nothing here allocates.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/filters/control_clamp.hpp"
#include "engine/filters/filter_settings.hpp"
#include "engine/filters/setup_key.hpp"
#include "engine/filters/state_variable_filter.hpp"

namespace tamberline::engine {

namespace afilter_model {
enum : std::uint8_t {
    ladder = 0,  // four-pole transistor ladder ("mini")
    sem = 1,     // saturating two-pole state-variable
    acid = 2,    // two-pole state-variable behind a 40 Hz input high-pass ("303")
    arp = 3,     // two cascaded state-variable sections ("arp")
};
}  // namespace afilter_model

struct AnalogFilter {
    float drive = 0.0f;  // 0..1
    float sample_rate = 44100.0f;
    float cutoff = 1000.0f;  // Hz, 10..0.49 × sample_rate
    float resonance = 0.0f;  // 0..1
    // Ladder model.
    std::array<float, 3> ladder_tanh{};    // tanh of the first three stage states
    std::array<float, 4> ladder_states{};
    float ladder_last = 0.0f;   // last fourth-stage output
    float ladder_delay = 0.0f;  // mean of the last two fourth-stage outputs: the feedback source
    float ladder_rate = 44100.0f;
    float ladder_tune = 0.0f;   // stage coefficient of the current sample
    float ladder_res = 0.0f;    // feedback gain of the current sample
    // SEM model.
    float sem_rate = 44100.0f;
    std::array<float, 2> sem_states{};
    float sem_g = 0.0f;
    float sem_kg = 0.0f;
    float sem_m = 0.0f;
    // Acid and ARP models.
    std::array<float, 2> acid_states{};
    std::array<float, 4> arp_states{};  // two integrators per section
    float acid_hp = 0.0f;               // input low-pass; its difference with the input is the high-pass
    // DC blocker shared by every model.
    float dc_in = 0.0f;
    float dc_out = 0.0f;
    std::uint8_t model = afilter_model::ladder;
    // tanh(2.5 drive + 1), the drive's output normalisation, and the drive it is for.
    float drive_norm = 1.0f;
    float drive_norm_for = std::numeric_limits<float>::quiet_NaN();
    // The cutoff and resonance the model's coefficients were computed for: a filter that
    // stands still costs no exponential or tangent per sample.
    float coef_cutoff = std::numeric_limits<float>::quiet_NaN();
    float coef_resonance = std::numeric_limits<float>::quiet_NaN();
    float acid_pole = 0.0f;  // the acid model's 40 Hz input pole
    float section_g = 0.0f;  // the acid and ARP models' integrator gain
    SvfCoefficients svf_coefficients;  // of the acid and ARP models' last state-variable step
    // Samples prepared for the ladder lanes since their last run; the first lane_raw_frames of
    // them wait undriven for the lanes to apply the drive lane_drive (gain lane_gain, output
    // normalisation lane_norm) side by side; a drive change within the run drives the rest
    // one by one as they are prepared.
    std::uint32_t lane_frames = 0;
    std::uint32_t lane_raw_frames = 0;
    float lane_drive = 0.0f;
    float lane_gain = 0.0f;
    float lane_norm = 1.0f;
    // Set while the drive, the coefficients and the lane drive stand as the last preparation
    // left them, with every sample of the run undriven: the next preparation is a copy. A set-up
    // that is not a repeat and a model change clear it.
    bool lane_steady = false;
    SetupKey setup_args;  // of the last set-up
};

// The filter of a new note from the configuration's settings (drive, cutoff and resonance on
// their 0..128 scales, the model code). `sample_rate` must be at least 20.41 Hz.
AnalogFilter make_analog_filter(const AnalogFilterSettings& settings, float sample_rate);

// Brings a sounding filter's drive, cutoff and resonance to new settings as at note start; its
// memories and model stay (the render switches the model with afilter_set_model).
void afilter_apply_settings(AnalogFilter& filter, const AnalogFilterSettings& settings);

// Sets drive (0..1), cutoff (Hz, held to 10..0.49 × rate) and resonance (0..1); NaN gives the
// low end of each range.
// Runs every frame on both channels, so it is inline.
inline void afilter_setup(AnalogFilter& f, float drive, float cutoff_hz, float resonance) {
    if (setup_repeats(f.setup_args, drive, cutoff_hz, resonance)) [[likely]]
        return;
    f.lane_steady = false;
    f.drive = clamp_control(drive, 0.0f, 1.0f);
    f.cutoff = clamp_control(cutoff_hz, 10.0f, 0.49f * f.sample_rate);
    f.resonance = clamp_control(resonance, 0.0f, 1.0f);
}

// Switches to another model; a change clears every memory so old states never click through.
void afilter_set_model(AnalogFilter& filter, std::uint8_t model);

// One sample through the filter.
float afilter_process(AnalogFilter& filter, float x);

// One sample through each of a voice's two filters, as afilter_process(left, l) and then
// afilter_process(right, r) give them bit for bit. Where both are of the SEM, acid or ARP model
// with the same drive, cutoff, resonance and rate, the channels run side by side in the lanes of
// one vector; otherwise the two scalar calls are made.
void afilter_process_pair(AnalogFilter& left, AnalogFilter& right, float& l, float& r);

// The ladder model split for running several filters in the lanes of one vector: the per-sample
// preparation (input drive and coefficients, as afilter_process does them), then the stages and
// the DC blocker of up to ladder_lane_count filters over a run of prepared samples. Together they
// give afilter_process's output bit for bit.
inline constexpr std::size_t ladder_lane_count = 8;
inline constexpr std::size_t ladder_lane_frames = 64;

struct LadderLaneBlock {
    // [frame][lane]; the inputs become the outputs.
    alignas(32) float input[ladder_lane_frames][ladder_lane_count];
    alignas(32) float tune[ladder_lane_frames][ladder_lane_count];
    alignas(32) float res[ladder_lane_frames][ladder_lane_count];
};

// afilter_ladder_prepare for a sample after a set-up that changed something, a model change or
// a drive change within the run.
void afilter_ladder_prepare_moved(AnalogFilter& filter, float x, float& input, float& tune, float& res);

// Runs every frame on both channels, so it is inline: while the filter stands still it only
// copies the sample and the kept coefficients.
inline void afilter_ladder_prepare(AnalogFilter& f, float x, float& input, float& tune, float& res) {
    if (f.lane_steady) [[likely]] {
        input = x;
        ++f.lane_raw_frames;
        ++f.lane_frames;
        tune = f.ladder_tune;
        res = f.ladder_res;
        return;
    }
    afilter_ladder_prepare_moved(f, x, input, tune, res);
}

// The ladder coefficients afilter_ladder_prepare would compute after afilter_setup(f, drive,
// cutoff_hz[i], resonance[i]), for i below n, into tune[i] and res[i]; the exponentials are
// worked out side by side.
void afilter_ladder_coefficient_column(const AnalogFilter& f, const float* cutoff_hz, const float* resonance,
                                       std::size_t n, float* tune, float* res);

// Puts ladder coefficients worked out beforehand (afilter_ladder_coefficient_column) for the
// filter's present set-up in place, where its next preparation would compute them.
inline void afilter_ladder_take_coefficients(AnalogFilter& f, float tune, float res) {
    if (f.model != afilter_model::ladder || (f.cutoff == f.coef_cutoff && f.resonance == f.coef_resonance)) return;
    f.coef_cutoff = f.cutoff;
    f.coef_resonance = f.resonance;
    f.ladder_tune = tune;
    f.ladder_res = res;
}

// Brings `to`'s ladder coefficients to those `from` holds when its own would be computed from the
// same cutoff, resonance and rate, so a voice's second channel takes the first's instead of
// computing them again.
void afilter_ladder_share_coefficients(const AnalogFilter& from, AnalogFilter& to);

// afilter_ladder_prepare of a voice's two channels into lanes `lane` and `lane + 1` of row `i`.
inline void afilter_ladder_prepare_pair(AnalogFilter& left, AnalogFilter& right, float l, float r,
                                        LadderLaneBlock& lanes, std::size_t i, std::size_t lane) {
    afilter_ladder_prepare(left, l, lanes.input[i][lane], lanes.tune[i][lane], lanes.res[i][lane]);
    if (!right.lane_steady) [[unlikely]]
        afilter_ladder_share_coefficients(left, right);
    afilter_ladder_prepare(right, r, lanes.input[i][lane + 1], lanes.tune[i][lane + 1], lanes.res[i][lane + 1]);
}

// afilter_ladder_prepare for samples x[0] to x[n − 1] into rows `from` on of `lane`; once the
// filter stands still, the samples are copied in one loop and its counts moved once.
inline void afilter_ladder_prepare_frames(AnalogFilter& f, const float* x, std::size_t n, LadderLaneBlock& lanes,
                                          std::size_t from, std::size_t lane) {
    std::size_t i = 0;
    for (; i < n && !f.lane_steady; ++i)
        afilter_ladder_prepare(f, x[i], lanes.input[from + i][lane], lanes.tune[from + i][lane], lanes.res[from + i][lane]);
    if (i == n) return;
    const float tune = f.ladder_tune;
    const float res = f.ladder_res;
    const auto steady = static_cast<std::uint32_t>(n - i);
    for (; i < n; ++i) {
        lanes.input[from + i][lane] = x[i];
        lanes.tune[from + i][lane] = tune;
        lanes.res[from + i][lane] = res;
    }
    f.lane_raw_frames += steady;
    f.lane_frames += steady;
}

// `frames` (at most ladder_lane_frames) samples through the ladders of `filters` (null lanes run
// on zeros and are dropped). Every filter named must be of the ladder model, and `frames` must be
// the number of samples prepared for it since its last run: the input drive of the prepared
// samples is applied here, in the lanes.
void afilter_ladder_lanes(std::span<AnalogFilter* const, ladder_lane_count> filters, LadderLaneBlock& block,
                          std::size_t frames);

// The same on the baseline instruction set whatever the processor offers (for tests).
void afilter_ladder_lanes_baseline(std::span<AnalogFilter* const, ladder_lane_count> filters, LadderLaneBlock& block,
                                   std::size_t frames);

// afilter_ladder_lanes of two blocks, as the two calls give them bit for bit, in one loop: each
// frame steps both blocks' lanes, so one block's serial chain of stages runs while the other's
// waits. Each block's filters and frame count follow afilter_ladder_lanes's rules.
void afilter_ladder_lanes_pair(std::span<AnalogFilter* const, ladder_lane_count> filters_a, LadderLaneBlock& block_a,
                               std::span<AnalogFilter* const, ladder_lane_count> filters_b, LadderLaneBlock& block_b,
                               std::size_t frames);

// The same on the baseline instruction set whatever the processor offers (for tests).
void afilter_ladder_lanes_pair_baseline(std::span<AnalogFilter* const, ladder_lane_count> filters_a,
                                        LadderLaneBlock& block_a,
                                        std::span<AnalogFilter* const, ladder_lane_count> filters_b,
                                        LadderLaneBlock& block_b, std::size_t frames);

// The same with the ladder's stages saturated by tanh_f32 throughout, as the ladder once was:
// the reference the equivalence tests and benchmarks hold the fast form to.
float afilter_process_exact_ladder(AnalogFilter& filter, float x);

}  // namespace tamberline::engine
