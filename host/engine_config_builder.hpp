#pragma once
// Turns a sound's parameters into the engine's configuration at one sample rate: every word
// resolved to a code, every number clamped to what the engine accepts. Never fails.
#include "engine/core/config.hpp"
#include "engine/tables/loaded_wavetable.hpp"
#include "params/synth_params.hpp"

namespace tamberline::host {

// Wavetable sources attach the tables `wavetables` holds (a copy of the cache's map, or empty).
// Also prepares the engine's basic wave tables for the rate, so the record can go straight to
// the audio thread.
engine::EngineConfig build_engine_config(const params::SynthParams& params, float sample_rate,
                                         const engine::WavetableMap& wavetables);

}  // namespace tamberline::host
