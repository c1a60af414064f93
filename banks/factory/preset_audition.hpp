#pragma once
// Hearing an authored preset outside the application: its parameters and an engine
// configuration with the wavetables it names loaded from the process's catalog.
#include <optional>
#include <string_view>

#include "banks/factory/preset_spec.hpp"
#include "engine/core/config.hpp"
#include "params/synth_params.hpp"

namespace tamberline::banks {

struct PresetSound {
    params::SynthParams params;
    engine::EngineConfig config;
};

// Loads the tables the parameters name (a table that fails to load stays silent) and builds
// the configuration at `sample_rate`. The caller applies `params.finalGain` to the engine.
PresetSound preset_sound(const PresetSettings& settings, float sample_rate);

// The finished authored preset of that exact name, or nothing.
std::optional<PresetSpec> find_authored_preset(std::string_view name);

}  // namespace tamberline::banks
