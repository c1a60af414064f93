#pragma once
// Five-band equaliser: low shelf, three peaks and a high shelf, audio-cookbook biquads in
// transposed direct form II. Coefficients are recomputed only when a band setting changes.
#include <array>
#include <span>

#include "engine/fx/effect_settings.hpp"

namespace tamberline::engine {

struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    float process(float x) noexcept {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

enum class ShelfKind { low = 0, high = 2 };

// Fills b0..a2 of a cookbook shelf (slope 1); the frequency is held to 20 .. 0.49 r.
void eq_shelf_coefficients(Biquad& biquad, ShelfKind kind, float hz, float gain_db, float sample_rate) noexcept;

// Fills b0..a2 of a cookbook peak; the frequency is held to at most 0.49 r.
void eq_peak_coefficients(Biquad& biquad, float hz, float gain_db, float q, float sample_rate) noexcept;

inline constexpr std::size_t eq_band_count = 5;
inline constexpr std::size_t eq_setting_count = 13;

struct Equaliser {
    bool computed = false;
    std::array<float, eq_setting_count> settings{};  // the clamped band values last computed for
    std::array<std::array<Biquad, eq_band_count>, 2> bands{};  // left, right
    float sample_rate = 44100.0f;
};

// A block in place, crossfaded with `eqMix`.
void equaliser_block(Equaliser& eq, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
