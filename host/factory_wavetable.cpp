/*
 * Computes the built-in wavetables from formulas instead of stored samples. generate_factory_table
 * finds the family's algorithm, turns the table number and the frame number into two morph values
 * from 0 to 1, and has compute_frame run the formula on one frame at a time before normalising it.
 * Frames start as zeros, which the formulas that add into the frame depend on; the others
 * overwrite it. The same family and table number give the same samples on each run.
 */
#include "host/factory_wavetable.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <span>

#include "host/cycle_synthesis.hpp"

namespace tamberline::host {

// Indexed by family in the same order as WAVETABLE_FAMILIES. An entry is a case number of
// compute_frame, so changing one reshapes the whole family.
const std::array<std::uint8_t, WAVETABLE_FAMILY_COUNT> FACTORY_FAMILY_ALGORITHMS = {
    0, 1, 2, 3,  4,  4,  5,  1,  1,  1,  2,  3,  4,  4,  13, 4,  6,  6,  7,  15, 8,  15, 15, 10, 10,
    10, 10, 15, 15, 15, 15, 10, 9, 15, 12, 9, 15, 15, 15, 14, 15, 15, 11, 15, 15, 15, 15, 8, 15, 15};

namespace {

constexpr std::size_t SAMPLES = WAVETABLE_FRAME_SIZE;
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

// Shape and morph of one frame: r from the table's place in its family, t from the frame's.
struct Morph {
    // 0 for the first table of a family and 1 for the last; a family with a single table uses 0.
    float r = 0.0f;
    // 0 at the first frame and 1 at the last.
    float t = 0.0f;
};

using Frame = std::span<float>;

// Starts at its peak: 1 at x = 0, -1 at 0.5 and back to 1 at the end.
float triangle_at(float x) { return 2.0f * std::fabs(2.0f * x - 1.0f) - 1.0f; }
float saw_at(float x) { return 2.0f * x - 1.0f; }

// Σ over odd k from 1 to 63 of sin2π(k·x)/k: the 32-harmonic square.
void add_square(Frame frame) { add_harmonics(frame, power_law_amplitudes(1.0f, 63, 2)); }

// Basic shape 0..4 (sine, triangle, tri-saw, saw, square) added to `frame`.
void add_basic_shape(Frame frame, int shape) {
    // The shapes are added to what the frame holds, so the caller must pass zeros to get the plain
    // shape.
    switch (shape) {
    case 0:
        for (std::size_t n = 0; n < SAMPLES; ++n) frame[n] += cycle_sine(1, n);
        return;
    case 1:
        for (std::size_t n = 0; n < SAMPLES; ++n) frame[n] += triangle_at(cycle_phase(n));
        return;
    case 2:
        for (std::size_t n = 0; n < SAMPLES; ++n) {
            const float x = cycle_phase(n);
            // The average starts at 0, falls to -0.5 in the middle of the cycle and then climbs to
            // 1.
            frame[n] += (saw_at(x) + triangle_at(x)) / 2.0f;
        }
        return;
    case 3:
        for (std::size_t n = 0; n < SAMPLES; ++n) frame[n] += saw_at(cycle_phase(n));
        return;
    default:
        // The square is a sum of harmonics, unlike the triangle and saw, which are drawn directly
        // from the phase.
        add_square(frame);
        return;
    }
}

// r picks one of four pairs of basic shapes and t fades from the first shape to the second.
void shape_blend(Frame frame, Morph m) {
    static constexpr std::array<std::array<int, 2>, 4> PAIRS = {{{1, 3}, {3, 4}, {0, 3}, {1, 4}}};
    // The factor just below 4 keeps r = 1 in zone 3. r = 0.5 gives 1.9995, so zone 1, which fades
    // from saw to square.
    const auto zone = static_cast<std::size_t>(std::trunc(m.r * 3.999f));
    const auto pair = PAIRS[std::min<std::size_t>(zone, 3)];
    // Zeroed scratch frames, needed because add_basic_shape adds.
    std::array<float, SAMPLES> a{};
    std::array<float, SAMPLES> b{};
    add_basic_shape(a, pair[0]);
    add_basic_shape(b, pair[1]);
    for (std::size_t n = 0; n < SAMPLES; ++n) frame[n] = (1.0f - m.t) * a[n] + m.t * b[n];
}

void bent_sine(Frame frame, Morph m) {
    // Drive runs from 0.5 to 7.5. A higher drive flattens the peaks, and tanh holds the result
    // within -1 to 1.
    const float drive = 4.0f * m.r + 0.5f + 3.0f * m.t;
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        frame[n] = std::tanh(drive * (cycle_sine(1, n) + 0.15f * cycle_sine(2, n)));
    }
}

void split_ramp(Frame frame, Morph m) {
    // The sum runs from 0.1 to 1.0, and the clamp stops it at 0.95, so neither ramp has zero
    // length and neither division below can fail.
    const float split = std::clamp(0.5f * m.t + 0.4f * m.r + 0.1f, 0.05f, 0.95f);
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        const float x = cycle_phase(n);
        const float u = x < split ? x / split : (x - split) / (1.0f - split);
        frame[n] = 2.0f * u - 1.0f;
    }
}

void width_triangle(Frame frame, Morph m) {
    const float peak_at = std::clamp(0.4f * m.t + 0.4f * m.r + 0.1f, 0.05f, 0.95f);
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        const float x = cycle_phase(n);
        // u rises from 0 to 1 at the peak and falls back to 0 at the end of the cycle, so the ends
        // of the triangle meet.
        const float u = x < peak_at ? x / peak_at : 1.0f - (x - peak_at) / (1.0f - peak_at);
        frame[n] = 2.0f * u - 1.0f;
    }
}

void sync_saw(Frame frame, Morph m) {
    // The ramp runs 1.5 to 7.5 times per cycle. At 1.5 it restarts after two thirds and is cut off
    // halfway through its second run. t has no part in it, so the frames are equal.
    const float ratio = 1.5f + 6.0f * m.r;
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        const float y = ratio * cycle_phase(n);
        frame[n] = 2.0f * (y - std::trunc(y)) - 1.0f;
    }
}

// A bell curve over harmonic numbers: 1 at the centre and about 0.37 one width away. width must
// not be 0.
float gaussian(float k, float centre, float width) {
    const float d = (k - centre) / width;
    return std::exp(-(d * d));
}

void formant(Frame frame, Morph m) {
    // Three peaks glide as t goes from 0 to 1. With r = 0 they move from harmonics 1.8, 4.5 and 10
    // to 2.2, 7 and 13. Centres between whole harmonics are fine because the curve is sampled at
    // whole k.
    const float u = 1.0f - m.t;
    const float f1 = u * (1.8f + m.r) + m.t * (2.2f + m.r);
    const float f2 = u * (4.5f + 0.5f * m.r) + 7.0f * m.t;
    const float f3 = 10.0f * u + m.t * (13.0f + m.r);
    HarmonicAmplitudes amplitudes{};
    for (std::size_t k = 1; k <= 48; ++k) {
        const auto kf = static_cast<float>(k);
        amplitudes[k] = gaussian(kf, f1, 0.6f) + gaussian(kf, f2, 0.6f) + gaussian(kf, f3, 0.6f);
    }
    add_harmonics(frame, amplitudes);
}

void stretched_partials(Frame frame, Morph m) {
    // At stretch 1 the partials are the whole numbers 1 to 16; at the largest value, 1.8, they go
    // 1, 2.8, 4.6 and so on. Such partials don't fit the one-cycle table, so the sine is evaluated
    // for each sample.
    const float stretch = 1.0f + 0.3f * m.r + 0.5f * m.t;
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        const float x = cycle_phase(n);
        float sum = 0.0f;
        for (int j = 0; j <= 15; ++j) {
            const float partial = 1.0f + static_cast<float>(j) * stretch;
            sum += sin_two_pi(partial * x) / static_cast<float>(j + 1);
        }
        frame[n] = sum;
    }
}

void harmonic_cluster(Frame frame, Morph m) {
    // The centre moves between harmonics 4 and 34, which leaves the group well inside the 48 that
    // are filled.
    const float centre = 4.0f + 20.0f * m.r + 10.0f * m.t;
    HarmonicAmplitudes amplitudes{};
    for (std::size_t k = 1; k <= 48; ++k) amplitudes[k] = gaussian(static_cast<float>(k), centre, 1.5f);
    add_harmonics(frame, amplitudes);
}

std::uint32_t saturating_u32(float value) {
    // The negated test sends NaN to 0 along with zero and negative values. The next limit rounds
    // to 2^32 as a float, so whatever reaches the cast fits.
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// Gives 24 partials pseudo-random strengths and phases that depend on nothing but r and t.
void random_partials(Frame frame, Morph m) {
    // r and t count in hundredths, so neighbouring frames can share a seed: frames 0 to 2 all
    // truncate to 0. The unsigned arithmetic is meant to wrap, and its constants fix the resulting
    // tables.
    const std::uint32_t seed = 606290980u - 1640531527u * saturating_u32(std::trunc(100.0f * m.r)) -
                               1028477387u * saturating_u32(std::trunc(100.0f * m.t));
    // a·sin(θ + φ) = a·cos φ·sin θ + a·sin φ·cos θ, so every partial reads the cycle table.
    std::array<float, 25> sine_weights{};
    std::array<float, 25> cosine_weights{};
    for (std::uint32_t partial = 1; partial <= 24; ++partial) {
        const std::uint32_t state = seed + (partial - 1) * 2246822507u;
        // Shifts and multiplications scatter the bits, so that the evenly spaced states of
        // neighbouring partials give unrelated values.
        std::uint32_t z = state ^ (state >> 16);
        z *= 2146121005u;
        z ^= z >> 15;
        z *= 2221713035u;
        const std::uint32_t hash = z ^ (z >> 16);
        // A draw from 0 to 0.999, weakened for higher partials by partial^0.7.
        const float amplitude = (static_cast<float>(hash % 1000) / 1000.0f) /
                                std::pow(static_cast<float>(partial), 0.7f);
        // The phase is drawn from the upper 16 bits, in steps of a thousandth of a turn.
        const float phase = TWO_PI * static_cast<float>((hash >> 16) % 1000) / 1000.0f;
        sine_weights[partial] = amplitude * std::cos(phase);
        cosine_weights[partial] = amplitude * std::sin(phase);
    }
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        float sum = 0.0f;
        for (std::size_t partial = 1; partial <= 24; ++partial) {
            sum += sine_weights[partial] * cycle_sine(partial, n) +
                   cosine_weights[partial] * cycle_cosine(partial, n);
        }
        frame[n] = sum;
    }
}

void duotone(Frame frame, Morph m) {
    // The second tone lies at 1.5 to 6.5 times the first and needn't be a whole harmonic, so it
    // can't use the cycle table.
    const float partial = 1.5f + 5.0f * m.r;
    for (std::size_t n = 0; n < SAMPLES; ++n) {
        frame[n] = cycle_sine(1, n) + 0.5f * sin_two_pi(partial * cycle_phase(n));
    }
}

void rippled_spectrum(Frame frame, Morph m) {
    const float exponent = 0.9f + 1.2f * m.r + 1.5f * m.t;
    HarmonicAmplitudes amplitudes{};
    for (std::size_t k = 1; k <= 48; ++k) {
        const auto kf = static_cast<float>(k);
        // ripple stays between 0 and 1, so the weight below lies between 0.4 and 1 and no harmonic
        // drops out. r slides the ripple along by about one full turn.
        const float ripple = 0.5f + 0.5f * std::sin(0.7f * kf + 6.28f * m.r);
        amplitudes[k] = (0.4f + 0.6f * ripple) / std::pow(kf, exponent);
    }
    add_harmonics(frame, amplitudes);
}

// Formulas that ignore the frame position give 256 equal frames.
bool same_in_every_frame(std::uint8_t algorithm) {
    // This list must agree with the formulas: an algorithm that reads t would lose its movement if
    // it were named here, as its first frame would be copied to the rest.
    return algorithm == 0 || algorithm == 7 || algorithm == 8 || algorithm == 14;
}

// frame must hold zeros on entry, because several cases add to it. Algorithm numbers without a
// case of their own use the rippled spectrum.
void compute_frame(std::uint8_t algorithm, std::uint8_t table, Morph m, Frame frame) {
    switch (algorithm) {
    // The table number picks the shape directly, and numbers above 4 give the square.
    case 0: add_basic_shape(frame, std::min<int>(table, 4)); break;
    case 1: shape_blend(frame, m); break;
    case 2: bent_sine(frame, m); break;
    case 3: split_ramp(frame, m); break;
    case 4: add_harmonics(frame, power_law_amplitudes(0.8f + m.r + 2.2f * m.t, 48)); break;
    case 5: width_triangle(frame, m); break;
    case 6: write_pulse(frame, std::clamp(0.45f * m.t + 0.05f * m.r + 0.02f, 0.02f, 0.5f)); break;
    // The width halves five times over the family, from 0.5 down to 1/64 of the cycle, which is 32
    // samples.
    case 7: write_pulse(frame, 0.5f * std::pow(2.0f, -5.0f * m.r)); break;
    case 8: sync_saw(frame, m); break;
    case 9: formant(frame, m); break;
    case 10: stretched_partials(frame, m); break;
    case 11: harmonic_cluster(frame, m); break;
    case 12: random_partials(frame, m); break;
    // Odd harmonics from 3 to 63, so the fundamental is absent.
    case 13: add_harmonics(frame, power_law_amplitudes(1.0f + 0.8f * m.t, 63, 2, 3)); break;
    case 14: duotone(frame, m); break;
    default: rippled_spectrum(frame, m); break;
    }
}

}  // namespace

WavetableFrames generate_factory_table(std::size_t family, std::uint8_t table) {
    // A bad family number is a programming error and ends the process before it can index the two
    // family tables.
    if (family >= WAVETABLE_FAMILY_COUNT) {
        std::fputs("tamberline: factory wavetable family out of range\n", stderr);
        std::abort();
    }
    const std::uint8_t algorithm = FACTORY_FAMILY_ALGORITHMS[family];
    const auto count = WAVETABLE_FAMILIES[family].table_count;
    // In a family of 5, table 2 gets 2/4 = 0.5. The test keeps a family of one from dividing by
    // zero.
    const float shape = count > 1 ? static_cast<float>(table) / static_cast<float>(count - 1) : 0.0f;

    WavetableFrames frames;
    // One block holds the frames end to end, so frame f begins at f * SAMPLES.
    frames.samples.assign(GENERATED_FRAME_COUNT * SAMPLES, 0.0f);
    frames.frame_count = GENERATED_FRAME_COUNT;
    for (std::size_t f = 0; f < GENERATED_FRAME_COUNT; ++f) {
        Frame frame(frames.samples.data() + f * SAMPLES, SAMPLES);
        // Frame 0 is already normalised at this point, so a plain copy is enough and the formula
        // runs once.
        if (f > 0 && same_in_every_frame(algorithm)) {
            std::ranges::copy(std::span(frames.samples.data(), SAMPLES), frame.begin());
            continue;
        }
        // 255 is the number of the last frame, so t ends at exactly 1.
        const Morph morph{shape, static_cast<float>(f) / 255.0f};
        compute_frame(algorithm, table, morph, frame);
        // Frames are scaled one by one, so the formulas needn't care about their own loudness.
        normalize_to_generated_peak(frame);
    }
    return frames;
}

}  // namespace tamberline::host
