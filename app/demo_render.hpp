#pragma once
// The demonstration render: a fixed figure of twelve notes played through a private offline
// engine at 44.1 kHz, stored as three seconds of 16-bit stereo PCM.
#include <expected>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_request.hpp"
#include "engine/tables/loaded_wavetable.hpp"
#include "params/synth_params.hpp"

namespace tamberline::app {

inline constexpr unsigned demo_rate = 44100;
inline constexpr std::size_t demo_slot_frames = 11025;
inline constexpr std::size_t demo_sounding_frames = 5512;
inline constexpr std::size_t demo_frames = 12 * demo_slot_frames;

// The whole WAV file of the demonstration of `params`.
std::vector<char> render_demo_wav(const params::SynthParams& params, const engine::WavetableMap& wavetables);

// Renders the current sound and writes the file to exactly `out_path` (whole, or not at all).
// Fails with "poisoned lock: another task failed inside", the system's words for a failed write,
// "the path names {a symbolic link, a named pipe, a socket, a device}, not a regular file" for
// something other than a regular file or a folder at the path, or "a path cannot hold a NUL byte".
std::expected<void, std::string> render_demo(AppState& state, const std::string& out_path);

// The command: `outPath` text.
void render(AppState& state, CommandRequest& request);

}  // namespace tamberline::app
