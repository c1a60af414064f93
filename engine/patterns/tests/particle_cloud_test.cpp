/*
 * Checks the cloud through its public calls and by reading its state directly: the sizes derived
 * from settings, the timing of new grains, the bypass when switched off, and a full-mix run over
 * one second of sine.
 */
#include "engine/patterns/particle_cloud.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tamberline::engine {
namespace {

// The default pitch of 0.5 gives a ratio of 2^0 = 1, so grains read at the recorded speed.
ParticleSettings settings(float mix, float size, float density, float spread, float pitch = 0.5f, bool on = true) {
    return {.mix = mix, .size = size, .density = density, .spread = spread, .pitch = pitch, .on = on};
}

TEST(ParticleCloud, DerivedSizes) {
    const auto small = new_particle_cloud(settings(1, 0, 1, 0), 48000.0f);
    EXPECT_EQ(small.ring.size(), 12008u);
    // Size 0 gives 0.01 s and size 1 gives 0.2 s, so 480 and 9600 samples at 48 kHz.
    EXPECT_FLOAT_EQ(small.grain_size, 480.0f);
    const auto big = new_particle_cloud(settings(1, 1, 0, 0, 0.0f), 48000.0f);
    EXPECT_FLOAT_EQ(big.grain_size, 9600.0f);
    EXPECT_FLOAT_EQ(big.pitch_ratio, 2.0f);
    EXPECT_FLOAT_EQ(new_particle_cloud(settings(1, 1, 0, 0, 1.0f), 48000.0f).pitch_ratio, 0.5f);
}

TEST(ParticleCloud, SpawnsOnTheFirstFrameAndThenEveryInterval) {
    auto p = new_particle_cloud(settings(1, 0, 1, 0), 48000.0f);
    std::vector<float> l(61, 0.1f), r(61, 0.1f);
    process_particles(p, std::span(l).first(1), std::span(r).first(1));
    int started = 0;
    // Unused slots keep their initial age of 1e9, so any smaller age marks a grain that has been
    // started.
    for (const auto& g : p.grains) started += g.age < 1e9f;
    EXPECT_EQ(started, 1);
    EXPECT_FLOAT_EQ(p.spawn_countdown, 60.0f);  // max(8, 480 / 8)
    // The countdown of 60 runs out on the last of these 60 frames, so exactly one more grain
    // starts.
    process_particles(p, std::span(l).subspan(1, 60), std::span(r).subspan(1, 60));
    started = 0;
    for (const auto& g : p.grains) {
        if (g.age >= 1e9f) continue;
        ++started;
        EXPECT_EQ(g.pan, 0.0f);  // spread 0 centres every grain at exactly the pitch ratio
        EXPECT_EQ(g.rate, 1.0f);
    }
    EXPECT_EQ(started, 2);
}

TEST(ParticleCloud, OffLeavesTheSignalButKeepsRecording) {
    auto p = new_particle_cloud(settings(1, 0.5f, 0.5f, 0.5f, 0.5f, false), 44100.0f);
    std::vector<float> l(100, 0.25f), r(100, 0.75f);
    process_particles(p, l, r);
    for (std::size_t i = 0; i < l.size(); ++i) {
        EXPECT_EQ(l[i], 0.25f);
        EXPECT_EQ(r[i], 0.75f);
    }
    // The setting asks for full mix, but being off forces it to 0, and the ring still takes the
    // mean of 0.25 and 0.75.
    EXPECT_EQ(p.write_index, 100u);
    EXPECT_EQ(p.ring[99], 0.5f);
}

TEST(ParticleCloud, FullMixSoundsGrainsFromTheRecordedInputAndStaysFinite) {
    auto p = new_particle_cloud(settings(1, 0.2f, 1, 1), 48000.0f);
    std::vector<float> l(48000), r(48000);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = std::sin(0.03f * static_cast<float>(i));
    process_particles(p, l, r);
    double energy = 0;
    // Only the second half is measured, when the ring of 12008 samples has already been filled. At
    // full mix the output holds grains alone, so the energy cannot come from the dry sine.
    for (std::size_t i = 24000; i < l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
        energy += l[i] * l[i];
    }
    EXPECT_GT(energy, 100.0);
}

}  // namespace
}  // namespace tamberline::engine
