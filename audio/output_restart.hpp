#pragma once
// Replaces the live output with a new one on a named device or the system default: the new
// output starts while the old one still plays, and only then takes its place.
#include <expected>
#include <optional>
#include <string>

#include "audio/open_output.hpp"
#include "audio/sound_links.hpp"
#include "engine/tables/loaded_wavetable.hpp"
#include "params/synth_params.hpp"

namespace tamberline::audio {

// What a new output plays: `params` built at the device's rate over `wavetables`.
OutputSound sound_for_output(params::SynthParams params, engine::WavetableMap wavetables);

// Fails with the poisoned-lock message or start_audio's text, and then nothing has changed (the
// old output keeps playing). On success the rate, the engine link, the live output and the
// remembered device are the new output's, and the old output has stopped. Serialised with the
// sound push: no configuration built for the old rate reaches the new engine.
std::expected<void, std::string> restart_audio(const SoundLinks& links, std::optional<std::string> device);

}  // namespace tamberline::audio
