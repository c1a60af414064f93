/*
 * Turns a generator's 32-bit state into noise samples: each colour draws white values from the
 * xorshift and all but white shape them through the generator's memories. The one-sample and
 * whole-run entry points pick from the same inlined colour bodies, so from equal generators they
 * give the same sequence. State and memories carry over from call to call, so the number of draws
 * made so far decides what comes next. The loudness gain is looked up separately and is not
 * applied to the samples here.
 */
#include "engine/voice/noise_generator.hpp"

#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

NoiseGenerator noise_generator_for_note(std::uint8_t note, unsigned source) {
    NoiseGenerator gen;
    const std::uint32_t salt = source == 0 ? 0xBA5FD551u : 0x18065F82u;
    // The note reaches bits 9 to 16 only and both salts have higher bits set, so the state is
    // never 0, which the xorshift could not leave. Note 60 of source 0 gives 0x7800 ^ 0xBA5FD551 =
    // 0xBA5FAD51.
    gen.state = (static_cast<std::uint32_t>(note) << 9) ^ salt;
    return gen;
}

float white_noise(NoiseGenerator& gen) {
    std::uint32_t x = gen.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    gen.state = x;
    // 24 bits fit a float exactly, so the largest value, 16777215, lands just below 1 instead of
    // rounding up to it; 8388608 gives 0.
    return static_cast<float>(x >> 8) / 16777216.0f * 2.0f - 1.0f;
}

namespace {

// One sample of each colour; always inlined, so a loop over one colour keeps its memories in
// registers.
template <std::uint8_t Kind>
[[gnu::always_inline]] inline float colour_sample(NoiseGenerator& gen) {
    auto& m = gen.memory;
    if constexpr (Kind == noise_pink) {
        const float w = white_noise(gen);
        m[0] = 0.99765f * m[0] + 0.099046f * w;
        m[1] = 0.963f * m[1] + 0.296516f * w;
        m[2] = 0.57f * m[2] + 1.052691f * w;
        return (m[0] + m[1] + m[2] + 0.1848f * w) * 0.2f;
    } else if constexpr (Kind == noise_brown) {
        // The factor 0.998 leaks the running sum, which holds it below 10 in size; only the output
        // is clamped, not the memory.
        m[0] = (m[0] + 0.02f * white_noise(gen)) * 0.998f;
        return safe_clamp(4.0f * m[0], -1.0f, 1.0f) * 0.65f;
    } else if constexpr (Kind == noise_grey) {
        const float w = white_noise(gen);
        m[0] = safe_clamp(m[0] + 0.05f * w, -1.0f, 1.0f) * 0.995f;
        return safe_clamp(2.4f * m[0] + 0.45f * w, -1.0f, 1.0f);
    } else if constexpr (Kind == noise_blue) {
        const float w = white_noise(gen);
        const float out = (w - m[0]) * 0.7f;
        m[0] = w;
        return out;
    } else if constexpr (Kind == noise_violet) {
        const float w = white_noise(gen);
        const float out = (w - 2.0f * m[0] + m[1]) * 0.45f;
        // The older value must move to m[1] before m[0] takes the new one, or the second
        // difference would lose a sample.
        m[1] = m[0];
        m[0] = w;
        return out;
    } else if constexpr (Kind == noise_velvet) {
        m[0] *= 0.92f;
        if (m[0] < 0.0001f) m[0] = 0.0f;
        // White exceeds 0.995 in about 1 draw of 400, which restarts the decay at 1. The second
        // draw below gives the value, so each velvet sample steps the state twice.
        if (white_noise(gen) > 0.995f) m[0] = 1.0f;
        return white_noise(gen) * m[0];
    } else if constexpr (Kind == noise_crackle) {
        m[0] *= 0.82f;
        if (m[0] < 0.001f) m[0] = 0.0f;
        if (white_noise(gen) > 0.9992f) m[0] = 1.0f;
        const float sign = white_noise(gen) >= 0.0f ? 1.0f : -1.0f;
        return sign * m[0] * 0.9f;
    } else {
        return white_noise(gen);
    }
}

// `out.size()` samples of one colour, the generator held in a local so that the stores of the
// samples cannot be taken for stores of its memories.
template <std::uint8_t Kind>
void colour_samples(NoiseGenerator& gen, std::span<float> out) {
    NoiseGenerator local = gen;
    for (float& y : out) y = colour_sample<Kind>(local);
    gen = local;
}

}  // namespace

float noise_sample(NoiseGenerator& gen, std::uint8_t kind) {
    switch (kind) {
    case noise_pink: return colour_sample<noise_pink>(gen);
    case noise_brown: return colour_sample<noise_brown>(gen);
    case noise_grey: return colour_sample<noise_grey>(gen);
    case noise_blue: return colour_sample<noise_blue>(gen);
    case noise_violet: return colour_sample<noise_violet>(gen);
    case noise_velvet: return colour_sample<noise_velvet>(gen);
    case noise_crackle: return colour_sample<noise_crackle>(gen);
    default: return colour_sample<noise_white>(gen);
    }
}

void noise_samples(NoiseGenerator& gen, std::uint8_t kind, std::span<float> out) {
    switch (kind) {
    case noise_pink: colour_samples<noise_pink>(gen, out); break;
    case noise_brown: colour_samples<noise_brown>(gen, out); break;
    case noise_grey: colour_samples<noise_grey>(gen, out); break;
    case noise_blue: colour_samples<noise_blue>(gen, out); break;
    case noise_violet: colour_samples<noise_violet>(gen, out); break;
    case noise_velvet: colour_samples<noise_velvet>(gen, out); break;
    case noise_crackle: colour_samples<noise_crackle>(gen, out); break;
    default: colour_samples<noise_white>(gen, out); break;
    }
}

float noise_gain(std::uint8_t kind) {
    constexpr float gains[] = {0.7f, 1.15f, 0.97f, 0.62f, 0.7f, 0.63f, 2.0f, 3.0f};
    return kind < 8 ? gains[kind] : gains[0];
}

}  // namespace tamberline::engine
