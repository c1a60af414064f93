#include "engine/voice/karplus_string.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/filters/control_clamp.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"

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
    string.pos_a = string.pos_b = 0;
    string.age = 0;
    string.lp_a = string.lp_b = string.ap_x1 = string.ap_y1 = 0.0f;
    string.strike_level = string.strike_coef = string.strike_phase = 0.0f;
    string.sample_rate = sample_rate;
    string.excite_code = settings.excite_code;
    configure_string(string, settings);  // excites a line that has a period
    if (string.period == 0) excite(string);
}

void configure_string(KarplusString& string, const StringSettings& settings) {
    const ExcitePreset& p = preset_of(settings.excite_code);
    string.damping = shaped(p.damping, 0.55f, settings.damping, 0.0f, 0.9f);
    string.dispersion = shaped(p.dispersion, 0.35f, settings.dispersion, 0.0f, 0.92f);
    string.brightness = shaped(p.brightness, 0.4f, settings.brightness, 0.0f, 1.0f);
    string.decay = shaped(p.decay, 0.3f, settings.decay, 0.0f, 1.0f);
    string.loop_gain = fall_60db(0.05f + 4.95f * string.decay, string.sample_rate);
    if (settings.excite_code == string.excite_code && string.mode_count > 0) return;

    string.excite_code = settings.excite_code;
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

    // The same burst at every excitation, so equal notes start with equal lines.
    std::uint32_t x = 0x5DEECE66u;
    float s = 0.0f;
    for (std::size_t j = 0; j < period; ++j) {
        x = x * 1664525u + 1013904223u;
        const float w = (static_cast<float>(x >> 8) / 16777215.0f) * 2.0f - 1.0f;
        s = s * pole + w * (1.0f - pole);
        string.line_a[j] = string.line_b[j] = p.burst_gain * s;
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

    string.pos_a = string.pos_b = 0;
    string.lp_a = string.lp_b = string.ap_x1 = string.ap_y1 = 0.0f;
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

float string_sample(KarplusString& string, float frequency) {
    if (is_body(string.excite_code)) return body_sample(string, frequency);
    const std::size_t n = string.line_length;
    if (n < 10) return 0.0f;  // no storage for a string in this slot

    const std::size_t d = std::clamp<std::size_t>(loop_samples(string.sample_rate, frequency), 8, n - 2);
    if (d != string.period) {
        string.period = d;
        if (string.pos_a >= d) string.pos_a = 0;
        if (string.pos_b >= d) string.pos_b = 0;
    }
    auto& a = string.line_a;
    const std::size_t next_a = (string.pos_a + 1) % d;
    float y = 0.5f * (a[string.pos_a] + a[next_a]);
    if (string.dispersion > 0.001f) {
        const float allpass = string.dispersion * y + string.ap_x1 - string.dispersion * string.ap_y1;
        string.ap_x1 = y;
        string.ap_y1 = allpass;
        y = allpass;
    }
    string.lp_a = string.damping * string.lp_a + (1.0f - string.damping) * y;
    const float g = string.loop_gain;
    a[string.pos_a] = string.lp_a * g;
    string.pos_a = next_a;

    float v = 0.0f;
    if (string.excite_code == excite_piano) {
        auto& b = string.line_b;
        const std::size_t next_b = (string.pos_b + 1) % d;
        v = 0.5f * (b[string.pos_b] + b[next_b]);
        string.lp_b = string.damping * string.lp_b + (1.0f - string.damping) * v;
        b[string.pos_b] = string.lp_b * g * 0.9994f;
        string.pos_b = next_b;
    }
    string.age += 1;
    const float boost = string.age < 200 ? 1.1f : 1.0f;
    return safe_clamp((y + v) * 0.5f * boost, -1.0f, 1.0f);
}

}  // namespace tamberline::engine
