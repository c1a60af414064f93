#pragma once
// The physical-model oscillator: a plucked or struck string (a noise burst circulating in a
// damped delay line, with a second, lossier line for the piano colour) or a struck modal body
// (five or six decaying sine partials and a short click).
//
// The delay lines are allocated once, when the string is constructed for the highest sample
// rate its voice will run at; starting a note and every sample afterwards allocate nothing.
//
// The string sounds the same at every rate: its settings describe the loop as it runs at
// 44,100 Hz (the loop low-pass and allpass coefficients, the loss per pass, the burst), and each
// rate takes the coefficients and the burst that give that loop's response in Hz and seconds.
// The loop is tuned exactly: whole samples of line, then a first-order allpass for the fraction
// that is left once the average, the allpass and the low-pass have taken their phase delay at
// the note's frequency.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamberline::engine {

// Excitation codes of the string slot's setting.
inline constexpr std::uint8_t excite_guitar = 0;
inline constexpr std::uint8_t excite_piano = 1;
inline constexpr std::uint8_t excite_metal = 2;
inline constexpr std::uint8_t excite_glass = 3;

// The four shaping numbers of the string slot, as the configuration carries them (unclamped).
struct StringSettings {
    float damping = 0.3f;
    float brightness = 0.5f;
    float dispersion = 0.3f;
    float decay = 0.5f;
    std::uint8_t excite_code = excite_guitar;
};

// One partial of a modal body.
struct BodyMode {
    float ratio = 0.0f;  // partial frequency / played frequency
    float coef = 0.0f;   // per-sample amplitude factor
    float amp = 0.0f;    // current amplitude
    float inc = 0.0f;    // cycles per sample; 0 = not yet computed
    float phase = 0.0f;  // cycles
};

inline constexpr std::size_t max_body_modes = 6;

// The rate the string's settings describe its loop at.
inline constexpr float string_reference_rate = 44100.0f;

// A first-order allpass (c + z⁻¹) / (1 + c z⁻¹) with its memories.
struct LoopAllpass {
    float coef = 0.0f;
    float x1 = 0.0f;  // previous input
    float y1 = 0.0f;  // previous output
};

struct KarplusString {
    std::vector<float> line_a;  // main delay line, a ring; capacity fixed at construction
    std::vector<float> line_b;  // second line, heard only with the piano excitation
    std::array<BodyMode, max_body_modes> modes{};
    std::size_t mode_count = 0;  // 0 for the string excitations
    std::size_t line_length = 0;  // n = floor(rate / 20) + 4, at most the lines' size
    std::size_t period = 0;       // whole samples of line in the loop now
    std::size_t pos_a = 0;        // where both lines are written next
    std::uint64_t age = 0;        // samples since the last excitation
    float damping = 0.0f;         // loop low-pass coefficient at the reference rate, 0..0.9
    float loop_pole = 0.0f;       // the low-pass coefficient at this rate
    float lp_a = 0.0f;
    float lp_b = 0.0f;
    float dispersion = 0.0f;      // allpass coefficient at the reference rate, 0..0.92
    float ap_coef = 0.0f;         // the allpass coefficient at this rate
    float ap_x1 = 0.0f;
    float ap_y1 = 0.0f;
    LoopAllpass tune_a;           // the fraction of a sample each loop still needs
    LoopAllpass tune_b;
    float tuned_for = 0.0f;       // the frequency the loop is tuned to; NaN = not yet
    double tuned_loop = 0.0;      // the loop's length in samples there; 0 = not tuned yet
    float brightness = 0.0f;      // 0..1
    float decay = 0.0f;           // 0..1
    float loop_gain = 1.0f;       // gain per pass through the loop, the same at every rate
    std::uint64_t boost_samples = 200;  // samples of the attack's boost, 200 at the reference rate
    float sample_rate = 44100.0f;
    float strike_level = 0.0f;    // click of a modal body
    float strike_coef = 0.0f;
    float strike_phase = 0.0f;
    std::uint8_t excite_code = excite_guitar;

    KarplusString() = default;
    // Room for the longest loop (20 Hz) at `max_sample_rate`.
    explicit KarplusString(float max_sample_rate);
};

// floor(rate / 20) + 4: the line length a string needs at this rate.
std::size_t string_line_length(float sample_rate);

// A new note: zeroes the lines, applies the presets for `frequency` (Hz) and excites. Uses the
// storage built at construction; a rate above the one it was built for loses its lowest notes.
void start_karplus_string(KarplusString& string, const StringSettings& settings, float frequency, float sample_rate);

// Applies the presets; unless the excitation code is unchanged and a body exists, rebuilds the
// body and excites when a period is set.
void configure_string(KarplusString& string, const StringSettings& settings);

// Refills the lines (string) or restarts the partials and the click (body). Deterministic.
void excite(KarplusString& string);

// One sample in −1..1 at `frequency` Hz; the loop retunes when the frequency moves.
float string_sample(KarplusString& string, float frequency);

// out.size() successive samples, sample i at frequencies[i]: out[i] is the i-th string_sample
// call's result, bit for bit. The frames' retunings are worked out side by side in vector lanes,
// and a body's partials step side by side in them.
void string_samples(KarplusString& string, std::span<const float> frequencies, std::span<float> out);

// The same frames in the baseline (SSE2) lanes whatever the processor has (for tests).
void string_samples_baseline(KarplusString& string, std::span<const float> frequencies, std::span<float> out);

}  // namespace tamberline::engine
