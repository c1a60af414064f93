#pragma once
// One voice played from a configuration without a layer, for the voice tests.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/retired_tables.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/core/tests/config_fixture.hpp"
#include "engine/voice/voice.hpp"
#include "engine/voice/voice_render.hpp"

namespace tamberline::engine::testing {

struct VoiceRig {
    EngineConfig config;
    SharedBasicWaveTables tables;
    RetiredTables retired{64};
    std::unique_ptr<Voice> voice;  // large: kept off the stack
    std::vector<float> left;
    std::vector<float> right;

    explicit VoiceRig(EngineConfig c = init_patch_config())
        : config(std::move(c)), tables(basic_tables_for_rate(config.sample_rate)),
          voice(std::make_unique<Voice>(config.sample_rate)) {}

    float rate() const { return config.sample_rate; }

    Voice& start(std::uint8_t note = 69, float velocity = 1.0f, std::optional<float> last_pitch = std::nullopt) {
        reset_seed_counters_for_testing();
        build_voice(*voice, config, tables, note, velocity, 0, last_pitch, 0.0f, retired);
        return *voice;
    }

    // Renders n frames into fresh buffers, in blocks of `block` frames.
    void render(std::size_t n, std::size_t block = 256) {
        left.assign(n, 0.0f);
        right.assign(n, 0.0f);
        for (std::size_t at = 0; at < n; at += block) {
            const std::size_t len = std::min(block, n - at);
            render_voice(*voice, std::span<float>(left).subspan(at, len), std::span<float>(right).subspan(at, len),
                         config.master_level);
        }
    }

    // The left channel from frame `from` on.
    std::vector<float> tail(std::size_t from) const { return {left.begin() + static_cast<std::ptrdiff_t>(from), left.end()}; }
};

// Largest |x| of each window of `window` frames.
inline std::vector<float> window_peaks(const std::vector<float>& x, std::size_t window) {
    std::vector<float> peaks;
    for (std::size_t at = 0; at + window <= x.size(); at += window) {
        float p = 0.0f;
        for (std::size_t i = at; i < at + window; ++i) p = std::max(p, std::fabs(x[i]));
        peaks.push_back(p);
    }
    return peaks;
}

}  // namespace tamberline::engine::testing
