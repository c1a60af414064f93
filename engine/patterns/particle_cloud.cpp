/*
 * Turns a stereo block into a granular cloud, in place. Each frame is mixed to mono and written to
 * a ring, and the running grains read it back from behind the write index. A countdown starts new
 * grains in a fixed pool, and their windowed sum is crossfaded with the dry signal. Settings are
 * turned into sample counts and ratios when they are applied, so the sample rate has to be stored
 * before that.
 */
#include "engine/patterns/particle_cloud.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tamberline::engine {

namespace {

// Keeps the top 24 bits of a multiply-and-add that wraps at 32 bits, so the result runs from 0 to
// 1 with both ends included.
float uniform(std::uint32_t s, std::uint32_t a, std::uint32_t c) {
    return static_cast<float>((s * a + c) >> 8) / 16777215.0f;
}

void spawn(ParticleCloud& p) {
    // A slot that has not played yet has age 1e9 and is therefore taken first; on equal ages the
    // lowest index wins.
    std::size_t oldest = 0;
    for (std::size_t g = 1; g < p.grains.size(); ++g)
        if (p.grains[g].age > p.grains[oldest].age) oldest = g;
    const std::uint32_t s = p.rng_state;
    const float u0 = uniform(s, 1664525u, 1013904223u);
    const float u1 = uniform(s, 0x17385CA9u, 0x47502932u);
    const float u2 = uniform(s, 0xAF490A95u, 0xD1CCF6E9u);
    const float u3 = uniform(s, 0x0979E791u, 0xAAF95334u);
    // The four draws above all start from the same saved state and the fifth uses the new one, so
    // a spawn moves the stored state on once.
    p.rng_state = s * 0xAA9D885Du + 0x6252E503u;
    const float u4 = static_cast<float>(p.rng_state >> 8) / 16777215.0f;
    const float g = p.grain_size;
    p.grains[oldest] = Grain{
        .start = 4.0f + 0.5f * u0 * g,
        .rate = p.pitch_ratio * (1.0f + 0.08f * (2.0f * u1 - 1.0f) * p.spread),
        .age = 0.0f,
        .length = (0.7f + 0.6f * u2) * g,
        .pan = (2.0f * u3 - 1.0f) * p.spread,
        .amplitude = 0.35f + 0.2f * u4,
    };
}

// The ring read `start` samples behind the write index, linearly interpolated.
float read_behind(const ParticleCloud& p, float start) {
    const float len = static_cast<float>(p.ring_length);
    float q = std::fmod(static_cast<float>(p.write_index) - start, len);
    // fmod keeps the sign of a negative difference, so the length is added back. The negated test
    // also catches NaN, which becomes index 0.
    if (!(q >= 0.0f)) q = std::isfinite(q) ? q + len : 0.0f;
    // Adding the length to a tiny negative value can round up to the length itself, one past the
    // last sample.
    if (q >= len) q = 0.0f;
    const auto i = static_cast<std::size_t>(q);
    const std::size_t next = i + 1 == p.ring_length ? 0 : i + 1;
    const float frac = q - static_cast<float>(i);
    return p.ring[i] + (p.ring[next] - p.ring[i]) * frac;
}

}  // namespace

ParticleCloud new_particle_cloud(const ParticleSettings& settings, float sample_rate) {
    ParticleCloud p;
    p.sample_rate = sample_rate;
    const float quarter = std::floor(0.25f * sample_rate);
    // The extra 8 samples keep the ring from being empty at a zero rate, where the modulo on the
    // write index would divide by zero. At 48 kHz it holds 12000 + 8 samples.
    p.ring_length = static_cast<std::uint64_t>(std::clamp(quarter, 0.0f, 4.0e7f)) + 8;
    p.ring.assign(p.ring_length, 0.0f);
    apply_particle_settings(p, settings);
    return p;
}

void apply_particle_settings(ParticleCloud& p, const ParticleSettings& s) {
    // Each setting held to 0..1 (NaN as 0), so a hand-built record cannot send the grains astray.
    const auto unit = [](float x) { return x > 0.0f ? std::min(x, 1.0f) : 0.0f; };
    p.grain_size = (0.01f + 0.19f * unit(s.size)) * p.sample_rate;
    p.density = unit(s.density);
    p.spread = unit(s.spread);
    p.pitch_ratio = std::exp2(1.0f - 2.0f * unit(s.pitch));
    const float mix = s.on ? unit(s.mix) : 0.0f;
    if (p.started && p.on && s.on) {
        // An idle glide is first set to the mix heard so far. That needs the old value, so the new
        // mix and on flag are stored only after this branch.
        if (!p.mix_glide.running()) p.mix_glide.to = p.mix;
        p.mix_glide.retarget(mix, setting_ramp_frames(p.sample_rate));
    } else {
        p.mix_glide = SettingRamp{mix, mix, 0, 0};
    }
    p.mix = mix;
    p.on = s.on;
}

void process_particles(ParticleCloud& p, std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    p.started = true;
    if (!(p.mix > 0.0f) && !p.mix_glide.running()) {
        for (std::size_t i = 0; i < n; ++i) {
            p.ring[p.write_index] = (left[i] + right[i]) * 0.5f;
            p.write_index = (p.write_index + 1) % p.ring_length;
        }
        return;
    }
    // Density 0 gives one grain per grain length and density 1 gives eight; the floor of 8 samples
    // limits how often grains start.
    const float interval = std::max(8.0f, p.grain_size / (7.0f * p.density + 1.0f));
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    for (std::size_t i = 0; i < n; ++i) {
        // The input is recorded before the output overwrites it below, so the grains do not feed
        // back into the ring.
        p.ring[p.write_index] = (left[i] + right[i]) * 0.5f;
        p.write_index = (p.write_index + 1) % p.ring_length;
        p.spawn_countdown -= 1.0f;
        if (p.spawn_countdown <= 0.0f) {
            spawn(p);
            p.spawn_countdown = interval;
        }
        float sum_left = 0.0f;
        float sum_right = 0.0f;
        for (auto& g : p.grains) {
            if (!(g.age < g.length)) continue;
            const float sample = read_behind(p, g.start);
            const float window = 0.5f - 0.5f * std::cos(two_pi * std::clamp(g.age / g.length, 0.0f, 1.0f));
            const float v = window * sample * g.amplitude;
            // The squares of the two pan gains add up to 2 at every position. Spread is at most 1,
            // which keeps pan within -1..1 and the roots real.
            sum_left += std::sqrt(1.0f - g.pan) * v;
            sum_right += std::sqrt(1.0f + g.pan) * v;
            g.age += 1.0f;
            // The write index moves on by one while the grain reads on by its rate.
            g.start += 1.0f - g.rate;
        }
        const float mix = p.mix_glide.running() ? p.mix_glide.next() : p.mix;
        left[i] = left[i] * (1.0f - mix) + sum_left * mix;
        right[i] = right[i] * (1.0f - mix) + sum_right * mix;
    }
}

}  // namespace tamberline::engine
