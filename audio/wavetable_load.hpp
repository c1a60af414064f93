#pragma once
// The load_wavetable command's work: a catalog wavetable into one oscillator of the current
// sound, heard at once.
#include <cstdint>
#include <expected>
#include <string>

#include "audio/sound_links.hpp"

namespace tamberline::audio {

// Loads catalog entry `index` unless the cache holds it, points oscillator `osc` (1..8) at it
// (a silent oscillator gets level 0.7) and pushes the sound. Answers the whole sound as JSON, or
// "oscillator {} is out of range (1..8)", the loader's message, "oscillator {} is not in this
// patch" or the poisoned-lock message; a failure changes nothing.
std::expected<std::string, std::string> load_wavetable(const SoundLinks& links, std::uint64_t osc, std::uint64_t index);

}  // namespace tamberline::audio
