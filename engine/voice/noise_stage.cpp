/*
 * Works out what each noise source contributes under a frame's modulation, then adds its samples
 * to the stereo mix and its peak to a meter. Gains come first, either afresh or reusing the pan
 * roots of an earlier frame, and the adding functions then draw from the voice's generators. A
 * source's generator advances only for frames in which it sounds, so the chunked forms must draw
 * exactly as many samples as the frame-by-frame form. Settings, generators and meters are indexed
 * by source, with the meters placed after the oscillators'.
 */
#include "engine/voice/noise_stage.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/numeric/safe_math.hpp"
#include "engine/voice/noise_generator.hpp"
#include "engine/voice/voice.hpp"

namespace tamberline::engine {

namespace {

// Source g's gains but for its pans; its pan position q in `q`.
NoiseFrameGain gain_but_pans(const Voice& voice, std::size_t g, const ModFrame& frame, const ModSums& sums, float& q) {
    const NoiseSettings& s = voice.noise_settings[g];
    NoiseFrameGain gain;
    if (!s.on) return gain;
    const float l = safe_clamp(s.level + sums[mod_sum::noise_level + g], 0.0f, 1.0f);
    // Written as a negated comparison so that a NaN level also counts as silent. The early returns
    // leave q as the caller set it and `sounds` false.
    if (!(l > 0.0005f)) return gain;
    const std::size_t source = oscillator_count + g;
    // Settings 1 to 3 read env_raw[0] to env_raw[2]; any other value falls back to the source's
    // own envelope.
    const float e = (s.env_source >= 1 && s.env_source <= 3) ? frame.env_raw[s.env_source - 1u] : frame.source_env[source];
    // The envelope part and the initial part add up before the clamp, so a negative envelope
    // amount can pull the initial level down, but not below 0. With env_level 0, initial_level
    // 128, no modulation and both factors at 1, a is 128 and the scale 1.
    const float a = safe_clamp((s.env_level + sums[mod_sum::osc_env_level + source]) * e +
                                   (s.initial_level + sums[mod_sum::osc_initial_level + source]) *
                                       amount_factor(s.velocity, voice.velocity - 1.0f) *
                                       amount_factor(s.polyat, voice.poly_pressure),
                               0.0f, 128.0f);
    gain.scale = a / 128.0f;
    gain.level = l;
    gain.sounds = true;
    // The clamp keeps q in −1..1, so neither root in take_pans gets a negative argument. A pan of
    // 0.75 gives q = 0.5, hence left 0.5 and right about 0.866, whose squares add to 1.
    q = 2.0f * safe_clamp(s.pan + sums[mod_sum::noise_pan + g], 0.0f, 1.0f) - 1.0f;
    return gain;
}

void take_pans(NoiseFrameGain& gain, float q) {
    gain.pan_q = q;
    gain.pan_left = std::sqrt((1.0f - q) / 2.0f);
    gain.pan_right = std::sqrt((1.0f + q) / 2.0f);
}

// One frame's sample w of a source under its gains into the frame's mix and the source's peak.
[[gnu::always_inline]] inline void add_sample(const NoiseSettings& s, const NoiseFrameGain& gain, float w,
                                              StereoSum& mix, float& peak) {
    float y = gain.scale * (gain.level * (w * noise_gain(s.kind)));
    if (s.invert) y = -y;
    mix.left += static_cast<double>(y) * gain.pan_left;
    mix.right += static_cast<double>(y) * gain.pan_right;
    // The peak is taken before panning and capped at 1, while the mix gets the uncapped value. It
    // only rises here, so whoever owns the meters starts each block.
    peak = std::max(peak, std::min(std::fabs(y), 1.0f));
}

}  // namespace

NoiseGains noise_gains(const Voice& voice, const ModFrame& frame, const ModSums& sums) {
    NoiseGains gains;
    for (std::size_t g = 0; g < noise_count; ++g) {
        float q = 0.0f;
        gains[g] = gain_but_pans(voice, g, frame, sums, q);
        if (gains[g].sounds) take_pans(gains[g], q);
    }
    return gains;
}

NoiseGains noise_gains_after(const Voice& voice, const ModFrame& frame, const ModSums& sums, const NoiseGains& last) {
    NoiseGains gains;
    for (std::size_t g = 0; g < noise_count; ++g) {
        float q = 0.0f;
        gains[g] = gain_but_pans(voice, g, frame, sums, q);
        if (!gains[g].sounds) continue;
        // The same q, bit for bit, has the same roots.
        const NoiseFrameGain& before = last[g];
        // A source that was silent in `last` still holds pan_q 0 with both roots 0. Without the
        // check on `sounds`, a centred source starting up would match that q and take roots that
        // mute it.
        if (before.sounds && std::bit_cast<std::uint32_t>(before.pan_q) == std::bit_cast<std::uint32_t>(q)) {
            gains[g].pan_left = before.pan_left;
            gains[g].pan_right = before.pan_right;
            gains[g].pan_q = q;
        } else {
            take_pans(gains[g], q);
        }
    }
    return gains;
}

void add_noise_frame(Voice& voice, const NoiseGains& gains, StereoSum& mix, std::span<float> peaks) {
    for (std::size_t g = 0; g < noise_count; ++g) {
        if (!gains[g].sounds) continue;
        const NoiseSettings& s = voice.noise_settings[g];
        add_sample(s, gains[g], noise_sample(voice.noise_gens[g], s.kind), mix, peaks[oscillator_count + g]);
    }
}

void add_noise_frames(Voice& voice, const NoiseGains& gains, std::span<StereoSum> mix, std::span<float> peaks) {
    std::array<float, oscillator_chunk_frames> samples;
    for (std::size_t g = 0; g < noise_count; ++g) {
        const NoiseFrameGain& gain = gains[g];
        if (!gain.sounds) continue;
        const NoiseSettings& s = voice.noise_settings[g];
        float& peak = peaks[oscillator_count + g];
        // The generator carries its state from chunk to chunk, so where the run is cut does not
        // change the samples; the last chunk may be shorter than the buffer.
        for (std::size_t from = 0; from < mix.size(); from += samples.size()) {
            const std::size_t n = std::min(samples.size(), mix.size() - from);
            noise_samples(voice.noise_gens[g], s.kind, std::span<float>(samples.data(), n));
            for (std::size_t i = 0; i < n; ++i) add_sample(s, gain, samples[i], mix[from + i], peak);
        }
    }
}

void add_moving_noise_frames(Voice& voice, std::span<const NoiseGains> gains, std::span<StereoSum> mix,
                             std::span<float> peaks) {
    std::array<float, oscillator_chunk_frames> samples;
    const std::size_t frames = std::min(gains.size(), mix.size());
    for (std::size_t g = 0; g < noise_count; ++g) {
        const NoiseSettings& s = voice.noise_settings[g];
        float& peak = peaks[oscillator_count + g];
        for (std::size_t from = 0; from < frames; from += samples.size()) {
            const std::size_t to = std::min(frames, from + samples.size());
            // The generator steps only in the frames where the source sounds.
            std::size_t sounding = 0;
            // Counting first lets one call draw just the samples needed, packed without gaps. If
            // frames 0 and 2 of a chunk sound and frame 1 does not, two are drawn: samples[0] goes
            // to frame 0 and samples[1] to frame 2.
            for (std::size_t i = from; i < to; ++i) sounding += gains[i][g].sounds ? 1 : 0;
            if (sounding == 0) continue;
            noise_samples(voice.noise_gens[g], s.kind, std::span<float>(samples.data(), sounding));
            std::size_t next = 0;
            for (std::size_t i = from; i < to; ++i)
                if (gains[i][g].sounds) add_sample(s, gains[i][g], samples[next++], mix[i], peak);
        }
    }
}

}  // namespace tamberline::engine
