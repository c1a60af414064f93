#pragma once
// The engine's words for its enumerations and the codes they give. Pure functions of the text:
// no locale, no state. A word a parser does not know gives unknown_code (parse_wah_mode gives
// unknown_wah_mode, parse_tuning gives nothing); each caller decides what an unknown word means.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamberline::engine {

inline constexpr std::uint8_t unknown_code = 255;
inline constexpr std::uint8_t unknown_wah_mode = 2;

using TuningTable = std::array<float, 12>;  // cents from equal temperament per degree from the root

// Exact length, ASCII letters compared without case, nothing trimmed.
std::uint8_t parse_arp_octave_mode(std::string_view text);  // up dn updn alt alt2 random
std::uint8_t parse_noise_kind(std::string_view text);       // white pink brown grey blue violet velvet crackle
std::uint8_t parse_stage_loop(std::string_view text);       // delayAttack delayHold delayDecay
std::uint8_t parse_reverb_type(std::string_view text);      // room hall plate chamber shimmer
std::uint8_t parse_delay_pan(std::string_view text);        // off bounce pan
std::uint8_t parse_wah_mode(std::string_view text);         // auto manual; unknown gives 2
std::uint8_t parse_pitch_mode(std::string_view text);       // semitone ratio frequency
std::uint8_t parse_env_source(std::string_view text);       // self env1 env2 env3
std::uint8_t parse_arp_mode(std::string_view text);         // up down updn upanddn order randonce random chord phrase

// The whole text lower-cased (ASCII), not trimmed: poly 0, single 1, off 2.
std::uint8_t parse_trig_sync(std::string_view text);

// White space removed everywhere, then lower-cased: off 0 (and the empty text), pitch 1,
// cutoff 2, reso/resonance 3, level/vca/gain 4, pan 5, wave/scan/wavescan 6.
std::uint8_t parse_mod_dest(std::string_view text);

// Trimmed of white space at both ends, then lower-cased.
std::uint8_t parse_filter_model(std::string_view text);   // mini moog minimoog 0, sem oberheim 1, 303 tb303 acid 2, arp arp2600 3
std::uint8_t parse_seq_direction(std::string_view text);  // fwd forward 0, back backward reverse 1, pingpong ping-pong pendulum 2, random 3
// equal (also the empty text), just, pythagorean, meantone, werckmeister, rast; nothing otherwise.
std::optional<TuningTable> parse_tuning(std::string_view text);

// The text without Unicode white space at its ends (the set the parsers treat as blanks).
std::string_view trim_white_space(std::string_view text);

// The built-in tuning tables.
const TuningTable& just_tuning();
const TuningTable& pythagorean_tuning();
const TuningTable& werckmeister_tuning();
const TuningTable& rast_tuning();
TuningTable meantone_tuning();  // quarter-comma fifths of 696.578… cents, computed in double

}  // namespace tamberline::engine
