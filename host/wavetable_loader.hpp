#pragma once
// Turns a catalog entry into a playable table: the source frames (generated or read from a user
// file) analysed into harmonics and rebuilt as ten octave-spaced band-limited levels. Heavy: run
// it on a worker thread, never on the audio thread and never under a lock.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "engine/tables/loaded_wavetable.hpp"
#include "host/frame_spectrum.hpp"
#include "host/wavetable_catalog.hpp"
#include "host/wavetable_frames.hpp"

namespace tamberline::host {

// The source frames of catalog entry `index`, before band-limiting.
std::expected<WavetableFrames, std::string> catalog_source_frames(const WavetableCatalog& catalog,
                                                                  std::uint64_t index);

// One level per octave of top fundamental from 40 Hz up to 20480 Hz, each keeping the harmonics
// that stay below 19845 Hz (0.45 of 44.1 kHz) at its top.
std::vector<engine::MipLevel> build_wavetable_levels(const std::vector<FrameSpectrum>& spectra,
                                                     std::size_t transform_size);

// Band-limits whole frames of 2048 samples; `frames` must hold at least one frame.
engine::LoadedWavetable band_limit_frames(const WavetableFrames& frames);

// The playable table of catalog entry `index`, or the message of the first failure.
std::expected<engine::LoadedWavetable, std::string> load_catalog_wavetable(
    const WavetableCatalog& catalog, std::uint64_t index);

}  // namespace tamberline::host
