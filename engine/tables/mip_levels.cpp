/*
 * Builds a ladder of ever duller copies of one spectrum and picks the copy that suits a pitch.
 */
#include "engine/tables/mip_levels.hpp"

#include <algorithm>
#include <cmath>

#include "engine/tables/inverse_fft.hpp"
#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

namespace {
constexpr int last_level_index = 64;
}

std::vector<MipLevel> build_mip_levels(std::span<const float> sines, std::span<const float> cosines, float rate) {
    const float reference = (rate >= 8000.0f) ? rate : 8000.0f;  // NaN counts as too low
    std::vector<MipLevel> levels;
    for (int i = 0; i <= last_level_index; ++i) {
        const float b = std::exp2(static_cast<float>(i + 1) / 2.0f);
        const float f = 20.0f * b;
        // At 48,000 Hz, level 19 tops out at 20,480 Hz and is kept; level 20 would reach about
        // 28,963, above 24,000, so 20 levels result.
        if (i > 0 && 0.5f * reference < f) break;
        const float harmonics = std::floor(0.45f * reference / f);
        const std::uint64_t h = std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(harmonics), 1, mip_harmonic_count);
        MipLevel level;
        level.samples = inverse_fft(sines, cosines, h, mip_table_length);
        level.harmonics = h;
        level.table_length = mip_table_length;
        level.top_ratio = f / reference;
        levels.push_back(std::move(level));
    }
    return levels;
}

std::uint64_t select_mip_level(std::span<const MipLevel> levels, float phase_increment) {
    for (std::uint64_t i = 0; i < levels.size(); ++i) {
        // At 48,000 Hz, a 440 Hz increment of about 0.00917 picks level 8, whose top is about
        // 452.5 Hz. NaN fails every comparison and falls through.
        if (levels[i].top_ratio > phase_increment) return i;
    }
    return levels.empty() ? 0 : levels.size() - 1;
}

}  // namespace tamberline::engine
