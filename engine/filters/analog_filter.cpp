/*
 * Filters audio one sample at a time through one of four models: an optional tanh drive, the
 * model's own step, then a DC blocker. Coefficients are cached in the filter against the cutoff
 * and resonance they were worked out for, and each route keeps those caches. Single samples go
 * through afilter_process, stereo pairs with equal settings through afilter_process_pair. Ladders
 * can also run eight at a time: afilter_ladder_prepare_moved is called for each sample to fill a
 * block and count it, then afilter_ladder_lanes or its pair form consumes the counts, advances the
 * states and overwrites the inputs with the outputs.
 */
#include "engine/filters/analog_filter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/filters/control_clamp.hpp"
#include "engine/filters/cutoff_scale.hpp"
#include "engine/filters/exp_column.hpp"
#include "engine/filters/state_variable_filter.hpp"
#include "engine/filters/stereo_lanes.hpp"
#include "engine/numeric/cpu_features.hpp"
#include "engine/numeric/tanh_f32.hpp"
#include "engine/numeric/tanh_lanes.hpp"

namespace tamberline::engine {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Thermal scale of the ladder: small, so the stages stay nearly linear at normal levels and
// saturate only for very large internal values.
constexpr float thermal = 0.000025f;

// True when the coefficients must be computed again for this sample's cutoff and resonance.
bool coefficients_moved(AnalogFilter& f, float rho) {
    // The stored keys start as NaN after a model switch, and NaN equals nothing, so the first
    // sample always recomputes.
    if (f.cutoff == f.coef_cutoff && rho == f.coef_resonance) return false;
    // The keys are updated before the coefficients exist, so a caller that gets true must compute
    // them at once; otherwise the next call would take stale values as current.
    f.coef_cutoff = f.cutoff;
    f.coef_resonance = rho;
    return true;
}

// tanh(v × thermal) with tanh_f32 throughout, as the ladder once was.
float exact_stage_tanh(float v) { return tanh_f32(v * thermal); }

// The same to within about 1 ulp. Below 2^-6 the series' first omitted term is under 2^-26 of
// the result, so the cubic alone serves; the scaled value and the square are formed side by
// side so that each stage waits on a short chain. Larger arguments and NaN take tanh_f32.
float stage_tanh(float v) {
    // With u = v × thermal, u × v × v × cubic is −u³/3, the second term of the tanh series. The
    // range test below is |v| < 625: v = 400 gives u = 0.01 and a result of about 0.00999967.
    constexpr float cubic = -(thermal * thermal) / 3.0f;
    const float u = v * thermal;
    if (std::fabs(u) < 0.015625f) return u + u * (v * v * cubic);
    return tanh_f32(u);
}

// The ladder's stage coefficient is (1 − e^x) / thermal for this exponent x of the cutoff.
[[gnu::always_inline]] inline float ladder_tune_exponent(const AnalogFilter& f, float cutoff, float& c_r) {
    // Holding h at 0.49 or less keeps both tuning polynomials in their range. For 4800 Hz at 48
    // kHz, h = 0.1, c_f is about 0.9407 and c_r about 1.1415.
    const float h = clamp_control(cutoff / f.ladder_rate, 0.0f, 0.49f);
    const float c_f = 1.873f * h * h * h + 0.4955f * h * h - 0.649f * h + 0.9988f;
    c_r = -3.9364f * h * h + 1.8409f * h + 0.9968f;
    // The cutoff ratio is halved because the ladder takes two steps per sample. The h = 0.1
    // example gives x of about −0.2955, so each step moves a stage about 25.6 % of the way to its
    // input.
    return -2.0f * pi * (h / 2.0f) * c_f;
}

[[gnu::noinline]] void compute_ladder_coefficients(AnalogFilter& f, float rho) {
    float c_r;
    const float x = ladder_tune_exponent(f, f.cutoff, c_r);
    // Dividing by thermal undoes the scaling inside the stage tanh: for small values tune ×
    // tanh(thermal × v) is close to (1 − e^x) × v.
    f.ladder_tune = (1.0f - std::exp(x)) / thermal;
    f.ladder_res = 4.0f * clamp_control(rho, 0.0f, 1.0f) * c_r;
}

// The ladder's coefficients for this sample, computed again only when cutoff or resonance moved.
[[gnu::always_inline]] inline void ladder_coefficients(AnalogFilter& f, float rho) {
    if (coefficients_moved(f, rho)) compute_ladder_coefficients(f, rho);
}

// The stages' tanh (of the unscaled state) is a parameter so the exact form stays callable.
template <float (*saturate)(float)>
float ladder_tick(AnalogFilter& f, float x, float rho) {
    ladder_coefficients(f, rho);
    const float tune = f.ladder_tune;
    const float res = f.ladder_res;
    auto t = saturate;
    // Four stage states, but stored tanh values for the first three alone; the fourth stage's tanh
    // is worked out afresh in each half-step. ladder_delay carries the mean output and ladder_last
    // the final output of the previous sample.
    auto& y = f.ladder_states;
    auto& ty = f.ladder_tanh;

    // Two half-steps per sample; the first is fed back from the previous mean output, the
    // second from the mean of the last output and this half-step's.
    const float a = y[0] + tune * (saturate(x - res * f.ladder_delay) - ty[0]);
    const float ta = t(a);
    // A stored tanh already lies within ±1, so the clamp leaves it as it is. The vector form
    // clamps the same two values and has to be changed together with this one.
    const float b = y[1] + tune * (ta - safe_clamp(ty[1], -1.0f, 1.0f));
    const float tb = t(b);
    const float c = y[2] + tune * (tb - safe_clamp(ty[2], -1.0f, 1.0f));
    const float tc = t(c);
    const float d = y[3] + tune * (tc - t(y[3]));

    // The second half-step starts from the first one's results a, b, c, d and not from the stored
    // states. The order of the operations matters to the last bit, because ladder_step must give
    // the same rounding.
    const float a2 = a + tune * (saturate(x - res * (f.ladder_last + d) / 2.0f) - ta);
    const float ta2 = t(a2);
    const float b2 = b + tune * (ta2 - tb);
    const float tb2 = t(b2);
    const float c2 = c + tune * (tb2 - tc);
    const float tc2 = t(c2);
    const float d2 = d + tune * (tc2 - t(d));

    // States and their tanh values are written together: the next sample subtracts ladder_tanh as
    // the saturation of these very states, so changing one without the other would upset the
    // stages.
    y = {a2, b2, c2, d2};
    ty = {ta2, tb2, tc2};
    f.ladder_delay = (d + d2) / 2.0f;
    f.ladder_last = d2;
    return (0.9f * res + 1.0f) * f.ladder_delay;  // makes up the level lost to resonance
}

void sem_tick_coefficients(AnalogFilter& f, float rho) {
    if (coefficients_moved(f, rho)) {
        // Staying below half the sample rate keeps the tangent finite and positive, so the divisor
        // of sem_m is above 1.
        const float fc = clamp_control(f.cutoff, 10.0f, 0.49f * f.sem_rate);
        const float g = f.sem_g = std::tan(pi * fc / f.sem_rate);
        const float k = 1.0f / std::max(3.5f * rho + 0.5f, 0.5f);  // damping 2 .. 0.25
        // sem_kg and sem_m solve the filter's feedback loop for the current sample, so the
        // band-pass is found directly without a one-sample delay in the loop.
        f.sem_kg = k + g;
        f.sem_m = 1.0f / (1.0f + g * (g + k));
    }
}

float sem_tick(AnalogFilter& f, float x, float rho) {
    sem_tick_coefficients(f, rho);
    const float g = f.sem_g;
    const float kg = f.sem_kg;
    const float m = f.sem_m;
    auto& s = f.sem_states;
    // This is g × high-pass + s[0], with the high-pass already solved from the input and the two
    // integrator states.
    float bp = g * m * (x - kg * s[0] - s[1]) + s[0];
    // A band-pass of 4 becomes 4 / sqrt(1 + 16/9) = 2.4. The limited value feeds both the low-pass
    // and the state update, so the limit acts inside the loop.
    bp = bp / std::sqrt(1.0f + bp * bp / 9.0f);  // soft limit: |bp| stays below 3
    const float lp = g * bp + s[1];
    // Trapezoidal integrators: each new state is twice the output less the old state. Both outputs
    // must be formed before the states change.
    s[0] = 2.0f * bp - s[0];
    s[1] = 2.0f * lp - s[1];
    // A NaN or infinity in the states would feed itself in every later sample. Clearing both
    // states and returning 0 also keeps it out of the DC blocker.
    if (!std::isfinite(s[0]) || !std::isfinite(s[1])) {
        s = {0.0f, 0.0f};
        return 0.0f;
    }
    return lp;
}

float limited_g(float fc, float sample_rate) {
    // The 0.49 limit is reached at about 0.145 of the sample rate, near 6960 Hz at 48 kHz; cutoffs
    // from there up to half the rate all give the same g.
    const float g = std::tan(pi * fc / sample_rate);
    return g < 0.49f ? g : 0.49f;  // NaN gives 0.49 as well
}

void acid_tick_coefficients(AnalogFilter& f, float rho) {
    if (coefficients_moved(f, rho)) {
        // The pole depends on the sample rate alone, about 0.99478 at 48 kHz, yet it is refreshed
        // with the cutoff because clear_memories forces a pass through here after a model switch.
        f.acid_pole = std::exp(-251.32742f / f.sample_rate);  // a 40 Hz pole
        f.section_g = limited_g(f.cutoff, f.sample_rate);
    }
}

float acid_tick(AnalogFilter& f, float x, float rho) {
    acid_tick_coefficients(f, rho);
    // acid_hp holds a slow low-passed copy of the input; subtracting it on the next line leaves
    // the high-passed signal that enters the filter.
    f.acid_hp += (x - f.acid_hp) * (1.0f - f.acid_pole);
    const float u = x - f.acid_hp;
    auto& s = f.acid_states;
    // The damping falls from 2 at no resonance to 0.45 at full resonance.
    const SvfOutputs o = svf_step(s[0], s[1], u, svf_cached_coefficients(f.svf_coefficients, f.section_g, 2.0f - 1.55f * rho));
    return (0.8f * rho * o.bp + o.lp) * 1.3f;  // the band-pass adds a peak that grows with resonance
}

void arp_tick_coefficients(AnalogFilter& f, float rho) {
    if (coefficients_moved(f, rho)) {
        // The cutoff sits 15 % higher.
        const float fc = std::min(0.49f * f.sample_rate, std::max(10.0f, 1.15f * f.cutoff));
        // The raised cutoff meets the limit of limited_g sooner: at 48 kHz a setting of about 6050
        // Hz already reaches it.
        f.section_g = limited_g(fc, f.sample_rate);
    }
}

float arp_tick(AnalogFilter& f, float x, float rho) {
    arp_tick_coefficients(f, rho);
    const float g = f.section_g;
    // The damping runs from 2 at no resonance down to 0.25 at full resonance, and both sections
    // share it.
    const float k = 2.0f - 1.75f * rho;
    auto& s = f.arp_states;
    const SvfCoefficients& c = svf_cached_coefficients(f.svf_coefficients, g, k);
    const SvfOutputs first = svf_step(s[0], s[1], x, c);
    // Two second-order sections in series. The second takes the first's low-pass with a fixed 0.15
    // of its band-pass mixed in, and has its own pair of states.
    const SvfOutputs second = svf_step(s[2], s[3], 0.15f * first.bp + first.lp, c);
    return 0.35f * rho * second.bp + second.lp;
}

// Clears the states of every model, so nothing left from an earlier use of a model sounds when it
// is chosen again. The drive's cached normalisation stays, since it depends on the drive alone.
void clear_memories(AnalogFilter& f) {
    f.ladder_tanh = {};
    f.ladder_states = {};
    f.ladder_last = 0.0f;
    f.ladder_delay = 0.0f;
    f.sem_states = {};
    f.acid_states = {};
    f.arp_states = {};
    f.acid_hp = 0.0f;
    f.dc_in = 0.0f;
    f.dc_out = 0.0f;
    // The NaN keys are essential: acid and arp both keep their coefficient in section_g but derive
    // it differently, so a switch at an unchanged cutoff would otherwise run on the other model's
    // value.
    f.coef_cutoff = f.coef_resonance = std::numeric_limits<float>::quiet_NaN();  // another model's
}

}  // namespace

AnalogFilter make_analog_filter(const AnalogFilterSettings& settings, float sample_rate) {
    AnalogFilter f;
    f.sample_rate = sample_rate;
    // The rates are set before the settings are applied, because the cutoff is held within a
    // fraction of the sample rate.
    f.ladder_rate = sample_rate;
    f.sem_rate = sample_rate;
    f.model = settings.model;
    afilter_apply_settings(f, settings);
    return f;
}

void afilter_apply_settings(AnalogFilter& f, const AnalogFilterSettings& s) {
    // Drive and resonance settings are fractions of 128, so 64 becomes 0.5. The model in the
    // settings is not applied here; a change of model goes through afilter_set_model.
    afilter_setup(f, s.pre_drive / 128.0f, cutoff_setting_hz(s.cutoff), s.reso / 128.0f);
}

void afilter_set_model(AnalogFilter& f, std::uint8_t model) {
    // Setting the same model again must leave the memories alone, or a sounding filter would
    // click.
    if (f.model == model) return;
    f.model = model;
    f.lane_steady = false;
    clear_memories(f);
}

namespace {

// At or below the threshold, or with a NaN drive, the input passes through untouched.
bool drive_applies(const AnalogFilter& f) { return f.drive > 0.0001f; }
// Where the drive applies the gain is above 1, so the tanh it is divided by is above 0.76 and
// never near zero.
float drive_gain(const AnalogFilter& f) { return 2.5f * f.drive + 1.0f; }

// tanh(b), kept for the drive it is for.
float drive_normalisation(AnalogFilter& f, float b) {
    // Written as a negated equality so that a NaN on either side counts as a mismatch and the
    // value is worked out again.
    if (!(f.drive == f.drive_norm_for)) {
        f.drive_norm = tanh_f32(b);
        f.drive_norm_for = f.drive;
    }
    return f.drive_norm;
}

// The common input drive: tanh(b x) / tanh(b) with b = 2.5 drive + 1.
float driven_input(AnalogFilter& f, float x) {
    if (drive_applies(f)) {
        const float b = drive_gain(f);
        const float norm = drive_normalisation(f, b);
        // The division keeps an input of 1 at 1 while smaller ones are lifted. With drive 0.5, b =
        // 2.25 and tanh(b) is about 0.978, so quiet signals gain about 2.3 times.
        x = tanh_f32(b * x) / norm;
    }
    return x;
}

float dc_blocked(AnalogFilter& f, float e) {
    // A constant input fades away: after a step from 0 to 1 the outputs are 1, 0.995, 0.990 and so
    // on. Both memories must advance exactly once per sample.
    const float out = 0.995f * f.dc_out + (e - f.dc_in);
    f.dc_in = e;
    f.dc_out = out;
    return out;
}

template <float (*ladder_saturate)(float)>
float process(AnalogFilter& f, float x) {
    // The drive comes before the filter, so the filter also shapes the harmonics it adds.
    x = driven_input(f, x);
    const float rho = f.resonance;
    float e;
    switch (f.model) {
    case afilter_model::sem: e = sem_tick(f, x, rho); break;
    case afilter_model::acid: e = acid_tick(f, x, rho); break;
    case afilter_model::arp: e = arp_tick(f, x, rho); break;
    default: e = ladder_tick<ladder_saturate>(f, x, rho); break;
    }
    return dc_blocked(f, e);
}


// Eight ladders in the lanes of one vector (two SSE registers on the baseline): the operations
// of ladder_tick in its order, so every lane gives the scalar result bit for bit.
// Internal to this file and always inlined, so the wider vectors' calling convention never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes = float __attribute__((vector_size(ladder_lane_count * sizeof(float))));
using LaneMask = std::int32_t __attribute__((vector_size(ladder_lane_count * sizeof(float))));

// Adding the scalar to a zero vector copies it into every lane. A negative zero would come out as
// positive zero; the values passed here are ±1 and frame counts.
[[gnu::always_inline]] inline Lanes splat(float v) { return Lanes{} + v; }

[[gnu::always_inline]] inline Lanes clamp_unit_lanes(Lanes x) {
    // The choice is made lane by lane, and a NaN fails both comparisons and so passes through
    // unchanged.
    const Lanes raised = x < -1.0f ? splat(-1.0f) : x;
    return 1.0f < raised ? splat(1.0f) : raised;
}

[[gnu::always_inline]] inline bool all_lanes(LaneMask m) {
#if defined(__SSE2__)
    static_assert(sizeof(LaneMask) == 2 * sizeof(__m128));
    __m128 halves[2];
    std::memcpy(halves, &m, sizeof m);
    // A comparison sets a lane to all ones or all zeros, so its sign bit is enough. Each half
    // yields four bits, and the AND is 0xF just when all eight lanes are set.
    return (_mm_movemask_ps(halves[0]) & _mm_movemask_ps(halves[1])) == 0xF;
#else
    bool all = true;
    for (std::size_t i = 0; i < ladder_lane_count; ++i) all = all && m[i] != 0;
    return all;
#endif
}

// stage_tanh's cubic in every lane, with the lanes it serves (within its range) marked in `small`.
[[gnu::always_inline]] inline Lanes cubic_tanh_lanes(Lanes v, LaneMask& small) {
    constexpr float cubic = -(thermal * thermal) / 3.0f;
    const Lanes u = v * thermal;
    // The mask is only ever narrowed, so one mask can gather the result of many calls: a lane that
    // leaves the range once stays marked. NaN fails both comparisons. The caller has to start with
    // all bits set.
    small &= (u < 0.015625f) & (u > -0.015625f);
    return u + u * (v * v * cubic);
}

// stage_tanh in every lane; a lane outside the cubic's range (or NaN) takes tanh_f32.
[[gnu::always_inline]] inline Lanes tanh_lanes(Lanes v) {
    LaneMask small = LaneMask{} - 1;
    Lanes r = cubic_tanh_lanes(v, small);
    if (all_lanes(small)) [[likely]]
        return r;
    const Lanes u = v * thermal;
    // Only the failed lanes are replaced, so each lane gets what stage_tanh would give it,
    // whatever its neighbours hold.
    for (std::size_t i = 0; i < ladder_lane_count; ++i)
        if (small[i] == 0) r[i] = tanh_f32(u[i]);
    return r;
}

// tanh_f32 in every lane, bit for bit; lanes the vector forms cannot settle take tanh_f32.
[[gnu::always_inline]] inline Lanes input_tanh_lanes(Lanes u) {
    using tanh_lanes::Floats;
    const Floats u_lo = __builtin_shufflevector(u, u, 0, 1, 2, 3);
    const Floats u_hi = __builtin_shufflevector(u, u, 4, 5, 6, 7);
    const tanh_lanes::Settled lo = tanh_lanes::settle(u_lo, tanh_lanes::tanh_quarter(u_lo));
    const tanh_lanes::Settled hi = tanh_lanes::settle(u_hi, tanh_lanes::tanh_quarter(u_hi));
    // The two four-lane halves are joined again in lane order, values and settled marks alike, so
    // that the loop below can index both by lane.
    Lanes r = __builtin_shufflevector(lo.value, hi.value, 0, 1, 2, 3, 4, 5, 6, 7);
    const LaneMask settled = __builtin_shufflevector(lo.settled, hi.settled, 0, 1, 2, 3, 4, 5, 6, 7);
    if (!all_lanes(settled)) [[unlikely]] {
        for (std::size_t i = 0; i < ladder_lane_count; ++i)
            if (settled[i] == 0) r[i] = tanh_f32(u[i]);
    }
    return r;
}

// The input drive of the samples prepared undriven, as driven_input gives it, in place.
[[gnu::always_inline]] inline void drive_lanes(std::span<AnalogFilter* const, ladder_lane_count> filters,
                                               LadderLaneBlock& block, std::size_t frames) {
    // An absent or undriven lane keeps gain 0, divisor 1 and count 0: its quotient is a harmless
    // 0, and the count makes the selection below keep the input.
    Lanes gain{};
    Lanes norm = splat(1.0f);
    Lanes raw{};  // the count of undriven samples of each lane
    std::size_t most = 0;
    for (std::size_t k = 0; k < ladder_lane_count; ++k) {
        if (filters[k] == nullptr) continue;
        AnalogFilter& f = *filters[k];
        if (f.lane_gain != 0.0f) {
            const std::size_t n = std::min<std::size_t>(f.lane_raw_frames, frames);
            gain[k] = f.lane_gain;
            norm[k] = f.lane_norm;
            raw[k] = static_cast<float>(n);
            most = std::max(most, n);
        }
        // The counters go back to zero even for undriven lanes. This is what tells
        // afilter_ladder_prepare_moved that the next sample opens a new block.
        f.lane_frames = 0;
        f.lane_raw_frames = 0;
    }
    for (std::size_t i = 0; i < most; ++i) {
        Lanes x;
        std::memcpy(&x, block.input[i], sizeof x);
        const Lanes driven = input_tanh_lanes(gain * x) / norm;
        // Frames at or beyond a lane's count were already driven while being prepared and must not
        // be driven twice. With counts of 32 and 10, frame 10 is driven in the first lane and kept
        // in the second.
        const Lanes out = splat(static_cast<float>(i)) < raw ? driven : x;
        std::memcpy(block.input[i], &out, sizeof out);
    }
}

}  // namespace

void afilter_ladder_prepare_moved(AnalogFilter& f, float x, float& input, float& tune, float& res) {
    // The first sample of a block fixes the drive, gain and divisor that drive_lanes will use
    // later for all the samples left raw.
    if (f.lane_frames == 0) {
        f.lane_drive = f.drive;
        f.lane_raw_frames = 0;
        f.lane_gain = 0.0f;  // undriven: the raw samples are the inputs
        if (drive_applies(f)) {
            f.lane_gain = drive_gain(f);
            // A copy is kept because drive_normalisation overwrites its cache if the drive moves
            // later in the block, while the raw samples still need the old divisor.
            f.lane_norm = drive_normalisation(f, f.lane_gain);
        }
    }
    // The raw samples must form one unbroken run from the start. If the drive moves at the
    // eleventh sample, lane_raw_frames stays at 10 while lane_frames goes on, so this test fails
    // for the rest of the block even if the drive returns.
    if (f.lane_raw_frames == f.lane_frames &&
        std::bit_cast<std::uint32_t>(f.drive) == std::bit_cast<std::uint32_t>(f.lane_drive)) {
        input = x;
        ++f.lane_raw_frames;
    } else {
        input = driven_input(f, x);
    }
    ++f.lane_frames;
    ladder_coefficients(f, f.resonance);
    tune = f.ladder_tune;
    res = f.ladder_res;
    // True while every sample of the block so far has been left raw.
    f.lane_steady = f.lane_raw_frames == f.lane_frames;
}

void afilter_ladder_coefficient_column(const AnalogFilter& f, const float* cutoff_hz, const float* resonance,
                                       std::size_t n, float* tune, float* res) {
    for (std::size_t i = 0; i < n; ++i) {
        // As afilter_setup holds them.
        const float cutoff = clamp_control(cutoff_hz[i], 10.0f, 0.49f * f.sample_rate);
        const float rho = clamp_control(resonance[i], 0.0f, 1.0f);
        float c_r;
        // tune holds the exponent for now; exp_column turns it into e^x in place and the last loop
        // into the coefficient. The filter supplies just its two rates, and its own cached
        // coefficients are neither read nor changed.
        tune[i] = ladder_tune_exponent(f, cutoff, c_r);
        res[i] = 4.0f * clamp_control(rho, 0.0f, 1.0f) * c_r;
    }
    exp_column(tune, tune, n);
    for (std::size_t i = 0; i < n; ++i) tune[i] = (1.0f - tune[i]) / thermal;
}

void afilter_ladder_share_coefficients(const AnalogFilter& from, AnalogFilter& to) {
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    if (to.cutoff == to.coef_cutoff && to.resonance == to.coef_resonance) return;  // they stand
    // The comparison is with the cutoff and resonance that the other filter's coefficients were
    // computed for, not with its current settings, which may have moved since. Without a match
    // nothing is copied, and the filter computes its own at its next sample.
    if (from.model != afilter_model::ladder || to.model != afilter_model::ladder || bits(to.cutoff) != bits(from.coef_cutoff) ||
        bits(to.resonance) != bits(from.coef_resonance) || bits(to.ladder_rate) != bits(from.ladder_rate))
        return;
    to.coef_cutoff = from.coef_cutoff;
    to.coef_resonance = from.coef_resonance;
    to.ladder_tune = from.ladder_tune;
    to.ladder_res = from.ladder_res;
}

namespace {

// The ladder fields of eight filters, one vector for each scalar that ladder_tick carries between
// samples.
struct LadderLanesState {
    Lanes y0, y1, y2, y3, ty0, ty1, ty2, delay, last;
};

// The stages' saturation on the cubic alone, marking the lanes it serves.
struct CubicStages {
    // Starts with every lane marked as served and is narrowed by each of the ten saturations of a
    // sample, so a fresh object is needed for every sample.
    LaneMask small = LaneMask{} - 1;
    [[gnu::always_inline]] Lanes operator()(Lanes v) { return cubic_tanh_lanes(v, small); }
};

// Repairs lanes outside the cubic's range at each call, so the values passed on to later stages
// are already right.
struct CheckedStages {
    [[gnu::always_inline]] Lanes operator()(Lanes v) const { return tanh_lanes(v); }
};

// One sample of ladder_tick in every lane, with the stages saturated by `t`.
template <class Saturate>
[[gnu::always_inline]] inline LadderLanesState ladder_step(Saturate& t, Lanes x, Lanes tune, Lanes res,
                                                           const LadderLanesState& s) {
    // Keep every expression grouped as in ladder_tick: floating-point sums and products round
    // differently when regrouped, and the lanes would no longer match the scalar filter.
    const Lanes a = s.y0 + tune * (t(x - res * s.delay) - s.ty0);
    const Lanes ta = t(a);
    const Lanes b = s.y1 + tune * (ta - clamp_unit_lanes(s.ty1));
    const Lanes tb = t(b);
    const Lanes c = s.y2 + tune * (tb - clamp_unit_lanes(s.ty2));
    const Lanes tc = t(c);
    const Lanes d = s.y3 + tune * (tc - t(s.y3));

    const Lanes a2 = a + tune * (t(x - res * (s.last + d) / 2.0f) - ta);
    const Lanes ta2 = t(a2);
    const Lanes b2 = b + tune * (ta2 - tb);
    const Lanes tb2 = t(b2);
    const Lanes c2 = c + tune * (tb2 - tc);
    const Lanes tc2 = t(c2);
    const Lanes d2 = d + tune * (tc2 - t(d));
    return {a2, b2, c2, d2, ta2, tb2, tc2, (d + d2) / 2.0f, d2};
}

// One block's lanes through a run: their states and DC blockers, and which lanes hold a filter.
struct LadderRow {
    LadderLanesState s;
    Lanes dc_in, dc_out;
    std::array<bool, ladder_lane_count> active;
    bool all_active;
};

[[gnu::always_inline]] inline LadderRow load_row(std::span<AnalogFilter* const, ladder_lane_count> filters) {
    // Absent lanes start from zero states and are still stepped with the rest. Their results are
    // dropped, though odd values in their input columns can send a sample through the checked
    // path.
    LadderRow row{};
    row.all_active = true;
    for (std::size_t k = 0; k < ladder_lane_count; ++k) {
        row.active[k] = filters[k] != nullptr;
        if (!row.active[k]) {
            row.all_active = false;
            continue;
        }
        const AnalogFilter& f = *filters[k];
        row.s.y0[k] = f.ladder_states[0];
        row.s.y1[k] = f.ladder_states[1];
        row.s.y2[k] = f.ladder_states[2];
        row.s.y3[k] = f.ladder_states[3];
        row.s.ty0[k] = f.ladder_tanh[0];
        row.s.ty1[k] = f.ladder_tanh[1];
        row.s.ty2[k] = f.ladder_tanh[2];
        row.s.delay[k] = f.ladder_delay;
        row.s.last[k] = f.ladder_last;
        row.dc_in[k] = f.dc_in;
        row.dc_out[k] = f.dc_out;
    }
    return row;
}

// Writes back just what load_row read; coefficients and block counters are left alone.
[[gnu::always_inline]] inline void store_row(const LadderRow& row, std::span<AnalogFilter* const, ladder_lane_count> filters) {
    for (std::size_t k = 0; k < ladder_lane_count; ++k) {
        if (filters[k] == nullptr) continue;
        AnalogFilter& f = *filters[k];
        f.ladder_states = {row.s.y0[k], row.s.y1[k], row.s.y2[k], row.s.y3[k]};
        f.ladder_tanh = {row.s.ty0[k], row.s.ty1[k], row.s.ty2[k]};
        f.ladder_delay = row.s.delay[k];
        f.ladder_last = row.s.last[k];
        f.dc_in = row.dc_in[k];
        f.dc_out = row.dc_out[k];
    }
}

struct FrameLanes {
    Lanes x, tune, res;
};

[[gnu::always_inline]] inline FrameLanes frame_lanes(const LadderLaneBlock& block, std::size_t i) {
    FrameLanes v;
    // The block keeps a frame's eight values side by side, one per lane, so a whole row is copied
    // at once with no demand on its alignment.
    std::memcpy(&v.x, block.input[i], sizeof v.x);
    std::memcpy(&v.tune, block.tune[i], sizeof v.tune);
    std::memcpy(&v.res, block.res[i], sizeof v.res);
    return v;
}

// The sample with every stage on the cubic, checked once at its end; when a lane left the
// cubic's range anywhere it is run again with each stage checked.
[[gnu::always_inline]] inline LadderLanesState checked_again(const FrameLanes& v, const LadderLanesState& s,
                                                             const CubicStages& fast, const LadderLanesState& next) {
    // One test stands for all ten saturations. The repeat starts from the states before the frame,
    // so the caller must not store the new states until this returns.
    if (all_lanes(fast.small)) [[likely]]
        return next;
    CheckedStages checked;
    return ladder_step(checked, v.x, v.tune, v.res, s);
}

// The stepped states taken, and the DC blocker's output of the frame written over its input.
[[gnu::always_inline]] inline void finish_frame(LadderRow& row, const LadderLanesState& next, Lanes res,
                                                LadderLaneBlock& block, std::size_t i) {
    row.s = next;
    // The same make-up gain and DC blocker as in the scalar path, taken from the delay value just
    // stored, not the one the frame began with.
    const Lanes e = (0.9f * res + 1.0f) * row.s.delay;
    const Lanes out = 0.995f * row.dc_out + (e - row.dc_in);
    row.dc_in = e;
    row.dc_out = out;
    if (row.all_active) {
        std::memcpy(block.input[i], &out, sizeof out);
    } else {
        // Columns without a filter keep what the block held there.
        for (std::size_t k = 0; k < ladder_lane_count; ++k)
            if (row.active[k]) block.input[i][k] = out[k];
    }
}

[[gnu::always_inline]] inline void ladder_lanes(std::span<AnalogFilter* const, ladder_lane_count> filters,
                                                LadderLaneBlock& block, std::size_t frames) {
    // The drive has to come first, since the block may still hold raw samples and the ladder
    // expects driven ones.
    drive_lanes(filters, block, frames);
    LadderRow row = load_row(filters);
    for (std::size_t i = 0; i < frames; ++i) {
        const FrameLanes v = frame_lanes(block, i);
        CubicStages fast;
        const LadderLanesState next = ladder_step(fast, v.x, v.tune, v.res, row.s);
        finish_frame(row, checked_again(v, row.s, fast, next), v.res, block, i);
    }
    // The states live in the row during the run, so the filters' own fields are out of date until
    // this point.
    store_row(row, filters);
}

// Two blocks' rows stepped frame by frame in one loop: their chains are independent, so the
// processor works on one while the other waits on its last result.
[[gnu::always_inline]] inline void ladder_lanes_pair(std::span<AnalogFilter* const, ladder_lane_count> filters_a,
                                                     LadderLaneBlock& block_a,
                                                     std::span<AnalogFilter* const, ladder_lane_count> filters_b,
                                                     LadderLaneBlock& block_b, std::size_t frames) {
    // The two groups must not share a filter or a block: each row works on its own copy of the
    // states, and the later store would overwrite the earlier.
    drive_lanes(filters_a, block_a, frames);
    drive_lanes(filters_b, block_b, frames);
    LadderRow row_a = load_row(filters_a);
    LadderRow row_b = load_row(filters_b);
    for (std::size_t i = 0; i < frames; ++i) {
        const FrameLanes va = frame_lanes(block_a, i);
        const FrameLanes vb = frame_lanes(block_b, i);
        CubicStages fast_a, fast_b;
        const LadderLanesState next_a = ladder_step(fast_a, va.x, va.tune, va.res, row_a.s);
        const LadderLanesState next_b = ladder_step(fast_b, vb.x, vb.tune, vb.res, row_b.s);
        finish_frame(row_a, checked_again(va, row_a.s, fast_a, next_a), va.res, block_a, i);
        finish_frame(row_b, checked_again(vb, row_b.s, fast_b, next_b), vb.res, block_b, i);
    }
    store_row(row_a, filters_a);
    store_row(row_b, filters_b);
}

// The same code for processors with AVX, whose eight-float registers
// hold a whole lane vector (the baseline splits it in two and runs short of registers).
#if defined(__x86_64__) && !defined(__AVX__)
[[gnu::target("avx")]] void ladder_lanes_avx(std::span<AnalogFilter* const, ladder_lane_count> filters,
                                             LadderLaneBlock& block, std::size_t frames) {
    // The avx target brings no fused multiply-add, so every product is rounded as on the baseline
    // and the results stay equal.
    ladder_lanes(filters, block, frames);
}

[[gnu::target("avx")]] void ladder_lanes_pair_avx(std::span<AnalogFilter* const, ladder_lane_count> filters_a,
                                                  LadderLaneBlock& block_a,
                                                  std::span<AnalogFilter* const, ladder_lane_count> filters_b,
                                                  LadderLaneBlock& block_b, std::size_t frames) {
    ladder_lanes_pair(filters_a, block_a, filters_b, block_b, frames);
}
#endif

}  // namespace

void afilter_ladder_lanes(std::span<AnalogFilter* const, ladder_lane_count> filters, LadderLaneBlock& block,
                          std::size_t frames) {
#if defined(__x86_64__) && !defined(__AVX__)
    // Chosen at run time. A build that already targets AVX leaves this branch out, as its baseline
    // code uses the wide registers anyway.
    if (cpu_has_avx) {
        ladder_lanes_avx(filters, block, frames);
        return;
    }
#endif
    afilter_ladder_lanes_baseline(filters, block, frames);
}

void afilter_ladder_lanes_baseline(std::span<AnalogFilter* const, ladder_lane_count> filters, LadderLaneBlock& block,
                                   std::size_t frames) {
    // Can be called directly to run the baseline code on any processor.
    ladder_lanes(filters, block, frames);
}

void afilter_ladder_lanes_pair(std::span<AnalogFilter* const, ladder_lane_count> filters_a, LadderLaneBlock& block_a,
                               std::span<AnalogFilter* const, ladder_lane_count> filters_b, LadderLaneBlock& block_b,
                               std::size_t frames) {
#if defined(__x86_64__) && !defined(__AVX__)
    if (cpu_has_avx) {
        ladder_lanes_pair_avx(filters_a, block_a, filters_b, block_b, frames);
        return;
    }
#endif
    afilter_ladder_lanes_pair_baseline(filters_a, block_a, filters_b, block_b, frames);
}

void afilter_ladder_lanes_pair_baseline(std::span<AnalogFilter* const, ladder_lane_count> filters_a,
                                        LadderLaneBlock& block_a,
                                        std::span<AnalogFilter* const, ladder_lane_count> filters_b,
                                        LadderLaneBlock& block_b, std::size_t frames) {
    ladder_lanes_pair(filters_a, block_a, filters_b, block_b, frames);
}

namespace {

// The radicand in sem_pair is at least 1, so no lane takes the root of a negative number. IEEE
// square roots are correctly rounded, so both branches agree with the scalar path.
StereoLanes sqrt_stereo(StereoLanes v) {
#if defined(__SSE2__)
    return std::bit_cast<StereoLanes>(_mm_sqrt_ps(std::bit_cast<__m128>(v)));
#else
    return StereoLanes{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// The fields besides the memories and the caches kept for them that process reads.
bool alike(const AnalogFilter& a, const AnalogFilter& b) {
    // The memcmp below reads drive, sample_rate, cutoff and resonance as one run of four floats,
    // which holds only while they stay adjacent in this order. Bitwise comparison treats +0 and −0
    // as different; such a pair just takes the scalar path.
    static_assert(offsetof(AnalogFilter, sample_rate) == offsetof(AnalogFilter, drive) + sizeof(float) &&
                  offsetof(AnalogFilter, cutoff) == offsetof(AnalogFilter, sample_rate) + sizeof(float) &&
                  offsetof(AnalogFilter, resonance) == offsetof(AnalogFilter, cutoff) + sizeof(float));
    return a.model == b.model && std::bit_cast<std::uint32_t>(a.sem_rate) == std::bit_cast<std::uint32_t>(b.sem_rate) &&
           std::memcmp(&a.drive, &b.drive, 4 * sizeof(float)) == 0;
}

StereoLanes sem_pair(AnalogFilter& f, AnalogFilter& o, StereoLanes x, float rho) {
    // The coefficients are updated in the first filter alone and serve both channels; the caller
    // copies them to the second afterwards.
    sem_tick_coefficients(f, rho);
    const float g = f.sem_g;
    const float kg = f.sem_kg;
    const float m = f.sem_m;
    const StereoLanes s0 = stereo_lanes(f.sem_states[0], o.sem_states[0]);
    const StereoLanes s1 = stereo_lanes(f.sem_states[1], o.sem_states[1]);
    StereoLanes bp = g * m * (x - kg * s0 - s1) + s0;
    bp = bp / sqrt_stereo(1.0f + bp * bp / 9.0f);
    const StereoLanes lp = g * bp + s1;
    const StereoLanes n0 = 2.0f * bp - s0;
    const StereoLanes n1 = 2.0f * lp - s1;
    StereoLanes out = lp;
    AnalogFilter* filters[2] = {&f, &o};
    for (int k = 0; k < 2; ++k) {
        auto& s = filters[k]->sem_states;
        s = {n0[k], n1[k]};
        // Each channel is tested and cleared by itself, so a blow-up in one does not silence the
        // other.
        if (!std::isfinite(s[0]) || !std::isfinite(s[1])) {
            s = {0.0f, 0.0f};
            out[k] = 0.0f;
        }
    }
    return out;
}

StereoLanes acid_pair(AnalogFilter& f, AnalogFilter& o, StereoLanes x, float rho) {
    acid_tick_coefficients(f, rho);
    // Lane 0 is the first filter and lane 1 the second, here and in every stereo vector; the
    // separate states go back to their own filters.
    const StereoLanes hp_state = stereo_lanes(f.acid_hp, o.acid_hp);
    const StereoLanes hp = hp_state + (x - hp_state) * (1.0f - f.acid_pole);
    f.acid_hp = hp[0];
    o.acid_hp = hp[1];
    const StereoLanes u = x - hp;
    const SvfStereoOutputs s =
        svf_step_stereo({&f.acid_states[0], &o.acid_states[0]}, {&f.acid_states[1], &o.acid_states[1]}, u,
                        svf_cached_coefficients_stereo(f.svf_coefficients, o.svf_coefficients, f.section_g,
                                                       2.0f - 1.55f * rho));
    return (0.8f * rho * s.bp + s.lp) * 1.3f;
}

StereoLanes arp_pair(AnalogFilter& f, AnalogFilter& o, StereoLanes x, float rho) {
    arp_tick_coefficients(f, rho);
    const float k = 2.0f - 1.75f * rho;
    const SvfCoefficients& c = svf_cached_coefficients_stereo(f.svf_coefficients, o.svf_coefficients, f.section_g, k);
    const SvfStereoOutputs first =
        svf_step_stereo({&f.arp_states[0], &o.arp_states[0]}, {&f.arp_states[1], &o.arp_states[1]}, x, c);
    // The second section reads the first one's outputs, so the two steps cannot be swapped. Each
    // channel keeps states 0 and 1 for the first and 2 and 3 for the second.
    const SvfStereoOutputs second = svf_step_stereo({&f.arp_states[2], &o.arp_states[2]},
                                                    {&f.arp_states[3], &o.arp_states[3]}, 0.15f * first.bp + first.lp, c);
    return 0.35f * rho * second.bp + second.lp;
}

// The coefficient caches of `o` brought to those of `f` (same settings) as its own call would.
void mirror_coefficients(const AnalogFilter& f, AnalogFilter& o, float rho) {
    // Must run after the model's step, when the first filter's keys and coefficients are current.
    // The copy lets the second filter go on alone with valid caches once the two settings part.
    if (o.cutoff == o.coef_cutoff && rho == o.coef_resonance) return;
    o.coef_cutoff = f.coef_cutoff;
    o.coef_resonance = f.coef_resonance;
    switch (f.model) {
    case afilter_model::sem:
        o.sem_g = f.sem_g;
        o.sem_kg = f.sem_kg;
        o.sem_m = f.sem_m;
        break;
    case afilter_model::acid:
        o.acid_pole = f.acid_pole;
        o.section_g = f.section_g;
        break;
    default: o.section_g = f.section_g; break;
    }
}

}  // namespace

void afilter_process_pair(AnalogFilter& left, AnalogFilter& right, float& l, float& r) {
    // Ladders and channels whose settings differ in any bit are processed one after the other,
    // each with its own coefficients.
    if (left.model == afilter_model::ladder || !alike(left, right)) [[unlikely]] {
        l = afilter_process(left, l);
        r = afilter_process(right, r);
        return;
    }
    StereoLanes x = stereo_lanes(l, r);
    if (drive_applies(left)) {
        const float b = drive_gain(left);
        const float norm = drive_normalisation(left, b);
        // The second filter's cache is filled as well, so that a later scalar call finds the
        // divisor for this drive.
        if (!(right.drive == right.drive_norm_for)) {
            right.drive_norm = norm;
            right.drive_norm_for = right.drive;
        }
        x = tanh_stereo(b * x) / norm;
    }
    const float rho = left.resonance;
    AnalogFilter& f = left;
    AnalogFilter& o = right;
    StereoLanes e;
    switch (f.model) {
    case afilter_model::sem: e = sem_pair(f, o, x, rho); break;
    case afilter_model::acid: e = acid_pair(f, o, x, rho); break;
    default: e = arp_pair(f, o, x, rho); break;
    }
    mirror_coefficients(f, o, rho);
    const StereoLanes dc_in = stereo_lanes(f.dc_in, o.dc_in);
    const StereoLanes dc_out = stereo_lanes(f.dc_out, o.dc_out);
    const StereoLanes out = 0.995f * dc_out + (e - dc_in);
    // The memories take the filter output before blocking and the blocked output, channel by
    // channel, just as dc_blocked would leave them.
    f.dc_in = e[0];
    o.dc_in = e[1];
    f.dc_out = out[0];
    o.dc_out = out[1];
    l = out[0];
    r = out[1];
}

// Advances the filter by one sample. For a ladder it must not be called between preparing a block
// and running its lanes, or this sample would reach the states ahead of the prepared ones.
float afilter_process(AnalogFilter& f, float x) { return process<stage_tanh>(f, x); }

// Differs from afilter_process in the ladder's stage tanh alone; the other three models give
// identical results through either.
float afilter_process_exact_ladder(AnalogFilter& f, float x) { return process<exact_stage_tanh>(f, x); }


}  // namespace tamberline::engine
