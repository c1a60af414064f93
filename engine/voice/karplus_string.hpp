#pragma once
// The physical-model oscillator: a plucked or struck string (a noise burst circulating in a
// damped delay line, with a second, lossier line for the piano colour) or a struck modal body
// (five or six decaying sine partials and a short click).
//
// The delay lines are allocated once, when the string is constructed for the highest sample
// rate its voice will run at; starting a note and every sample afterwards allocate nothing.
#include <array>
#include <cstddef>
#include <cstdint>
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

struct KarplusString {
    std::vector<float> line_a;  // main delay line; capacity fixed at construction
    std::vector<float> line_b;  // second line, heard only with the piano excitation
    std::array<BodyMode, max_body_modes> modes{};
    std::size_t mode_count = 0;  // 0 for the string excitations
    std::size_t line_length = 0;  // n = floor(rate / 20) + 4, at most the lines' size
    std::size_t period = 0;       // delay length now in use
    std::size_t pos_a = 0;
    std::size_t pos_b = 0;
    std::uint64_t age = 0;        // samples since the last excitation
    float damping = 0.0f;         // loop low-pass coefficient, 0..0.9
    float lp_a = 0.0f;
    float lp_b = 0.0f;
    float dispersion = 0.0f;      // allpass coefficient, 0..0.92
    float ap_x1 = 0.0f;
    float ap_y1 = 0.0f;
    float brightness = 0.0f;      // 0..1
    float decay = 0.0f;           // 0..1
    float loop_gain = 1.0f;       // per-pass gain for a 60 dB loss in 0.05..5 s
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

// One sample in −1..1 at `frequency` Hz.
float string_sample(KarplusString& string, float frequency);

}  // namespace tamberline::engine
