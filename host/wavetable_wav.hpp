#pragma once
// User wavetables: RIFF/WAVE files of 32-bit float samples in one channel, 2048 samples a frame.
// The files are untrusted; every refusal is a message, never a crash or a hang.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "host/wavetable_frames.hpp"

namespace tamberline::host {

inline constexpr std::size_t WAVETABLE_FILE_MAX_BYTES = 64u * 1024u * 1024u;

// Reads the file at `path`; the file's sample rate is ignored.
std::expected<WavetableFrames, std::string> read_wavetable_wav(const std::filesystem::path& path);

// The same checks on the file's bytes.
std::expected<WavetableFrames, std::string> parse_wavetable_wav(std::span<const std::byte> file);

}  // namespace tamberline::host
