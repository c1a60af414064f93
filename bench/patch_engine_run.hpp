#pragma once
// A patch's engine with a held chord down, built from the patch's parameter text with the
// wavetables it names loaded from the catalog. The engine before the render speed-up
// (bench/speed_before/) builds the same text with the same code, so both play the same sound.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "engine/core/engine.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/tables/loaded_wavetable.hpp"
#include "host/engine_config_builder.hpp"
#include "host/wavetable_catalog.hpp"
#include "host/wavetable_loader.hpp"
#include "host/wavetable_source.hpp"
#include "params/synth_params.hpp"

namespace tamberline::engine::bench {

inline constexpr int patch_chord_notes = 16;

class PatchRun {
public:
    // Nothing sounds when the text does not read as parameters.
    PatchRun(std::string_view params_json, const std::filesystem::path& data_folder, float rate)
        : engine_(build(params_json, data_folder, rate)) {
        for (int i = 0; i < patch_chord_notes; ++i) note_on(engine_, static_cast<std::uint8_t>(36 + 3 * i), 0.8f);
    }
    void render(std::span<float> left, std::span<float> right) { render_block(engine_, left, right); }

private:
    static Engine build(std::string_view params_json, const std::filesystem::path& data_folder, float rate) {
        prepare_basic_tables(rate);
        reset_seed_counters_for_testing();
        auto params = params::params_from_json_text(params_json);
        if (!params) params = params::default_synth_params();
        const host::WavetableCatalog& catalog = host::wavetable_catalog(data_folder);
        WavetableMap tables;
        for (const std::uint64_t index : host::collect_wavetable_ids(params->oscs)) {
            if (tables.contains(index)) continue;
            if (auto table = host::load_catalog_wavetable(catalog, index))
                tables.emplace(index, std::make_shared<const LoadedWavetable>(std::move(*table)));
        }
        EngineConfig config = host::build_engine_config(*params, rate, tables);
        config.polyphony = patch_chord_notes;
        config.seed_from_clock = false;
        return new_engine(std::move(config));
    }

    Engine engine_;
};

}  // namespace tamberline::engine::bench
