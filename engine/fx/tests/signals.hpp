#pragma once
// Probe signals and measurements shared by the effect tests.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include "engine/fx/effect_chain.hpp"
#include "engine/fx/effect_settings.hpp"

namespace tamberline::engine::fx_test {

inline constexpr float rate = 48000.0f;

// Every effect switched off, every other setting at its default.
inline EffectSettings all_off() { return EffectSettings{}; }

inline EffectSettings all_on() {
    EffectSettings fx;
    fx.chorusOn = fx.flangerOn = fx.phaserOn = fx.distOn = fx.lofiOn = fx.delayOn = true;
    fx.reverbOn = fx.rotaryOn = fx.tremoloOn = fx.vibratoOn = fx.eqOn = fx.wahOn = true;
    return fx;
}

inline std::vector<float> sine(float hz, std::size_t frames, float amplitude = 0.5f, float sample_rate = rate) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / sample_rate));
    }
    return out;
}

// Deterministic white noise in −amplitude..amplitude.
inline std::vector<float> noise(std::size_t frames, float amplitude, unsigned seed = 1) {
    std::vector<float> out(frames);
    unsigned x = seed;
    for (auto& v : out) {
        x = x * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// Amplitude of the component at `hz` (single-bin DFT over the whole span).
inline double amplitude_at(std::span<const float> x, double hz, double sample_rate = rate) {
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / sample_rate;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(x.size());
}

// Power (mean square) of the components within ± width Hz of `hz`, from DFT bins.
inline double band_power(std::span<const float> x, double hz, double width, double sample_rate = rate) {
    const double spacing = sample_rate / static_cast<double>(x.size());
    double power = 0.0;
    for (double f = std::ceil((hz - width) / spacing) * spacing; f <= hz + width; f += spacing) {
        const double a = amplitude_at(x, f, sample_rate);
        power += a * a / 2.0;
    }
    return power;
}

inline double rms(std::span<const float> x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// Runs the chain over both channels in blocks of `block` frames.
inline void run(EffectChain& chain, std::vector<float>& left, std::vector<float>& right, const EffectSettings& fx,
                std::size_t block = 256) {
    for (std::size_t at = 0; at < left.size(); at += block) {
        const std::size_t n = std::min(block, left.size() - at);
        process_effects(chain, std::span(left).subspan(at, n), std::span(right).subspan(at, n), fx);
    }
}

inline EffectChain fixed_chain(float sample_rate = rate) {
    return new_effect_chain(sample_rate, effect_start_phases_from_seed(12345));
}

}  // namespace tamberline::engine::fx_test
