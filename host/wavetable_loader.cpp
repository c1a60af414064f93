/*
 * Generates or reads the single-cycle frames behind a catalog entry and turns them into a set of
 * band-limited levels. An index is resolved to raw frames, each frame is analysed into sine and
 * cosine amounts, and those spectra are resynthesised once per level with fewer harmonics as the
 * pitch rises. Errors arise only in the first stage and are passed on unchanged. Nothing is cached
 * here, so each load repeats the whole work.
 */
#include "host/wavetable_loader.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "engine/tables/inverse_fft.hpp"
#include "host/classic_wavetable.hpp"
#include "host/factory_wavetable.hpp"
#include "host/wavetable_families.hpp"
#include "host/wavetable_wav.hpp"

namespace tamberline::host {
namespace {

constexpr float REFERENCE_RATE = 44100.0f;
constexpr float HIGHEST_KEPT_FREQUENCY = 19845.0f;  // 0.45 × 44100
constexpr std::uint64_t SHORTEST_LEVEL = 16;
constexpr int LAST_LEVEL_NUMBER = 24;

// The last factory table, for a factory number past every family.
constexpr FactoryTablePosition LAST_FACTORY_TABLE{WAVETABLE_FAMILY_COUNT - 1, 14};

}  // namespace

std::expected<WavetableFrames, std::string> catalog_source_frames(const WavetableCatalog& catalog,
                                                                  std::uint64_t index) {
    const CatalogEntry* entry = catalog.entry(index);
    if (!entry) return std::unexpected("wavetable " + std::to_string(index) + " is out of range");
    switch (entry->table_kind) {
    case CatalogKind::FactoryTable: {
        const auto position = locate_factory_table(entry->factory_table.value_or(0)).value_or(LAST_FACTORY_TABLE);
        return generate_factory_table(position.family, static_cast<std::uint8_t>(position.table));
    }
    case CatalogKind::ClassicFamily:
        return generate_classic_table(entry->classic_table.value_or(0));
    // The file case leaves the switch, so the path check and the read below it serve this kind
    // alone.
    case CatalogKind::WavFile:
        break;
    }
    if (!entry->path) return std::unexpected(std::string("folder entry has no path"));
    return read_wavetable_wav(*entry->path);
}

// std::clamp needs its lower bound not above its upper one, so transform_size must be at least 16.
std::vector<engine::MipLevel> build_wavetable_levels(const std::vector<FrameSpectrum>& spectra,
                                                     std::size_t transform_size) {
    std::vector<engine::MipLevel> levels;
    const std::uint64_t most_harmonics = transform_size / 2;
    for (int i = 0; i <= LAST_LEVEL_NUMBER; ++i) {
        const float top = 20.0f * std::exp2(static_cast<float>(i + 1));
        // Stops above 22050 Hz: level 9 tops out at 20480 Hz and is kept, level 10 would reach
        // 40960 Hz.
        if (i > 0 && top > REFERENCE_RATE / 2.0f) break;
        // Level 0 (top 40 Hz) keeps floor(19845 / 40) = 496 harmonics. At level 9 the quotient is
        // 0, and the clamp still leaves the fundamental.
        const auto harmonics = std::clamp<std::uint64_t>(
            static_cast<std::uint64_t>(std::floor(HIGHEST_KEPT_FREQUENCY / top)), 1, most_harmonics);
        // Four samples or more per cycle of the highest harmonic, as a power of two: 496 harmonics
        // give 2048 samples, 248 give 1024, and 1 gives the minimum of 16.
        const std::uint64_t length =
            std::clamp<std::uint64_t>(std::bit_ceil(4 * harmonics), SHORTEST_LEVEL, transform_size);
        engine::MipLevel level;
        level.harmonics = harmonics;
        level.table_length = length;
        level.top_ratio = top / REFERENCE_RATE;
        level.samples.reserve(length * spectra.size());
        // Frames lie end to end, so frame f of a level starts at f * table_length.
        for (const auto& spectrum : spectra) {
            const auto period = engine::inverse_fft(spectrum.sines, spectrum.cosines, harmonics, length);
            level.samples.insert(level.samples.end(), period.begin(), period.end());
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

engine::LoadedWavetable band_limit_frames(const WavetableFrames& frames) {
    const std::size_t transform_size = std::bit_ceil(std::max<std::size_t>(WAVETABLE_FRAME_SIZE, 8));
    FrameAnalyzer analyzer(transform_size);
    std::vector<FrameSpectrum> spectra;
    spectra.reserve(frames.frame_count);
    for (std::uint64_t f = 0; f < frames.frame_count; ++f) {
        spectra.push_back(analyzer.analyze(
            std::span(frames.samples).subspan(f * WAVETABLE_FRAME_SIZE, WAVETABLE_FRAME_SIZE)));
    }
    engine::LoadedWavetable table;
    table.levels = build_wavetable_levels(spectra, transform_size);
    table.frame_count = frames.frame_count;
    return table;
}

std::expected<engine::LoadedWavetable, std::string> load_catalog_wavetable(
    const WavetableCatalog& catalog, std::uint64_t index) {
    auto frames = catalog_source_frames(catalog, index);
    if (!frames) return std::unexpected(std::move(frames.error()));
    return band_limit_frames(*frames);
}

}  // namespace tamberline::host
