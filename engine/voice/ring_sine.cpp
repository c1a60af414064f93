/*
 * Computes ring modulation factors for a run of frames in chunks. Each chunk first steps the phase
 * frame by frame, since every phase depends on the one before, then reads the sines together and
 * blends them with the depth. The phase belongs to the caller and is left ready for the next run.
 */
#include "engine/voice/ring_sine.hpp"

#include <algorithm>
#include <array>

#include "engine/tables/table_sample.hpp"
#include "engine/tables/wave_lanes.hpp"
#include "engine/voice/voice_oscillators.hpp"

namespace tamberline::engine {

namespace {

// sine_lookup of each phase: in vector lanes where every phase is a fraction in 0..1 (where the
// lanes' read is the table's), else one by one, as sine_lookup holds the others to its ends.
void sines_at(std::span<const float> phases, std::span<float> sines) {
    bool fractions = true;
    // A NaN phase fails both comparisons and so also takes the one-by-one path.
    for (const float p : phases) fractions = fractions && p >= 0.0f && p < 1.0f;
    if (!fractions) {
        for (std::size_t i = 0; i < phases.size(); ++i) sines[i] = sine_lookup(phases[i]);
        return;
    }
    wave_lane_reads(wave_lane_read(nullptr, 0.0f, basic_wave_sine, 0, nullptr), phases, sines);
}

}  // namespace

void ring_factors(float& phase, float step, float ring, std::span<float> factors) {
    std::array<float, oscillator_chunk_frames> phases;
    std::array<float, oscillator_chunk_frames> sines;
    for (std::size_t from = 0; from < factors.size(); from += phases.size()) {
        const std::size_t n = std::min(phases.size(), factors.size() - from);
        for (std::size_t i = 0; i < n; ++i) {
            phases[i] = phase;
            phase += step;
            // One subtraction is enough while the step stays below 1: phase 0.9 with step 0.25
            // wraps to 0.15.
            if (phase >= 1.0f) phase -= 1.0f;
        }
        sines_at(std::span<const float>(phases.data(), n), std::span<float>(sines.data(), n));
        // Depth 0 gives 1 and depth 1 the bare sine; a sine of −1 at depth 0.5 gives 0. The terms
        // stay in ring_factor's order, as regrouping could round differently.
        for (std::size_t i = 0; i < n; ++i) factors[from + i] = sines[i] * ring + 1.0f - ring;
    }
}

void moving_ring_factors(float& phase, std::span<const float> steps, std::span<const float> rings,
                         std::span<float> factors) {
    std::array<float, oscillator_chunk_frames> phases;
    std::array<float, oscillator_chunk_frames> sines;
    std::array<std::size_t, oscillator_chunk_frames> rung;  // the frames that ring, in order
    const std::size_t frames = std::min({steps.size(), rings.size(), factors.size()});
    for (std::size_t from = 0; from < frames; from += phases.size()) {
        const std::size_t to = std::min(frames, from + phases.size());
        std::size_t count = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (!(rings[i] > ring_threshold)) continue;
            phases[count] = phase;
            // Depths 0.5, 0 and 0.8 pack two phases with rung = {0, 2}, so sines[1] later goes to
            // factors[2] and factors[1] is not written.
            rung[count++] = i;
            phase += steps[i];
            if (phase >= 1.0f) phase -= 1.0f;
        }
        sines_at(std::span<const float>(phases.data(), count), std::span<float>(sines.data(), count));
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t i = rung[j];
            factors[i] = sines[j] * rings[i] + 1.0f - rings[i];
        }
    }
}

}  // namespace tamberline::engine
