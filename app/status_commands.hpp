#pragma once
// The commands the page polls: the audio status, the meters, and the oscilloscope window.
// None answers an error of its own: without an output they answer empty values.
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_request.hpp"
#include "audio/audio_status.hpp"

namespace tamberline::app {

struct MeterSnapshot {
    std::vector<float> osc;
    std::vector<float> voices;
    std::vector<float> vu{0.0f, 0.0f};
    std::uint64_t seq = audio::no_sequencer_steps;  // one byte per track, track 1 lowest
};

struct ScopeSnapshot {
    std::vector<float> samples;  // interleaved stereo, oldest first
    std::uint64_t frames = 0;
    std::uint32_t sampleRate = 0;
};

MeterSnapshot read_meters(AppState& state);
// `frames`: how many newest frames to keep; `since`: the counter of an answer already held.
ScopeSnapshot read_scope(AppState& state, std::optional<std::uint64_t> frames, std::optional<std::uint64_t> since);

std::string write_audio_status_json(const audio::AudioStatus& status);
std::string write_meter_snapshot_json(const MeterSnapshot& meters);
std::string write_scope_snapshot_json(const ScopeSnapshot& scope);

void audio_status(AppState& state, CommandRequest& request);
void meters(AppState& state, CommandRequest& request);
void osc_levels(AppState& state, CommandRequest& request);
void voice_levels(AppState& state, CommandRequest& request);
void master_vu(AppState& state, CommandRequest& request);
void audio_scope(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
