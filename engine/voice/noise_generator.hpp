#pragma once
// The voice's noise sources: a 32-bit xorshift white generator and seven colours made from it.
// Seeded from the note alone, so the same note always plays the same noise.
#include <array>
#include <cstdint>
#include <span>

namespace tamberline::engine {

enum NoiseKind : std::uint8_t {
    noise_white = 0,
    noise_pink = 1,
    noise_brown = 2,
    noise_grey = 3,
    noise_blue = 4,
    noise_violet = 5,
    noise_velvet = 6,
    noise_crackle = 7,
};

struct NoiseGenerator {
    std::uint32_t state = 1;           // xorshift state
    std::array<float, 7> memory{};     // colour filter memories
    std::uint32_t second_state = 0x2468ACE0u;
};

// The generator of noise source `source` (0 or 1) for a new note.
NoiseGenerator noise_generator_for_note(std::uint8_t note, unsigned source);

// One white value in [−1, 1); advances the state.
float white_noise(NoiseGenerator& gen);

// One sample of the colour `kind` (unknown kinds play white), before its gain.
float noise_sample(NoiseGenerator& gen, std::uint8_t kind);

// out.size() successive samples of the colour `kind`, each as noise_sample gives it.
void noise_samples(NoiseGenerator& gen, std::uint8_t kind, std::span<float> out);

// The gain that brings each colour to a similar loudness.
float noise_gain(std::uint8_t kind);

}  // namespace tamberline::engine
