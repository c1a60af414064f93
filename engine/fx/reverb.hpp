#pragma once
// Algorithmic reverb with five room types: an eight-line feedback delay network behind
// pre-delay, early reflections and four all-pass diffusers ("room", "hall", "chamber"), a
// plate of eight damped comb lines ("plate"), and the network with two pitch shifters fed back
// into it ("shimmer").
//
// Every line is given room for the longest length any room type uses when the tank is built,
// so a change of room type only re-lengths and silences lines: it never allocates.
#include <array>
#include <cstdint>
#include <span>

#include "engine/fx/effect_settings.hpp"
#include "engine/fx/delay_line.hpp"
#include "engine/fx/one_pole.hpp"
#include "engine/fx/pitch_shifter.hpp"

namespace tamberline::engine {

inline constexpr std::uint8_t reverb_room = 0;
inline constexpr std::uint8_t reverb_hall = 1;
inline constexpr std::uint8_t reverb_plate = 2;
inline constexpr std::uint8_t reverb_chamber = 3;
inline constexpr std::uint8_t reverb_shimmer = 4;

inline constexpr std::size_t reverb_tank_lines = 8;
inline constexpr std::size_t reverb_diffusers = 4;

struct PlateLine {
    DelayLine line;
    OnePole damping;
};

struct TankLineFilters {
    OnePole damping;  // high-frequency loss
    OnePole low_cut;  // tracks the lows that are taken out
};

struct ReverbTank {
    DelayLine predelay;
    DelayLine early;
    std::array<DelayLine, reverb_diffusers> diffusers;
    std::array<DelayLine, reverb_tank_lines> tank;
    std::array<PlateLine, reverb_tank_lines> plate;
    std::array<TankLineFilters, reverb_tank_lines> tank_filters;
    PitchShifter octave;  // 70 ms grains, ratio 2
    PitchShifter fifth;   // 60 ms grains, ratio 1.4983071
    OnePole shimmer_high_pass;
    OnePole shimmer_low_pass;
    float shimmer_high_pass_c = 1.0f;
    float shimmer_low_pass_c = 1.0f;
    std::array<OnePole, 2> tone;  // left, right
    float phase = 0.0f;
    float sample_rate = 44100.0f;
    float floor_factor = 0.0f;
    float shimmer_feedback = 0.0f;
    std::uint8_t room_type = reverb_hall;
};

// Builds every line at its largest size and sets the tank up for `room_type`.
ReverbTank new_reverb_tank(float sample_rate, std::uint8_t room_type);

// Re-lengths and silences the tank, plate and diffuser lines for the room type and restarts the
// shifters; the pre-delay and early-reflection lines keep playing. Allocates nothing.
// An unknown code is taken as "hall".
void reconfigure_reverb(ReverbTank& tank, std::uint8_t room_type) noexcept;

// A block in place: x += 1.6 × reverb × m with m from `reverbMix`; first rebuilds the tank when
// `reverb_type` differs from the room it was built for.
void reverb_block(ReverbTank& tank, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept;

}  // namespace tamberline::engine
