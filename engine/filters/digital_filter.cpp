#include "engine/filters/digital_filter.hpp"
#include "engine/filters/digital_filter_cutoffs.hpp"
#include "engine/filters/exp_column.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#include "engine/filters/control_clamp.hpp"
#include "engine/filters/cutoff_scale.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/filters/state_variable_filter.hpp"
#include "engine/filters/stereo_lanes.hpp"
#include "engine/numeric/tanh_f32.hpp"

namespace tamberline::engine {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Formant frequencies F1, F2, F3 (Hz) of the five vowels, and the order in which each of the
// five rows walks through them as the cutoff rises.
constexpr float vowel_formants[5][3] = {
    {730.0f, 1090.0f, 2440.0f},
    {530.0f, 1840.0f, 2480.0f},
    {270.0f, 2290.0f, 3010.0f},
    {570.0f, 840.0f, 2410.0f},
    {300.0f, 870.0f, 2240.0f},
};
constexpr std::uint8_t vowel_rows[5][5] = {
    {0, 1, 2, 3, 4},
    {0, 2, 4, 1, 3},
    {0, 3, 4, 2, 1},
    {0, 1, 2, 4, 3},
    {4, 0, 3, 2, 1},
};

bool kind_takes_drive(std::uint8_t kind) { return kind >= dfilter_kind::hp_ms20 && kind <= dfilter_kind::lp_8pole; }

[[gnu::always_inline]] inline SvfOutputs svf_tick(DigitalFilter& f, float u, float g, float d) {
    return svf_step(f.svf[0], f.svf[1], u, svf_cached_coefficients(f.svf_coefficients, g, d));
}

// The SEM morph: low-pass at 0, the middle output at 0.5, high-pass at 1.
float sem_morph(const SvfOutputs& o, float mid, float morph) {
    const float m = 2.0f * morph;
    const float wh = std::max(m - 1.0f, 0.0f);
    const float wl = std::max(1.0f - m, 0.0f);
    const float wm = std::max(1.0f - wl - wh, 0.0f);
    return wh * o.hp + wm * mid + wl * o.lp;
}

// A ladder of `poles` (2 or 4) one-pole stages with coefficient a and resonance feedback K taken
// from the output predicted from the states before the update. Returns the last stage.
float ladder_tick(std::array<float, 4>& s, int poles, float input, float k, float a) {
    const float e = 1.0f - a;
    const float a2 = a * a;
    float predicted;
    float a_pow;
    if (poles == 2) {
        predicted = e * s[1] + a * e * s[0];
        a_pow = a2;
    } else {
        predicted = e * s[3] + a * e * s[2] + a2 * e * s[1] + a2 * a * e * s[0];
        a_pow = a2 * a2;
    }
    const float u = tanh_f32((input - k * predicted) / (1.0f + k * a_pow));
    s[0] += a * (u - s[0]);
    for (int i = 1; i < poles; ++i) s[i] += a * (s[i - 1] - s[i]);
    return s[poles - 1];
}

// Input gain that keeps the pass band level as the feedback K rises, and the matching
// normalisation of the output.
float input_gain(float k) { return (0.5f * k + 1.0f) / (0.25f * k + 1.0f); }
float normalisation(float k) { return (0.5f * k + 1.0f) / (k + 1.0f) / (0.25f * k + 1.0f); }
float at_least_035(float v) { return std::max(0.35f, v); }

void compute_formants(DigitalFilter& f, std::uint8_t row, std::uint64_t vowel, float q) {
    const float* hz = vowel_formants[vowel_rows[row][vowel]];
    for (int j = 0; j < 3; ++j) {
        const float w = 2.0f * pi * safe_clamp(hz[j] / f.sample_rate, 0.0001f, 0.49f);
        const float alpha = std::sin(w) / (2.0f * q);
        const float a0 = 1.0f + alpha;
        FormantSection& s = f.formants[j];
        s.b0 = alpha / a0;
        s.b1 = 0.0f;
        s.b2 = -alpha / a0;
        s.a1 = -2.0f * std::cos(w) / a0;
        s.a2 = (1.0f - alpha) / a0;
    }
    f.formant_row = row;
    f.formant_vowel = static_cast<std::uint8_t>(vowel);
    f.formant_q = q;
}

float formant_tick(FormantSection& s, float x) {
    const float y = s.b0 * x + s.z1;
    s.z1 = s.b1 * x - s.a1 * y + s.z2;
    s.z2 = s.b2 * x - s.a2 * y;
    return y;
}

bool state_variable_kind(std::uint8_t kind) { return kind <= dfilter_kind::bp_stn12 || kind == dfilter_kind::lp_stn12; }

bool ladder_kind(std::uint8_t kind) {
    return (kind >= dfilter_kind::lp_ldr12 && kind <= dfilter_kind::lp_3ler) || kind == dfilter_kind::lp_8pole;
}

// The ladder kinds' output for input x, on one channel (T float) or on both in lanes:
// `tick(second, poles, input, k)` steps the ladder (with `second`, the 8-pole kind's second one)
// and gives its last stage, `saturate` is tanh_f32 and `limited` gives min(|v|, 1), each on T.
template <class T, class Tick, class Saturate, class Limited>
[[gnu::always_inline]] inline T ladder_output(std::uint8_t kind, float rho, T x, Tick tick, Saturate saturate,
                                              Limited limited) {
    switch (kind) {
    case dfilter_kind::lp_ldr12: {
        const float kk = 3.4f * rho;
        return tick(false, 2, x, kk) / at_least_035(1.0f / (kk + 1.0f));
    }
    case dfilter_kind::lp_ldr24: {
        const float kk = 4.1f * rho;
        return tick(false, 4, x, kk) / at_least_035(1.0f / (kk + 1.0f));
    }
    case dfilter_kind::lp_fat12: {
        const float kk = 3.4f * rho;
        return tick(false, 2, input_gain(kk) * x, kk) / at_least_035(normalisation(kk));
    }
    case dfilter_kind::lp_fat24: {
        const float kk = 4.1f * rho;
        return tick(false, 4, input_gain(kk) * x, kk) / at_least_035(normalisation(kk));
    }
    case dfilter_kind::lp_gate: {
        // Quiet signals are pushed down as the resonance rises.
        const float kk = 3.0f * rho;
        const T s4 = tick(false, 4, input_gain(kk) * x, kk);
        return s4 * (1.0f - 0.8f * rho * (1.0f - limited(s4)));
    }
    case dfilter_kind::lp_ms20: {
        const float kk = 3.8f * rho;
        const T s2 = tick(false, 2, x, kk);
        return saturate(s2 * (2.0f * rho + 1.0f)) / at_least_035(1.0f / (kk + 1.0f));
    }
    case dfilter_kind::lp_3ler: {
        const float kk = 4.2f * rho;
        const T s4 = tick(false, 4, input_gain(kk) * x, kk);
        return saturate(1.2f * s4) / at_least_035(normalisation(kk));
    }
    default: {  // lp8Pole
        const float kk = 3.6f * rho;
        const float l = 2.0f * rho;
        const T s4 = tick(false, 4, input_gain(kk) * x, kk);
        return tick(true, 4, input_gain(l) * s4, l) / at_least_035(normalisation(kk));
    }
    }
}

float filter_kind(DigitalFilter& f, float x) {
    const float g = f.coef_g;
    const float a = f.coef_a;
    const float rho = f.resonance;
    const float k = 2.0f - 1.95f * rho;  // damping: 2 at no resonance, 0.05 at full
    if (ladder_kind(f.kind)) {
        auto tick = [&](bool second, int poles, float input, float kk) {
            return ladder_tick(second ? f.ladder2 : f.ladder, poles, input, kk, a);
        };
        auto saturate = [](float v) { return tanh_f32(v); };
        return ladder_output(f.kind, rho, x, tick, saturate, [](float v) { return std::min(std::fabs(v), 1.0f); });
    }
    switch (f.kind) {
    case dfilter_kind::sem_lp_bp_hp: {
        const SvfOutputs o = svf_tick(f, x, g, k);
        return sem_morph(o, (2.0f - k) * o.bp, f.morph);
    }
    case dfilter_kind::sem_lp_no_hp: {
        const SvfOutputs o = svf_tick(f, x, g, k);
        return sem_morph(o, o.lp + o.hp, f.morph);
    }
    case dfilter_kind::hp_ms20: return tanh_f32((3.0f * rho + 1.0f) * svf_tick(f, x, g, 0.8f * k).hp);
    case dfilter_kind::hp_3ler: return tanh_f32((1.5f * rho + 1.0f) * svf_tick(f, x, g, k).hp);
    case dfilter_kind::hp_stn12: return svf_tick(f, x, g, k).hp;
    case dfilter_kind::bp_3ler: return tanh_f32(2.0f * (2.0f - k) * svf_tick(f, x, g, 0.8f * k).bp);
    case dfilter_kind::bp_stn12: return 1.4f * (2.0f - k) * svf_tick(f, x, g, k).bp;
    case dfilter_kind::lp_1pole: {
        // exp(−2π fc / sr) = (1 − a)², so 1 − p = a (2 − a) from the cached coefficient.
        f.pole += (x - f.pole) * (a * (2.0f - a));
        return f.pole;
    }
    case dfilter_kind::vowel: {
        const float y1 = formant_tick(f.formants[0], x);
        const float y2 = formant_tick(f.formants[1], x);
        const float y3 = formant_tick(f.formants[2], x);
        return tanh_f32(24.0f * (y1 + 0.55f * y2 + 0.3f * y3));
    }
    default: return svf_tick(f, x, g, k).lp;  // lpStn12
    }
}

}  // namespace

DigitalFilter fresh_digital_filter(std::uint8_t kind, float sample_rate) {
    DigitalFilter f;
    f.kind = kind;
    f.sample_rate = sample_rate;
    return f;
}

DigitalFilter make_digital_filter(const DigitalFilterSettings& settings, float sample_rate) {
    DigitalFilter f = fresh_digital_filter(settings.kind, sample_rate);
    dfilter_apply_settings(f, settings);
    return f;
}

void dfilter_apply_settings(DigitalFilter& f, const DigitalFilterSettings& s) {
    if (f.kind != s.kind) f = fresh_digital_filter(s.kind, f.sample_rate);
    const float drive = s.morph_drive / 128.0f > 0.0f ? s.morph_drive / 128.0f : 0.0f;
    const float level = s.level / 64.0f > 0.0f ? s.level / 64.0f : 0.0f;
    f.drive = kind_takes_drive(s.kind) ? std::min(drive, 1.0f) : 0.0f;
    f.post = s.drive_post;
    f.out_level = std::min(level, 2.0f);
    dfilter_setup(f, cutoff_setting_hz(s.cutoff), s.reso / 128.0f, drive);
}

void dfilter_setup_vowel(DigitalFilter& f, bool cutoff_moved) {
    // The cutoff range 20 Hz..20 kHz is cut into five equal parts on a log scale, one per vowel;
    // the morph picks the row. The log is taken only when the cutoff moved.
    if (cutoff_moved || f.formant_row == 255) {
        const float p = safe_clamp(std::log(std::max(f.cutoff, 20.0f) / 20.0f) / std::log(1000.0f), 0.0f, 0.999f);
        f.vowel_index = floor_index(5.0f * p, 4);
    }
    const auto row = static_cast<std::uint8_t>(floor_index(5.0f * f.morph, 4));
    const float q = std::max(0.1f, 12.0f * f.resonance + 4.0f);
    if (row != f.formant_row || f.vowel_index != f.formant_vowel || !(q == f.formant_q)) {
        compute_formants(f, row, f.vowel_index, q);
    }
}

namespace {

bool driven(const DigitalFilter& f) { return f.drive > 0.0001f; }
float drive_gain(const DigitalFilter& f) { return 6.0f * f.drive + 1.0f; }

// The drive's output normalisation for the current drive, computed again only when it moved.
void update_drive_norm(DigitalFilter& f, float b) {
    if (!(f.drive == f.drive_norm_for)) {
        f.drive_norm = 0.35f * tanh_f32(b) + 0.65f;
        f.drive_norm_for = f.drive;
    }
}

// Only the coefficient the kind reads is computed: the state-variable kinds read g, the ladders
// and the one-pole a, the vowel neither (a new kind always comes with a fresh filter).
void update_cutoff_coefficients(DigitalFilter& f) {
    if (!(f.cutoff == f.coef_cutoff)) {
        if (state_variable_kind(f.kind)) f.coef_g = std::tan(pi * f.cutoff / f.sample_rate);
        else if (f.kind != dfilter_kind::vowel) f.coef_a = 1.0f - std::exp(-pi * f.cutoff / f.sample_rate);
        f.coef_cutoff = f.cutoff;
    }
}

}  // namespace

float dfilter_process(DigitalFilter& f, float x) {
    const bool on = driven(f);
    const float b = drive_gain(f);
    if (on) {
        update_drive_norm(f, b);
        x = tanh_f32(b * x) / f.drive_norm;
    }
    update_cutoff_coefficients(f);
    float y = filter_kind(f, x);
    if (on && f.post) y = tanh_f32(b * y) / f.drive_norm;
    return y * f.out_level;
}

namespace {

// The fields besides the memories and the caches kept for them that dfilter_process reads.
bool alike(const DigitalFilter& a, const DigitalFilter& b) {
    static_assert(offsetof(DigitalFilter, out_level) == offsetof(DigitalFilter, drive) + sizeof(float) &&
                  offsetof(DigitalFilter, sample_rate) == offsetof(DigitalFilter, out_level) + sizeof(float) &&
                  offsetof(DigitalFilter, cutoff) == offsetof(DigitalFilter, sample_rate) + sizeof(float) &&
                  offsetof(DigitalFilter, resonance) == offsetof(DigitalFilter, cutoff) + sizeof(float) &&
                  offsetof(DigitalFilter, morph) == offsetof(DigitalFilter, resonance) + sizeof(float));
    return a.kind == b.kind && a.post == b.post && std::memcmp(&a.drive, &b.drive, 6 * sizeof(float)) == 0;
}

// The damping of filter f's state-variable kind.
float svf_damping_at(float rho) { return 2.0f - 1.95f * rho; }
float svf_damping(const DigitalFilter& f) { return svf_damping_at(f.resonance); }

// What filter_kind's state-variable kind of f gives of the step's outputs, on both channels, at
// resonance rho.
[[gnu::always_inline]] inline StereoLanes state_variable_output_at(const DigitalFilter& f, float rho,
                                                                   const SvfStereoOutputs& o) {
    const float k = svf_damping_at(rho);
    const std::uint8_t kind = f.kind;
    const StereoLanes lp = o.lp;
    const StereoLanes bp = o.bp;
    const StereoLanes hp = o.hp;
    switch (kind) {
    case dfilter_kind::sem_lp_bp_hp:
    case dfilter_kind::sem_lp_no_hp: {
        const StereoLanes mid = kind == dfilter_kind::sem_lp_bp_hp ? (2.0f - k) * bp : lp + hp;
        // sem_morph's weights.
        const float m = 2.0f * f.morph;
        const float wh = std::max(m - 1.0f, 0.0f);
        const float wl = std::max(1.0f - m, 0.0f);
        const float wm = std::max(1.0f - wl - wh, 0.0f);
        return wh * hp + wm * mid + wl * lp;
    }
    case dfilter_kind::hp_ms20: return tanh_stereo((3.0f * rho + 1.0f) * hp);
    case dfilter_kind::hp_3ler: return tanh_stereo((1.5f * rho + 1.0f) * hp);
    case dfilter_kind::hp_stn12: return hp;
    case dfilter_kind::bp_3ler: return tanh_stereo(2.0f * (2.0f - k) * bp);
    case dfilter_kind::bp_stn12: return 1.4f * (2.0f - k) * bp;
    default: return lp;  // lpStn12
    }
}

[[gnu::always_inline]] inline StereoLanes state_variable_output(const DigitalFilter& f, const SvfStereoOutputs& o) {
    return state_variable_output_at(f, f.resonance, o);
}

// filter_kind's state-variable kinds on both channels, operation for operation.
StereoLanes state_variable_pair(DigitalFilter& f, DigitalFilter& g, StereoLanes x) {
    const float k = svf_damping(f);
    const float d = f.kind == dfilter_kind::hp_ms20 || f.kind == dfilter_kind::bp_3ler ? 0.8f * k : k;
    const SvfCoefficients& c = svf_cached_coefficients_stereo(f.svf_coefficients, g.svf_coefficients, f.coef_g, d);
    return state_variable_output(f, svf_step_stereo({&f.svf[0], &g.svf[0]}, {&f.svf[1], &g.svf[1]}, x, c));
}

// ladder_tick on both channels' states in the lanes, operation for operation.
[[gnu::always_inline]] inline StereoLanes ladder_tick_pair(std::array<float, 4>& l, std::array<float, 4>& r, int poles,
                                                           StereoLanes input, float k, float a) {
    const float e = 1.0f - a;
    const float a2 = a * a;
    StereoLanes s0 = stereo_lanes(l[0], r[0]);
    StereoLanes s1 = stereo_lanes(l[1], r[1]);
    StereoLanes s2 = stereo_lanes(l[2], r[2]);
    StereoLanes s3 = stereo_lanes(l[3], r[3]);
    StereoLanes predicted;
    float a_pow;
    if (poles == 2) {
        predicted = e * s1 + a * e * s0;
        a_pow = a2;
    } else {
        predicted = e * s3 + a * e * s2 + a2 * e * s1 + a2 * a * e * s0;
        a_pow = a2 * a2;
    }
    const StereoLanes u = tanh_stereo((input - k * predicted) / (1.0f + k * a_pow));
    s0 += a * (u - s0);
    s1 += a * (s0 - s1);
    l[0] = s0[0];
    r[0] = s0[1];
    l[1] = s1[0];
    r[1] = s1[1];
    if (poles == 2) return s1;
    s2 += a * (s1 - s2);
    s3 += a * (s2 - s3);
    l[2] = s2[0];
    r[2] = s2[1];
    l[3] = s3[0];
    r[3] = s3[1];
    return s3;
}

[[gnu::always_inline]] inline StereoLanes abs_stereo(StereoLanes v) {
    using Bits = std::uint32_t __attribute__((vector_size(4 * sizeof(float))));
    return std::bit_cast<StereoLanes>(std::bit_cast<Bits>(v) & 0x7fffffffu);
}

// filter_kind's ladder kinds on both channels, operation for operation.
StereoLanes ladder_pair(DigitalFilter& f, DigitalFilter& g, StereoLanes x) {
    const float a = f.coef_a;
    auto tick = [&](bool second, int poles, StereoLanes input, float kk) {
        return second ? ladder_tick_pair(f.ladder2, g.ladder2, poles, input, kk, a)
                      : ladder_tick_pair(f.ladder, g.ladder, poles, input, kk, a);
    };
    auto limited = [](StereoLanes v) {
        const StereoLanes m = abs_stereo(v);
        return 1.0f < m ? StereoLanes{1.0f, 1.0f, 1.0f, 1.0f} : m;  // std::min(m, 1.0f)
    };
    auto saturate = [](StereoLanes v) { return tanh_stereo(v); };
    return ladder_output(f.kind, f.resonance, x, tick, saturate, limited);
}

}  // namespace

void dfilter_process_pair(DigitalFilter& left, DigitalFilter& right, float& l, float& r) {
    const bool svf = state_variable_kind(left.kind);
    if (!(svf || ladder_kind(left.kind)) || !alike(left, right)) [[unlikely]] {
        l = dfilter_process(left, l);
        r = dfilter_process(right, r);
        return;
    }
    // The caches each channel's own call would fill hold the same values for the same settings.
    const bool on = driven(left);
    const float b = drive_gain(left);
    StereoLanes x = stereo_lanes(l, r);
    if (on) {
        update_drive_norm(left, b);
        if (!(right.drive == right.drive_norm_for)) {
            right.drive_norm = left.drive_norm;
            right.drive_norm_for = right.drive;
        }
        x = tanh_stereo(b * x) / left.drive_norm;
    }
    update_cutoff_coefficients(left);
    if (!(right.cutoff == right.coef_cutoff)) {
        right.coef_g = left.coef_g;
        right.coef_a = left.coef_a;
        right.coef_cutoff = right.cutoff;
    }
    StereoLanes y = svf ? state_variable_pair(left, right, x) : ladder_pair(left, right, x);
    if (on && left.post) y = tanh_stereo(b * y) / left.drive_norm;
    y = y * left.out_level;
    l = y[0];
    r = y[1];
}

void dfilter_process_pair_frames(DigitalFilter& left, DigitalFilter& right, float* l, float* r, std::size_t n) {
    if (n == 0) return;
    dfilter_process_pair(left, right, l[0], r[0]);  // brings every cache to the settings
    if (!state_variable_kind(left.kind) || !alike(left, right) || driven(left)) {
        for (std::size_t i = 1; i < n; ++i) dfilter_process_pair(left, right, l[i], r[i]);
        return;
    }
    // Undriven, with settings that hold: each frame's call would find its caches as they are and
    // step the states, which stay in the lanes from frame to frame.
    const SvfCoefficients c = left.svf_coefficients;
    StereoLanes s1 = stereo_lanes(left.svf[0], right.svf[0]);
    StereoLanes s2 = stereo_lanes(left.svf[1], right.svf[1]);
    for (std::size_t i = 1; i < n; ++i) {
        const StereoLanes y = state_variable_output(left, svf_step_lanes(s1, s2, stereo_lanes(l[i], r[i]), c)) *
                              left.out_level;
        l[i] = y[0];
        r[i] = y[1];
    }
    left.svf[0] = s1[0];
    right.svf[0] = s1[1];
    left.svf[1] = s2[0];
    right.svf[1] = s2[1];
}

}  // namespace tamberline::engine

namespace tamberline::engine {

namespace {

constexpr std::size_t cutoff_run = 64;

// The state-variable step's coefficients of a run of frames, one column each.
struct CoefficientColumns {
    alignas(16) float g[cutoff_run];
    alignas(16) float d[cutoff_run];
    alignas(16) float c1[cutoff_run];
    alignas(16) float c2[cutoff_run];
    alignas(16) float c3[cutoff_run];
};

// The coefficients frames `cut[0..n)` take with the dampings d[0..n), as update_cutoff_coefficients
// and svf_cached_coefficients give them frame by frame: the tangent where the cutoff moved, the
// division four frames at a time. `cut_from`, `g_from` are the cached cutoff and tangent before
// the run, and become its last frame's.
void state_variable_columns(const float* cut, std::size_t n, float sample_rate, float& cut_from, float& g_from,
                            CoefficientColumns& c) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!(cut[i] == cut_from)) {
            g_from = std::tan(pi * cut[i] / sample_rate);
            cut_from = cut[i];
        }
        c.g[i] = g_from;
    }
    for (std::size_t i = n; i % 4 != 0; ++i) c.g[i] = c.d[i] = 0.0f;  // the last vector's unused lanes
    for (std::size_t i = 0; i < n; i += 4) {
        StereoLanes g;
        StereoLanes d;
        std::memcpy(&g, c.g + i, sizeof g);
        std::memcpy(&d, c.d + i, sizeof d);
        const StereoLanes c1 = 1.0f / (1.0f + g * (g + d));
        const StereoLanes c2 = g * c1;
        const StereoLanes c3 = g * c2;
        std::memcpy(c.c1 + i, &c1, sizeof c1);
        std::memcpy(c.c2 + i, &c2, sizeof c2);
        std::memcpy(c.c3 + i, &c3, sizeof c3);
    }
}

bool reads_pole_coefficient(std::uint8_t kind) { return !state_variable_kind(kind) && kind != dfilter_kind::vowel; }

// The pole coefficients 1 − exp(−π cut / rate) of frames `cut[0..n)`, the exponentials side by side.
void pole_coefficient_column(const float* cut, std::size_t n, float sample_rate, float* a) {
    for (std::size_t i = 0; i < n; ++i) a[i] = -pi * cut[i] / sample_rate;
    exp_column(a, a, n);
    for (std::size_t i = 0; i < n; ++i) a[i] = 1.0f - a[i];
}

// The pole coefficient a frame's update_cutoff_coefficients would compute for `cut`, put in
// place beforehand.
void take_pole_coefficient(DigitalFilter& f, float cut, float a) {
    if (reads_pole_coefficient(f.kind) && !(f.cutoff == f.coef_cutoff) && cut == f.cutoff) {
        f.coef_a = a;
        f.coef_cutoff = cut;
    }
}

// The frames one by one, for kinds and channels the columns do not serve; the ladder and
// one-pole kinds take their frames' pole coefficients from a column worked out first.
void pair_cutoffs_frame_by_frame(DigitalFilter& left, DigitalFilter& right, const float* hz, const float* resonance,
                                 std::size_t resonance_step, float morph, float* l, float* r, std::size_t n) {
    const bool poles = reads_pole_coefficient(left.kind) || reads_pole_coefficient(right.kind);
    alignas(16) float cut[cutoff_run];
    alignas(16) float a[cutoff_run];
    for (std::size_t from = 1; from < n; from += cutoff_run) {
        const std::size_t count = std::min(cutoff_run, n - from);
        if (poles) {
            // Both channels share the rate and the clamp, so one column serves them.
            const float top = 0.49f * left.sample_rate;
            for (std::size_t i = 0; i < count; ++i) cut[i] = clamp_control(hz[from + i], 10.0f, top);
            if (left.sample_rate == right.sample_rate) pole_coefficient_column(cut, count, left.sample_rate, a);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t frame = from + i;
            const float rho = resonance[frame * resonance_step];
            dfilter_setup(left, hz[frame], rho, morph);
            dfilter_setup(right, hz[frame], rho, morph);
            if (poles && left.sample_rate == right.sample_rate) {
                // A pair of alike ladders copies the first channel's coefficients to the second.
                take_pole_coefficient(left, cut[i], a[i]);
                if (!ladder_kind(left.kind) || !alike(left, right)) take_pole_coefficient(right, cut[i], a[i]);
            }
            dfilter_process_pair(left, right, l[frame], r[frame]);
        }
    }
}

// The state-variable frames after the first, for undriven alike filters; with `resonance_moves`
// each frame takes its own resonance, otherwise every frame the first's.
template <bool resonance_moves>
void state_variable_frames(DigitalFilter& left, DigitalFilter& right, const float* hz, const float* resonance,
                           float morph, float* l, float* r, std::size_t n) {
    const bool scaled_damping = left.kind == dfilter_kind::hp_ms20 || left.kind == dfilter_kind::bp_3ler;
    auto damping = [&](float rho) {
        const float k = svf_damping_at(rho);
        return scaled_damping ? 0.8f * k : k;
    };
    const float top = 0.49f * left.sample_rate;
    const float first_rho = left.resonance;
    const float first_d = damping(first_rho);
    float cut_from = left.coef_cutoff;
    float g_from = left.coef_g;
    bool moved = false;
    StereoLanes s1 = stereo_lanes(left.svf[0], right.svf[0]);
    StereoLanes s2 = stereo_lanes(left.svf[1], right.svf[1]);
    alignas(16) float cut[cutoff_run];
    alignas(16) float rho[cutoff_run];
    CoefficientColumns c;
    for (std::size_t from = 1; from < n; from += cutoff_run) {
        const std::size_t count = std::min(cutoff_run, n - from);
        const SvfCoefficients held = left.svf_coefficients;
        bool stands = true;
        for (std::size_t i = 0; i < count; ++i) {
            cut[i] = clamp_control(hz[from + i], 10.0f, top);
            stands = stands && cut[i] == cut_from;
        }
        if constexpr (resonance_moves) {
            for (std::size_t i = 0; i < count; ++i) {
                rho[i] = clamp_control(resonance[from + i], 0.0f, 1.0f);
                c.d[i] = damping(rho[i]);
                stands = stands && std::bit_cast<std::uint32_t>(c.d[i]) == std::bit_cast<std::uint32_t>(held.d);
            }
        } else {
            std::fill_n(c.d, count, first_d);
        }
        auto frame_rho = [&](std::size_t i) {
            if constexpr (resonance_moves) return rho[i];
            else return first_rho;
        };
        auto step_frames = [&](auto coefficients_at) {
            for (std::size_t i = 0; i < count; ++i) {
                const StereoLanes y = state_variable_output_at(
                                          left, frame_rho(i),
                                          svf_step_lanes(s1, s2, stereo_lanes(l[from + i], r[from + i]), coefficients_at(i))) *
                                      left.out_level;
                l[from + i] = y[0];
                r[from + i] = y[1];
            }
        };
        if (stands) {
            // The cutoff and damping stand: the coefficients the last frame left serve every frame.
            step_frames([&](std::size_t) { return held; });
            continue;
        }
        moved = true;
        state_variable_columns(cut, count, left.sample_rate, cut_from, g_from, c);
        left.svf_coefficients = {c.g[count - 1], c.d[count - 1], c.c1[count - 1], c.c2[count - 1], c.c3[count - 1]};
        step_frames([&](std::size_t i) { return SvfCoefficients{c.g[i], c.d[i], c.c1[i], c.c2[i], c.c3[i]}; });
    }
    left.svf[0] = s1[0];
    right.svf[0] = s1[1];
    left.svf[1] = s2[0];
    right.svf[1] = s2[1];
    const float last_rho = resonance_moves ? resonance[n - 1] : resonance[0];
    dfilter_setup(left, hz[n - 1], last_rho, morph);
    dfilter_setup(right, hz[n - 1], last_rho, morph);
    if (!moved) return;
    right.coef_a = left.coef_a;
    left.coef_cutoff = right.coef_cutoff = cut_from;
    left.coef_g = right.coef_g = g_from;
    right.svf_coefficients = left.svf_coefficients;
}

}  // namespace

void dfilter_process_pair_cutoffs(DigitalFilter& left, DigitalFilter& right, const float* hz, const float* resonance,
                                  std::size_t resonance_step, float morph, float* l, float* r, std::size_t n) {
    if (n == 0) return;
    dfilter_setup(left, hz[0], resonance[0], morph);
    dfilter_setup(right, hz[0], resonance[0], morph);
    dfilter_process_pair(left, right, l[0], r[0]);  // brings every cache to the first frame
    if (n == 1) return;
    if (!state_variable_kind(left.kind) || !alike(left, right) || driven(left)) {
        pair_cutoffs_frame_by_frame(left, right, hz, resonance, resonance_step, morph, l, r, n);
        return;
    }
    // Both filters take the same set-ups, so they stay alike; the set-up of a frame moves only
    // the cutoff and the resonance, and the caches hold what a fresh computation gives, so each
    // frame's coefficients follow from its cutoff and damping alone.
    if (resonance_step != 0) state_variable_frames<true>(left, right, hz, resonance, morph, l, r, n);
    else state_variable_frames<false>(left, right, hz, resonance, morph, l, r, n);
}
}  // namespace tamberline::engine
