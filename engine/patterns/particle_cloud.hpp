#pragma once
// A layer's granular cloud: records the mixed voices into a quarter-second ring and plays up to
// 24 Hann-windowed, panned and detuned grains from it, crossfaded with the dry signal.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/config.hpp"
#include "engine/core/setting_ramp.hpp"

namespace tamberline::engine {

struct Grain {
    float start = 0.0f;   // samples behind the write index
    float rate = 1.0f;
    float age = 1e9f;
    float length = 1.0f;
    float pan = 0.0f;
    float amplitude = 0.0f;
};

inline constexpr std::size_t particle_grain_count = 24;

struct ParticleCloud {
    std::vector<float> ring;
    std::array<Grain, particle_grain_count> grains{};
    std::uint64_t write_index = 0;
    std::uint64_t ring_length = 0;
    float spawn_countdown = 0.0f;
    float grain_size = 0.0f;
    float density = 0.0f;
    float spread = 0.0f;
    float pitch_ratio = 1.0f;
    float mix = 0.0f;
    SettingRamp mix_glide;  // a changed mix on its way while the cloud plays
    bool on = false;
    bool started = false;   // has run; before that a new mix simply is the mix
    std::uint32_t rng_state = 0x9E3779B9u;
    float sample_rate = 44100.0f;
};

// Allocates the ring for the rate; the only allocation the cloud makes.
ParticleCloud new_particle_cloud(const ParticleSettings& settings, float sample_rate);

// Takes new settings; ring, grains, countdown and random state carry on. A new mix while the
// cloud stays on glides there; switching it on or off is immediate.
void apply_particle_settings(ParticleCloud& cloud, const ParticleSettings& settings);

// Runs the cloud over one block of the layer's signal, in place.
void process_particles(ParticleCloud& cloud, std::span<float> left, std::span<float> right);

}  // namespace tamberline::engine
