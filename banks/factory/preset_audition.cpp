/*
 * Turns preset settings into something an engine can play, and looks up authored presets by name.
 * Both the parameters and the table loading use the same catalog, so the wavetable indices in the
 * parameters mean the same tables.
 */
#include "banks/factory/preset_audition.hpp"

#include <memory>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/spec_to_params.hpp"
#include "host/engine_config_builder.hpp"
#include "host/wavetable_catalog.hpp"
#include "host/wavetable_loader.hpp"
#include "host/wavetable_source.hpp"
#include "library/data_dir.hpp"

namespace tamberline::banks {

PresetSound preset_sound(const PresetSettings& settings, float sample_rate) {
    const host::WavetableCatalog& catalog = host::wavetable_catalog(library::data_dir());
    params::SynthParams params = spec_to_params(settings, catalog);
    engine::WavetableMap tables;
    for (const std::uint64_t index : host::collect_wavetable_ids(params.oscs)) {
        // Several oscillators may name one table, which is then loaded once. A failed load adds no
        // map entry.
        if (tables.contains(index)) continue;
        if (auto table = host::load_catalog_wavetable(catalog, index))
            tables.emplace(index, std::make_shared<const engine::LoadedWavetable>(std::move(*table)));
    }
    engine::EngineConfig config = host::build_engine_config(params, sample_rate, tables);
    return {std::move(params), std::move(config)};
}

// Returns a copy of the first match, so changing it leaves the authored list alone.
std::optional<PresetSpec> find_authored_preset(std::string_view name) {
    for (auto& spec : authored_preset_specs())
        if (spec.name == name) return spec;
    return std::nullopt;
}

}  // namespace tamberline::banks
