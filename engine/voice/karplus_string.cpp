#include "engine/voice/karplus_string.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>
#include <type_traits>

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/cpu_features.hpp"
#include "engine/numeric/double_lanes.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"
#include "engine/voice/string_body_lanes.hpp"

// The tunings run in vector lanes inside this file alone.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tamberline::engine {

namespace {

struct ExcitePreset {
    float damping;
    float dispersion;
    float brightness;
    float decay;
    float burst_gain;     // strings
    float pick_position;  // strings
    float mode_gain;      // bodies
    float click_level;    // bodies
    std::size_t mode_count;
    std::array<float, max_body_modes> ratios;
    std::array<float, max_body_modes> decay_factors;
};

constexpr std::array<ExcitePreset, 4> presets{{
    {0.22f, 0.02f, 0.55f, 0.55f, 3.2f, 0.22f, 0.0f, 0.0f, 0, {}, {}},
    {0.16f, 0.55f, 0.6f, 0.7f, 1.25f, 0.12f, 0.0f, 0.0f, 0, {}, {}},
    {0.05f, 0.0f, 0.85f, 0.6f, 0.0f, 0.0f, 0.9f, 0.55f, 5,
     {1.0f, 2.76f, 5.4f, 8.93f, 13.34f, 0.0f}, {1.0f, 0.55f, 0.34f, 0.22f, 0.14f, 0.0f}},
    {0.03f, 0.0f, 0.95f, 0.8f, 0.0f, 0.0f, 0.72f, 0.28f, 6,
     {1.0f, 2.32f, 4.25f, 6.63f, 9.38f, 12.4f}, {1.0f, 0.85f, 0.72f, 0.58f, 0.45f, 0.34f}},
}};

const ExcitePreset& preset_of(std::uint8_t code) { return presets[code < presets.size() ? code : 0]; }

bool is_body(std::uint8_t code) { return code == excite_metal || code == excite_glass; }

// No excitation yet: the next configuration excites whatever its code.
constexpr std::uint8_t no_excitation = 255;

// The setting plus its preset base, limited to lo..hi; a NaN setting gives lo.
float shaped(float base, float scale, float setting, float lo, float hi) {
    return clamp_control(base + scale * setting, lo, hi);
}

// Frequencies below 20 Hz (and NaN) play as 20 Hz.
float at_least_20_hz(float frequency) { return frequency > 20.0f ? frequency : 20.0f; }

// round(rate / f) with halves away from zero, as an index; huge quotients saturate.
std::size_t loop_samples(float sample_rate, float frequency) {
    return saturating_cast<std::size_t>(std::round(sample_rate / at_least_20_hz(frequency)));
}

// 10^(−3 / (seconds × rate)): the per-sample factor of a 60 dB fall in `seconds`.
float fall_60db(float seconds, float sample_rate) { return std::pow(10.0f, -3.0f / (seconds * sample_rate)); }

constexpr float not_tuned = std::numeric_limits<float>::quiet_NaN();

// The shortest loop, in samples: the string goes no higher than about rate / 8.
constexpr double shortest_loop = 8.0;

// The allpass coefficient at this rate whose analogue prototype is the reference's (bilinear).
float allpass_coef_at(float reference_coef, float sample_rate) {
    const double c = reference_coef;
    const double up = (1.0 + c) * string_reference_rate;
    const double down = (1.0 - c) * static_cast<double>(sample_rate);
    return static_cast<float>((up - down) / (up + down));
}

float allpass_step(LoopAllpass& ap, float x) {
    const float y = ap.coef * x + ap.x1 - ap.coef * ap.y1;
    ap.x1 = x;
    ap.y1 = y;
    return y;
}

bool allpass_in_loop(const KarplusString& string) { return string.dispersion > 0.001f; }

// What tuning a loop to a frequency depends on besides the frequency: fixed between two
// configurations.
struct TuneSetup {
    double rate;
    double longest;      // the longest loop the line holds
    double rate_ratio;   // this rate / the reference rate
    double reference_pole;
    double ap_coef;
    bool spread;         // the dispersion allpass is in the loop
    bool second_line;    // the piano's line b is heard
};

TuneSetup tune_setup(const KarplusString& string) {
    return {string.sample_rate,
            static_cast<double>(string.line_length) - 2.0,
            static_cast<double>(string.sample_rate) / string_reference_rate,
            string.damping,
            string.ap_coef,
            allpass_in_loop(string),
            string.excite_code == excite_piano};
}

using double_lanes::atan2_right_lanes;
using double_lanes::clamp_lanes;
using double_lanes::medium_cos_lanes;
using double_lanes::small_cos_lanes;
using double_lanes::small_sin_lanes;
using double_lanes::float_precision;
using double_lanes::floor_lanes;
using double_lanes::max_lanes;
using double_lanes::pick;
using double_lanes::sin_lanes;
using double_lanes::splat;
using double_lanes::sqrt_lanes;

// One loop's tuning at a frequency, in lanes across frequencies; the float fields hold floats.
template <class V>
struct TuneLanes {
    V loop;    // the loop's length in samples
    V whole;   // whole samples of line
    V pole;    // the loop low-pass coefficient at this rate
    V coef_a;  // the tuning allpasses
    V coef_b;
};

// The first-order allpass coefficient whose phase delay at ω = 2 × `half` is `delay` samples,
// kept inside the unit circle where a very short loop would ask for more.
template <class V>
[[gnu::always_inline]] inline V allpass_for_delay(V delay, V half) {
    const V c = sin_lanes((1.0 - delay) * half) / sin_lanes((1.0 + delay) * half);
    return float_precision(clamp_lanes(c, splat<V>(-0.95), splat<V>(0.95)));
}

// Sets the whole samples of line and the two tuning allpasses for `frequency`, so that each loop
// (line, average, allpass, low-pass and tuning) is one period of the note long at that
// frequency. The phase delays are those at the note, ω = 2π / loop radians per sample.
//
// The loop low-pass at this rate loses, at the note's frequency, what a pass of the reference
// loop (its average and low-pass) loses there: the fundamental then decays alike at every rate.
// The whole samples leave the tuning allpass 0.5..1.5 samples, where it is flattest; its
// coefficient is kept inside the unit circle where a very short loop would ask for more.
template <class V>
[[gnu::always_inline]] inline TuneLanes<V> tune_lanes(const TuneSetup& setup, V frequency) {
    constexpr double pi = std::numbers::pi;
    const V f = pick(frequency > 20.0, frequency, splat<V>(20.0));  // NaN plays as 20 Hz
    const V loop = clamp_lanes(setup.rate / f, splat<V>(shortest_loop), splat<V>(setup.longest));
    const V w = 2.0 * pi / loop;
    const V half = 0.5 * w;
    const V sin_half = small_sin_lanes(half);  // half ≤ π/8: the loop is 8 samples or more
    const V cos_half = small_cos_lanes(half);
    const V sin_w = 2.0 * sin_half * cos_half;
    const V cos_w = 1.0 - 2.0 * sin_half * sin_half;

    V pole = splat<V>(setup.reference_pole);
    if (setup.rate_ratio != 1.0) {
        const double a = setup.reference_pole;
        const V w_reference = w * setup.rate_ratio;
        const V cos_half_reference = medium_cos_lanes(0.5 * w_reference);  // used below 0.45π
        const V cos_reference = 2.0 * cos_half_reference * cos_half_reference - 1.0;
        const V reference_loss = cos_half_reference * (1.0 - a) / sqrt_lanes(1.0 - 2.0 * a * cos_reference + a * a);
        const V t = reference_loss / cos_half;  // what the low-pass must pass
        // (1 − p)² = t² (1 − 2p cos ω + p²), for the root below 1.
        const V b = (1.0 - t * t * cos_w) / (1.0 - t * t);
        const V root = float_precision(b - sqrt_lanes(max_lanes(b * b - 1.0, splat<V>(0.0))));
        // Where the average alone loses more, no low-pass.
        pole = pick(w_reference < 0.9 * pi, pick(t < 1.0, root, splat<V>(0.0)), pole);
    }
    const V filter = atan2_right_lanes(pole * sin_w, 1.0 - pole * cos_w) / w;
    V spread = splat<V>(0.0);
    if (setup.spread) {
        const double c = setup.ap_coef;
        spread = 1.0 - 2.0 / w * atan2_right_lanes(c * sin_w, 1.0 + c * cos_w);
    }
    const V whole = clamp_lanes(floor_lanes(loop - filter - spread), splat<V>(2.0), splat<V>(setup.longest));
    TuneLanes<V> out{loop, whole, pole, splat<V>(0.0), splat<V>(0.0)};
    out.coef_a = allpass_for_delay(clamp_lanes(loop + 0.5 - whole - filter - spread, splat<V>(0.1), splat<V>(4.0)), half);
    if (setup.second_line)
        out.coef_b = allpass_for_delay(clamp_lanes(loop + 0.5 - whole - filter, splat<V>(0.1), splat<V>(4.0)), half);
    return out;
}

// The string tuned as one lane of a tuning says.
template <class V>
void apply_tuning(KarplusString& string, const TuneLanes<V>& tuning, std::size_t lane, float frequency) {
    auto at = [&tuning, lane](const V TuneLanes<V>::*field) {
        double x;
        std::memcpy(&x, reinterpret_cast<const char*>(&(tuning.*field)) + lane * sizeof(double), sizeof x);
        return x;
    };
    string.tuned_for = frequency;
    string.tuned_loop = at(&TuneLanes<V>::loop);
    string.period = static_cast<std::size_t>(at(&TuneLanes<V>::whole));
    string.loop_pole = static_cast<float>(at(&TuneLanes<V>::pole));
    string.tune_a.coef = static_cast<float>(at(&TuneLanes<V>::coef_a));
    if (string.excite_code == excite_piano) string.tune_b.coef = static_cast<float>(at(&TuneLanes<V>::coef_b));
}

// The same tuning for one frequency.
void tune_loop(KarplusString& string, float frequency) {
    apply_tuning(string, tune_lanes<double>(tune_setup(string), frequency), 0, frequency);
}

// One step of the reference rate's burst: the same seed at every excitation.
struct Burst {
    std::uint32_t x = 0x5DEECE66u;
    float s = 0.0f;
    float pole;
    float gain;
    float next() {
        x = x * 1664525u + 1013904223u;
        const float w = (static_cast<float>(x >> 8) / 16777215.0f) * 2.0f - 1.0f;
        s = s * pole + w * (1.0f - pole);
        return gain * s;
    }
};

// The presets and settings as the loop's coefficients at this rate.
void shape_loop(KarplusString& string, const StringSettings& settings) {
    const ExcitePreset& p = preset_of(settings.excite_code);
    const float damping = shaped(p.damping, 0.55f, settings.damping, 0.0f, 0.9f);
    string.dispersion = shaped(p.dispersion, 0.35f, settings.dispersion, 0.0f, 0.92f);
    string.brightness = shaped(p.brightness, 0.4f, settings.brightness, 0.0f, 1.0f);
    string.decay = shaped(p.decay, 0.3f, settings.decay, 0.0f, 1.0f);
    // Each pass loses what it loses at the reference rate: the note decays alike at every rate.
    string.loop_gain = fall_60db(0.05f + 4.95f * string.decay, string_reference_rate);
    const float coef = allpass_coef_at(string.dispersion, string.sample_rate);
    if (damping != string.damping || coef != string.ap_coef) string.tuned_for = not_tuned;  // their delays moved
    string.damping = damping;
    string.ap_coef = coef;
}

float line_energy(const std::vector<float>& line, std::size_t count) {
    double sum = 0.0;
    for (std::size_t j = 0; j < count; ++j) sum += static_cast<double>(line[j]) * line[j];
    return static_cast<float>(sum);
}

// The amplitude factor that brings `after` back to `before`; 1 for a line that holds nothing.
float energy_ratio(float before, float after) { return after > 1e-20f ? std::sqrt(before / after) : 1.0f; }

void scale_line(std::vector<float>& line, std::size_t count, float gain) {
    for (std::size_t j = 0; j < count; ++j) line[j] *= gain;
}

// The time over which a string's attack is heard as its level.
constexpr double attack_seconds = 0.08;

// How much of a burst's power a loop of `period` samples (at the reference rate) keeps, on
// average, over the attack: each harmonic weighed by the burst's colour and the pick's comb, and
// kept by the loss it takes once a pass.
double attack_share(const KarplusString& string, double period, double burst_pole, double pick) {
    const double a = string.damping;
    const double b = burst_pole;
    const double pass_gain = std::pow(static_cast<double>(string.loop_gain), period);
    const double passes = std::max(1.0, attack_seconds * string_reference_rate / period);
    // The piano's hammer puts its power in the fundamental; the first 48 harmonics are enough for
    // the noise of a low note, whose higher ones die alike at every note.
    const double most = string.excite_code == excite_piano ? 1.0 : 48.0;
    const auto harmonics = static_cast<std::size_t>(std::clamp(std::floor(period / 2.0), 1.0, most));
    double kept = 0.0, total = 0.0;
    for (std::size_t h = 1; h <= harmonics; ++h) {
        const double w = 2.0 * std::numbers::pi * static_cast<double>(h) / period;
        const double c = std::cos(w);
        const double colour = (1.0 - b) * (1.0 - b) / (1.0 - 2.0 * b * c + b * b) *
                              (1.49 - 1.4 * std::cos(w * std::max(1.0, std::floor(pick * period))));
        const double loss = std::cos(w / 2.0) * (1.0 - a) / std::sqrt(1.0 - 2.0 * a * c + a * a) * pass_gain;
        const double l2 = loss * loss;
        const double mean = l2 < 1.0 ? (1.0 - std::pow(l2, passes)) / (passes * (1.0 - l2)) : 1.0;
        kept += colour * mean;
        total += colour;
    }
    return total > 0.0 ? kept / total : 1.0;
}

// A high note's loop loses its harmonics many more times a second than a low one's, so its
// attack would sound far quieter: the burst is raised by what the note's loop loses over the
// attack beyond what a low C's loses. `period` is the loop at the reference rate, so every rate
// gives the same factor.
float attack_gain(const KarplusString& string, double period, double burst_pole, double pick) {
    if (!(period > 1.0)) return 1.0f;
    constexpr double low_c = 65.406;
    const double share = attack_share(string, period, burst_pole, pick);
    // The low C's share depends on the settings alone: a chord's notes on one thread reuse it
    // rather than each summing its harmonics again at the note's start.
    struct LowShare {
        float damping = -1.0f, loop_gain = 0.0f;
        double burst_pole = 0.0, pick = 0.0;
        std::uint8_t excite_code = 0;
        double share = 0.0;
    };
    thread_local LowShare low;
    if (low.damping != string.damping || low.loop_gain != string.loop_gain || low.burst_pole != burst_pole ||
        low.pick != pick || low.excite_code != string.excite_code) {
        low = {string.damping, string.loop_gain, burst_pole, pick, string.excite_code,
               attack_share(string, string_reference_rate / low_c, burst_pole, pick)};
    }
    const double low_share = low.share;
    // At most 18 dB: a loop damped hard enough to lose more is the row's own choice.
    return static_cast<float>(std::clamp(std::sqrt(low_share / std::max(share, 1e-6)), 1.0, 8.0));
}

}  // namespace

std::size_t string_line_length(float sample_rate) {
    return saturating_cast<std::size_t>(std::floor(sample_rate / 20.0f)) + 4;
}

KarplusString::KarplusString(float max_sample_rate)
    : line_a(string_line_length(max_sample_rate), 0.0f), line_b(string_line_length(max_sample_rate), 0.0f) {}

void start_karplus_string(KarplusString& string, const StringSettings& settings, float frequency, float sample_rate) {
    std::fill(string.line_a.begin(), string.line_a.end(), 0.0f);
    std::fill(string.line_b.begin(), string.line_b.end(), 0.0f);
    string.line_length = std::min({string_line_length(sample_rate), string.line_a.size(), string.line_b.size()});
    string.mode_count = 0;
    string.period = std::min(loop_samples(sample_rate, frequency), string.line_length);
    string.pos_a = 0;
    string.age = 0;
    string.lp_a = string.lp_b = string.ap_x1 = string.ap_y1 = 0.0f;
    string.tune_a = string.tune_b = LoopAllpass{};
    string.tuned_loop = 0.0;
    string.strike_level = string.strike_coef = string.strike_phase = 0.0f;
    string.sample_rate = sample_rate;
    string.boost_samples = saturating_cast<std::uint64_t>(std::round(200.0f * sample_rate / string_reference_rate));
    string.excite_code = no_excitation;  // so that the configuration excites
    // The burst fills the tuned loop's whole samples.
    shape_loop(string, settings);
    string.tuned_for = not_tuned;
    if (string.line_length >= 10 && !is_body(settings.excite_code)) tune_loop(string, frequency);
    configure_string(string, settings);  // excites a line that has a period
    if (string.period == 0) excite(string);
}

void configure_string(KarplusString& string, const StringSettings& settings) {
    shape_loop(string, settings);
    // A string or body of the same excitation rings on under its new settings.
    if (settings.excite_code == string.excite_code && (string.mode_count > 0 || !is_body(settings.excite_code))) return;

    const ExcitePreset& p = preset_of(settings.excite_code);

    string.excite_code = settings.excite_code;
    string.tuned_for = not_tuned;  // the piano tunes its second line too
    string.mode_count = is_body(settings.excite_code) ? p.mode_count : 0;
    for (std::size_t i = 0; i < string.mode_count; ++i) {
        const float seconds = std::max(0.03f, p.decay_factors[i] * (5.0f * string.decay + 0.25f));
        string.modes[i] = BodyMode{p.ratios[i], fall_60db(seconds, string.sample_rate), 0.0f, 0.0f, 0.0f};
    }
    if (string.period != 0) excite(string);
}

void excite(KarplusString& string) {
    string.age = 0;
    const ExcitePreset& p = preset_of(string.excite_code);
    if (is_body(string.excite_code)) {
        for (std::size_t i = 0; i < string.mode_count; ++i) {
            string.modes[i].amp = p.mode_gain / (1.0f + 0.55f * static_cast<float>(i));
            string.modes[i].inc = 0.0f;
        }
        string.strike_level = p.click_level;
        string.strike_coef = fall_60db(0.006f, string.sample_rate);
        string.strike_phase = 0.0f;
        return;
    }

    const std::size_t period = std::min(string.period, string.line_length);
    const bool piano = string.excite_code == excite_piano;
    const float bright = piano ? 0.55f * string.brightness : string.brightness;
    const float pole = safe_clamp(1.0f - bright, 0.0f, 1.0f);

    // The same burst at every excitation, so equal notes start with equal lines. It is drawn at
    // the reference rate and read at this one, so that every rate starts with the same sound.
    Burst burst{.pole = pole, .gain = p.burst_gain};
    // One period of the note at the reference rate (as many samples as it fills there), read
    // into the line's whole samples: every rate starts the loop with the same period.
    // A loop not tuned yet (a body that becomes a string) reads its own length at this rate.
    const double rate = string.sample_rate;
    const double length =
        string.tuned_loop > 0.0
            ? static_cast<double>(std::max<std::size_t>(
                  1, static_cast<std::size_t>(std::round(string.tuned_loop * string_reference_rate / rate))))
            : static_cast<double>(period) * string_reference_rate / rate;
    const double step = period > 0 ? length / static_cast<double>(period) : 1.0;
    std::size_t drawn = 0;  // the reference sample `low` is
    float low = burst.next();
    float high = burst.next();
    for (std::size_t j = 0; j < period; ++j) {
        const double at = static_cast<double>(j) * step;
        while (static_cast<double>(drawn) + 1.0 <= at) {
            low = high;
            high = burst.next();
            ++drawn;
        }
        const auto frac = static_cast<float>(at - static_cast<double>(drawn));
        string.line_a[j] = string.line_b[j] = low + (high - low) * frac;
    }

    // The raised-cosine hammer needs four samples of loop; at higher pitches it is left out.
    if (piano && period >= 4) {
        const std::size_t hammer = std::clamp<std::size_t>(
            saturating_cast<std::size_t>(std::floor(0.0025f * string.sample_rate)), 4, period);
        const float two_pi = 2.0f * std::numbers::pi_v<float>;
        for (std::size_t i = 0; i < hammer; ++i) {
            const float bump =
                0.9f * (0.5f - 0.5f * std::cos(two_pi * static_cast<float>(i) / static_cast<float>(hammer)));
            string.line_a[i] += bump;
            string.line_b[i] += bump;
        }
    }

    // Pick-position comb on the main line. Line b still holds the uncombed copy of line a.
    if (period > 4) {
        const std::size_t k = std::max<std::size_t>(
            1, saturating_cast<std::size_t>(std::floor(p.pick_position * static_cast<float>(period))));
        std::size_t from = k % period;  // (k + l) mod period, stepped rather than divided
        for (std::size_t l = 0; l < period; ++l) {
            string.line_a[l] += -0.7f * string.line_b[from];
            from = from + 1 == period ? 0 : from + 1;
        }
    }

    // Without an offset: the loop keeps one for its whole decay, which at a high note is most of
    // what is left after the tone has died away. The loop carries the sum of what it holds, the
    // first sample counted half (the average reads it only once), so that sum goes to 0. A short
    // loop holds much of its burst (the piano's hammer most of all) in that offset, so each line
    // is scaled back to the energy it had: removing the offset must not quieten the high notes.
    const float energy_a = line_energy(string.line_a, period);
    const float energy_b = line_energy(string.line_b, period);
    if (period > 1) {
        float sum_a = -0.5f * string.line_a[0];
        float sum_b = -0.5f * string.line_b[0];
        for (std::size_t j = 0; j < period; ++j) {
            sum_a += string.line_a[j];
            sum_b += string.line_b[j];
        }
        const float weight = static_cast<float>(period) - 0.5f;
        for (std::size_t j = 0; j < period; ++j) {
            string.line_a[j] -= sum_a / weight;
            string.line_b[j] -= sum_b / weight;
        }
    }
    const float gain = attack_gain(string, length, pole, p.pick_position);
    scale_line(string.line_a, period, gain * energy_ratio(energy_a, line_energy(string.line_a, period)));
    scale_line(string.line_b, period, gain * energy_ratio(energy_b, line_energy(string.line_b, period)));

    // The lines are read `period` samples behind where they are written.
    string.pos_a = period < string.line_length ? period : 0;
    string.lp_a = string.lp_b = string.ap_x1 = string.ap_y1 = 0.0f;
    string.tune_a.x1 = string.tune_a.y1 = string.tune_b.x1 = string.tune_b.y1 = 0.0f;
}

namespace {

float body_sample(KarplusString& string, float frequency) {
    const float f = at_least_20_hz(frequency);
    const float top = 0.45f * string.sample_rate;
    float sum = 0.0f;
    for (std::size_t i = 0; i < string.mode_count; ++i) {
        BodyMode& mode = string.modes[i];
        if (mode.amp <= 0.000001f) continue;
        // Partial frequencies are fixed at the first sample after an excitation.
        if (mode.inc <= 0.0f) mode.inc = std::min(mode.ratio * f, top) / string.sample_rate;
        mode.phase += mode.inc;
        if (mode.phase >= 1.0f) mode.phase -= 1.0f;
        sum += sine_lookup(mode.phase) * mode.amp;
        mode.amp *= mode.coef;
    }
    if (string.strike_level > 0.0001f) {
        string.strike_phase += 0.37f;
        if (string.strike_phase >= 1.0f) string.strike_phase -= 1.0f;
        sum += sine_lookup(string.strike_phase) * string.strike_level;
        string.strike_level *= string.strike_coef;
    }
    string.age += 1;
    return safe_clamp(sum * 0.5f, -1.0f, 1.0f);
}

}  // namespace

namespace {

// One pass of the tuned loop: the sample it gives.
[[gnu::always_inline]] inline float loop_sample(KarplusString& string) {
    const std::size_t n = string.line_length;
    const std::size_t d = string.period;
    const std::size_t write = string.pos_a;
    const std::size_t read = write >= d ? write - d : write + n - d;
    const std::size_t next = read + 1 == n ? 0 : read + 1;
    auto& a = string.line_a;
    float y = 0.5f * (a[read] + a[next]);
    if (allpass_in_loop(string)) {
        const float allpass = string.ap_coef * y + string.ap_x1 - string.ap_coef * string.ap_y1;
        string.ap_x1 = y;
        string.ap_y1 = allpass;
        y = allpass;
    }
    const float pole = string.loop_pole;
    string.lp_a = pole * string.lp_a + (1.0f - pole) * y;
    const float g = string.loop_gain;
    a[write] = allpass_step(string.tune_a, string.lp_a * g);

    float v = 0.0f;
    if (string.excite_code == excite_piano) {
        auto& b = string.line_b;
        v = 0.5f * (b[read] + b[next]);
        string.lp_b = pole * string.lp_b + (1.0f - pole) * v;
        b[write] = allpass_step(string.tune_b, string.lp_b * g * 0.9994f);
    }
    string.pos_a = write + 1 == n ? 0 : write + 1;
    string.age += 1;
    const float boost = string.age < string.boost_samples ? 1.1f : 1.0f;
    return safe_clamp((y + v) * 0.5f * boost, -1.0f, 1.0f);
}

bool plays_loop(const KarplusString& string) { return !is_body(string.excite_code) && string.line_length >= 10; }

}  // namespace

float string_sample(KarplusString& string, float frequency) {
    if (is_body(string.excite_code)) return body_sample(string, frequency);
    if (string.line_length < 10) return 0.0f;  // no storage for a string in this slot
    if (!(frequency == string.tuned_for)) tune_loop(string, frequency);
    return loop_sample(string);
}

namespace {

// A string that plays its loop, in runs of frames whose retunings are worked out side by side:
// a tuning depends on the frequency alone, not on what the loop holds.
[[gnu::always_inline]] inline void loop_samples_retuned(KarplusString& string, std::span<const float> frequencies,
                                                        std::span<float> out) {
    using V = double_lanes::Lanes4d;
    constexpr std::size_t lanes = double_lanes::width<V>;
    constexpr std::size_t run = 64;
    const TuneSetup setup = tune_setup(string);
    for (std::size_t from = 0; from < out.size(); from += run) {
        const std::size_t count = std::min(run, out.size() - from);
        // The frequencies the frames retune to, in order.
        std::array<float, run> retunes;
        std::size_t retune_count = 0;
        float tuned = string.tuned_for;
        for (std::size_t i = 0; i < count; ++i) {
            const float f = frequencies[from + i];
            if (!(f == tuned)) retunes[retune_count++] = tuned = f;
        }
        std::array<TuneLanes<V>, run / lanes> tunings;
        for (std::size_t j = 0; j < retune_count; j += lanes) {
            V f;
            for (std::size_t l = 0; l < lanes; ++l) f[l] = retunes[std::min(j + l, retune_count - 1)];
            tunings[j / lanes] = tune_lanes(setup, f);
        }
        std::size_t next = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const float f = frequencies[from + i];
            if (!(f == string.tuned_for)) {
                apply_tuning(string, tunings[next / lanes], next % lanes, f);
                ++next;
            }
            out[from + i] = loop_sample(string);
        }
    }
}

// The same with AVX2, whose registers hold all four lanes: the same operations, so the same bits.
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2"), gnu::flatten]] void loop_samples_retuned_wide(KarplusString& string,
                                                                     std::span<const float> frequencies,
                                                                     std::span<float> out) {
    loop_samples_retuned(string, frequencies, out);
}
#endif

}  // namespace

namespace {

void samples_in_lanes(KarplusString& string, std::span<const float> frequencies, std::span<float> out, bool wide) {
    if (is_body(string.excite_code)) {
        body_samples(string, frequencies, out, wide);
        return;
    }
    if (!plays_loop(string)) {
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = string_sample(string, frequencies[i]);
        return;
    }
#if defined(__x86_64__) && !defined(__AVX2__)
    if (wide) {
        loop_samples_retuned_wide(string, frequencies, out);
        return;
    }
#endif
    loop_samples_retuned(string, frequencies, out);
}

}  // namespace

void string_samples(KarplusString& string, std::span<const float> frequencies, std::span<float> out) {
    samples_in_lanes(string, frequencies, out, cpu_has_avx2);
}

void string_samples_baseline(KarplusString& string, std::span<const float> frequencies, std::span<float> out) {
    samples_in_lanes(string, frequencies, out, false);
}

}  // namespace tamberline::engine
