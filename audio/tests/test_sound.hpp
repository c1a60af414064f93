#pragma once
// The sound the output tests start with: the engine tests' init patch at the device's rate.
#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>

#include "audio/open_output.hpp"
#include "engine/core/tests/config_fixture.hpp"

namespace tamberline::audio::testing {

// One frame of one sine cycle in a single level: a real table for oscillator 2 to play.
inline engine::LoadedWavetable sine_wavetable() {
    engine::MipLevel level;
    level.table_length = 2048;
    level.harmonics = 1;
    level.top_ratio = 0.5f;
    for (std::size_t i = 0; i < level.table_length; ++i)
        level.samples.push_back(static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 2048.0)));
    engine::LoadedWavetable table;
    table.levels.push_back(std::move(level));
    table.frame_count = 1;
    return table;
}

// The init patch with oscillator 2 playing `table` as well.
inline engine::EngineConfig with_table(engine::EngineConfig config, engine::SharedWavetable table) {
    engine::PatchOscillator& osc = config.oscillators[1];
    osc.on = true;
    osc.level = 0.5f;
    osc.has_table = true;
    osc.table = std::move(table);
    osc.table_position = 0.0f;
    return config;
}

inline OutputSound init_patch_sound(float final_gain = 1.0f, std::shared_ptr<std::atomic<float>> built_at = nullptr) {
    return OutputSound{[built_at](float rate) {
                           if (built_at) built_at->store(rate);
                           return engine::testing::init_patch_config(rate);
                       },
                       final_gain};
}

}  // namespace tamberline::audio::testing
