#pragma once
// How a number sent to a flat name becomes the stored value: clamped to a range or a lower
// bound, kept as sent, read as a switch, or made a whole number.
#include <cstdint>
#include <expected>
#include <limits>
#include <string>

namespace tamberline::params {

enum class Settling : std::uint8_t {
    clamp,             // into lo … hi (either may be infinite)
    on_off,            // 1 above 0.5, else 0
    magnitude,         // the value without its sign, at most hi
    degree_of_octave,  // the nearest whole number, brought into 0 … 11 by multiples of 12
};

enum class Whole : std::uint8_t { no, nearest, toward_zero };

struct ValueRule {
    Settling settling = Settling::clamp;
    float lo = -std::numeric_limits<float>::infinity();
    float hi = std::numeric_limits<float>::infinity();
    Whole whole = Whole::no;
};

constexpr ValueRule range(float lo, float hi) { return {Settling::clamp, lo, hi, Whole::no}; }
constexpr ValueRule at_least(float lo) { return {.settling = Settling::clamp, .lo = lo}; }
constexpr ValueRule unclamped() { return {}; }
constexpr ValueRule on_off() { return {.settling = Settling::on_off}; }
// The bounds are whole numbers, so clamping before or after rounding gives the same result.
constexpr ValueRule nearest_whole(float lo, float hi) { return {Settling::clamp, lo, hi, Whole::nearest}; }
constexpr ValueRule whole_toward_zero(float lo, float hi) { return {Settling::clamp, lo, hi, Whole::toward_zero}; }
constexpr ValueRule magnitude_at_most(float hi) { return {.settling = Settling::magnitude, .hi = hi}; }
constexpr ValueRule degree_of_octave() { return {.settling = Settling::degree_of_octave}; }

// The value to store, or a refusal: NaN, and any value that would be stored as an infinity (a
// saved patch writes it as null, which no reader takes back), are refused. Infinities that a
// bound clamps are taken like any large number.
std::expected<float, std::string> settle(const ValueRule& rule, float value);

}  // namespace tamberline::params
