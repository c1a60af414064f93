/*
 * Runs a stereo echo in place: echo_block reads up to four taps per channel, averages them, feeds
 * a low-passed share back into the delay line and adds the toned, panned result to the dry signal.
 * Settings are resolved once per block, while the lines, filters, bounce counters and pan phase
 * live in Echo and carry over between calls. new_echo sizes the lines, and echo_taps keeps the
 * taps within them.
 */
#include "engine/fx/echo.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

namespace {

constexpr std::array<float, 4> tap_weights{1.0f, 0.82f, 0.64f, 0.46f};
constexpr std::uint8_t pan_bounce = 1;
constexpr std::uint8_t pan_lfo = 2;

float delay_samples(const Echo& echo, const EffectSettings& fx) noexcept {
    return std::fmax(2.0f, echo.sample_rate * safe_clamp(fx.delayTime, 0.001f, 3.0f));
}

// How many line lengths D pass between two flips of the bounce side.
std::uint64_t bounce_period(float speed) noexcept {
    if (speed < 43.0f) return 1;
    if (speed < 86.0f) return 2;
    return 4;
}

}  // namespace

Echo new_echo(float sample_rate) {
    // 3200 ms leaves headroom over the 3 s limit on delays; at 48 kHz this is 153608 samples.
    const std::size_t n = delay_length(3200.0f, sample_rate, 1.0f, 8);
    Echo echo{{EchoChannel{DelayLine(n), {}, {}}, EchoChannel{DelayLine(n), {}, {}}}, 0, 0, true, 0.0f, sample_rate};
    return echo;
}

EchoTaps echo_taps(const Echo& echo, const EffectSettings& fx) noexcept {
    const float d = delay_samples(echo, fx);
    const float longest = std::fmin(3.0f * echo.sample_rate,
                                    static_cast<float>(echo.channels[0].line.length() - 2));
    EchoTaps taps;
    const float rounded = std::round(safe_clamp(fx.delayTaps, 1.0f, 4.0f));
    taps.count = std::clamp<std::size_t>(saturating_cast<std::size_t>(rounded), 1, 4);
    for (std::size_t k = 0; k < 4; ++k) {
        // Taps sit half a delay apart: for d = 24000 they fall at 12000, 24000, 36000 and 48000.
        // With long delays the later ones meet at the limit, as taps 3 and 4 do at 3 s when d is 2
        // s.
        const float at = 0.5f * static_cast<float>(k + 1) * d;
        taps.delays[k] = std::fmax(1.0f, std::fmin(longest, std::fmax(2.0f, at)));
    }
    return taps;
}

void echo_block(Echo& echo, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const float r = echo.sample_rate;
    const EchoTaps taps = echo_taps(echo, fx);
    const float tap_scale = 1.0f / static_cast<float>(taps.count);
    const float d = delay_samples(echo, fx);
    const float g = std::fmin(0.98f, std::fmax(0.0f, fx.delayFeedback / 128.0f));
    // Squaring gives finer steps at the dark end: 0 yields 20600 Hz, 64 yields 5600 Hz and 128
    // yields 600 Hz.
    const float tone_hz = 1.0f - fx.delayFeedbackTone / 128.0f;
    const float feedback_c = one_pole_coefficient(std::fmax(20.0f, 600.0f + 20000.0f * tone_hz * tone_hz), r);
    const ToneSetting wet_tone = tone_setting(fx.delayWetTone, r);
    const std::uint64_t period = bounce_period(fx.delayPanSpeed);
    const float pan_step = (0.05f + 4.95f * fx.delayPanSpeed / 128.0f) / r;
    const float mix = mix_fraction(fx.delayMix);
    auto& [l, rt] = echo.channels;
    for (std::size_t i = 0; i < n; ++i) {
        float wet_l = 0.0f;
        float wet_r = 0.0f;
        for (std::size_t k = 0; k < taps.count; ++k) {
            wet_l += l.line.read(taps.delays[k]) * tap_weights[k];
            wet_r += rt.line.read(taps.delays[k]) * tap_weights[k];
        }
        wet_l *= tap_scale;
        wet_r *= tap_scale;
        // Feedback is taken before the wet tone and panning, so those shape only what is heard and
        // don't build up with each repeat.
        const float fb_l = g * l.feedback_filter.low_pass(wet_l, feedback_c);
        const float fb_r = g * rt.feedback_filter.low_pass(wet_r, feedback_c);
        float in_l = left[i];
        float in_r = right[i];
        if (fx.delay_pan == pan_bounce) {
            const float mono = (in_l + in_r) * 0.5f;
            in_l = echo.bounce_left ? mono : 0.0f;
            in_r = echo.bounce_left ? 0.0f : mono;
            // With d = 24000 and a period of 2, the side flips every 48000 samples.
            if (static_cast<float>(++echo.bounce_samples) >= d) {
                echo.bounce_samples = 0;
                if (++echo.bounce_steps >= period) {
                    echo.bounce_steps = 0;
                    echo.bounce_left = !echo.bounce_left;
                }
            }
        }
        // The clamp bounds what can circulate in the loop, even with feedback near its 0.98
        // ceiling.
        l.line.push(safe_clamp(in_l + fb_l, -4.0f, 4.0f));
        rt.line.push(safe_clamp(in_r + fb_r, -4.0f, 4.0f));
        wet_l = apply_tone(l.tone_filter, wet_l, wet_tone);
        wet_r = apply_tone(rt.tone_filter, wet_r, wet_tone);
        if (fx.delay_pan == pan_lfo) {
            echo.pan_phase = advance_phase(echo.pan_phase, pan_step);
            const float p = safe_clamp(0.5f * sine_lookup(echo.pan_phase) + 0.5f, 0.0f, 1.0f);
            // Square roots keep the summed power of the two gains constant: at p = 0.5 both are
            // about 0.707.
            wet_r *= std::sqrt(p);
            wet_l *= std::sqrt(1.0f - p);
        }
        left[i] += wet_l * mix;
        right[i] += wet_r * mix;
    }
}

}  // namespace tamberline::engine
