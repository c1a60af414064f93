/*
 * Filters each channel through five biquads in series and blends the result with the dry input. A
 * block first clamps its settings and compares them with those last used; on a difference,
 * compute_bands makes one set of coefficients and copies it to both channels. The filter memories
 * are separate per channel and survive such an update.
 */
#include "engine/fx/equaliser.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"

namespace tamberline::engine {

namespace {

void normalise(Biquad& q, float b0, float b1, float b2, float a0, float a1, float a2) noexcept {
    // Dividing by a0 gives the form Biquad::process expects, with a leading coefficient of 1. The
    // floor prevents a division by zero.
    const float inv = 1.0f / std::fmax(a0, 1e-12f);
    q.b0 = b0 * inv;
    q.b1 = b1 * inv;
    q.b2 = b2 * inv;
    q.a1 = a1 * inv;
    q.a2 = a2 * inv;
}

std::array<float, eq_setting_count> band_settings(const EffectSettings& fx) noexcept {
    // The slot order is a contract with compute_bands: low gain and frequency in 0 and 1, then
    // gain, frequency and Q for each peak from 2, 5 and 8, and high gain and frequency in 11 and
    // 12. In the last slot, fmax turns a NaN into 1000 Hz.
    return {safe_clamp(fx.eqLowGain, -24.0f, 24.0f),  safe_clamp(fx.eqLowFreq, 20.0f, 1000.0f),
            safe_clamp(fx.eqP1Gain, -24.0f, 24.0f),   safe_clamp(fx.eqP1Freq, 20.0f, 20000.0f),
            safe_clamp(fx.eqP1Q, 0.1f, 10.0f),        safe_clamp(fx.eqP2Gain, -24.0f, 24.0f),
            safe_clamp(fx.eqP2Freq, 20.0f, 20000.0f), safe_clamp(fx.eqP2Q, 0.1f, 10.0f),
            safe_clamp(fx.eqP3Gain, -24.0f, 24.0f),   safe_clamp(fx.eqP3Freq, 20.0f, 20000.0f),
            safe_clamp(fx.eqP3Q, 0.1f, 10.0f),        safe_clamp(fx.eqHighGain, -24.0f, 24.0f),
            std::fmin(20000.0f, std::fmax(1000.0f, fx.eqHighFreq))};
}

bool same_settings(const std::array<float, eq_setting_count>& a, const std::array<float, eq_setting_count>& b) noexcept {
    for (std::size_t i = 0; i < eq_setting_count; ++i) {
        if (!(a[i] == b[i])) return false;  // a NaN always differs
    }
    return true;
}

void compute_bands(Equaliser& eq) noexcept {
    const auto& s = eq.settings;
    const float r = eq.sample_rate;
    // Made in a scratch array and copied field by field, because assigning whole Biquads would
    // also clear s1 and s2 and break the running signal.
    std::array<Biquad, eq_band_count> made{};
    eq_shelf_coefficients(made[0], ShelfKind::low, s[1], s[0], r);
    eq_peak_coefficients(made[1], s[3], s[2], s[4], r);
    eq_peak_coefficients(made[2], s[6], s[5], s[7], r);
    eq_peak_coefficients(made[3], s[9], s[8], s[10], r);
    eq_shelf_coefficients(made[4], ShelfKind::high, s[12], s[11], r);
    for (auto& channel : eq.bands) {
        for (std::size_t b = 0; b < eq_band_count; ++b) {
            channel[b].b0 = made[b].b0;
            channel[b].b1 = made[b].b1;
            channel[b].b2 = made[b].b2;
            channel[b].a1 = made[b].a1;
            channel[b].a2 = made[b].a2;
        }
    }
}

}  // namespace

void eq_shelf_coefficients(Biquad& biquad, ShelfKind kind, float hz, float gain_db, float sample_rate) noexcept {
    // Dividing by 40 rather than 20 makes a the square root of the amplitude gain: 6 dB gives a of
    // about 1.41 and a shelf gain of a², about 2.
    const float a = std::pow(10.0f, gain_db / 40.0f);
    const float w = two_pi * safe_clamp(hz, 20.0f, 0.49f * sample_rate) / sample_rate;
    const float cw = std::cos(w);
    const float alpha = std::sin(w) / 1.414f;
    const float beta = 2.0f * std::sqrt(a) * alpha;
    if (kind == ShelfKind::low) {
        normalise(biquad, a * ((a + 1.0f) - (a - 1.0f) * cw + beta), 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cw),
                  a * ((a + 1.0f) - (a - 1.0f) * cw - beta), (a + 1.0f) + (a - 1.0f) * cw + beta,
                  -2.0f * ((a - 1.0f) + (a + 1.0f) * cw), (a + 1.0f) + (a - 1.0f) * cw - beta);
    } else {
        normalise(biquad, a * ((a + 1.0f) + (a - 1.0f) * cw + beta), -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cw),
                  a * ((a + 1.0f) + (a - 1.0f) * cw - beta), (a + 1.0f) - (a - 1.0f) * cw + beta,
                  2.0f * ((a - 1.0f) - (a + 1.0f) * cw), (a + 1.0f) - (a - 1.0f) * cw - beta);
    }
}

void eq_peak_coefficients(Biquad& biquad, float hz, float gain_db, float q, float sample_rate) noexcept {
    const float a = std::pow(10.0f, gain_db / 40.0f);
    // Only the top is held here, so a caller must pass a positive frequency and a positive q;
    // band_settings ensures both.
    const float w = two_pi * std::fmin(hz, 0.49f * sample_rate) / sample_rate;
    const float cw = std::cos(w);
    const float alpha = std::sin(w) / (2.0f * q);
    // At 0 dB a is 1, numerator and denominator match, and the band passes its input unchanged.
    normalise(biquad, 1.0f + alpha * a, -2.0f * cw, 1.0f - alpha * a, 1.0f + alpha / a, -2.0f * cw, 1.0f - alpha / a);
}

void equaliser_block(Equaliser& eq, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    const auto settings = band_settings(fx);
    // Clamped values are compared, so a gain moving from 30 to 40 dB recomputes nothing. The
    // sample rate is not compared: changing it later requires clearing `computed`.
    if (!eq.computed || !same_settings(settings, eq.settings)) {
        eq.settings = settings;
        compute_bands(eq);
        eq.computed = true;
    }
    const std::size_t n = std::min(left.size(), right.size());
    const float mix = mix_fraction(fx.eqMix);
    float* const io[2] = {left.data(), right.data()};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        auto& bands = eq.bands[ch];
        float* const x = io[ch];
        for (std::size_t i = 0; i < n; ++i) {
            float y = x[i];
            for (auto& band : bands) y = band.process(y);
            // x[i] still holds the dry sample here, since the bands worked on y.
            x[i] = crossfade(x[i], y, mix);
        }
    }
}

}  // namespace tamberline::engine
