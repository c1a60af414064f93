/*
 * Brings a sound from outside into line with this program's catalog. The names form a plain list
 * in which a name's position is its wavetable number, so numbers and names can be checked against
 * each other both ways.
 */
#include "app/incoming_sound.hpp"

#include "host/wavetable_source.hpp"

namespace tamberline::app {

// Both 0.5 and 2 come out as 64, while 0, a negative level and 2.5 pass unchanged.
float set_all_level(float level) { return level > 0.0f && level <= 2.0f ? 64.0f : level; }

void rebind_wavetable_sources(std::vector<params::OscDto>& oscs, const std::vector<std::string_view>& names) {
    for (auto& osc : oscs) {
        const auto number = host::parse_wavetable_source(osc.source);
        if (!number) continue;
        const bool in_catalog = *number < names.size();
        if (!osc.wtName.empty()) {
            // When the number already carries the name it stays, so the first-match search below
            // cannot move it to an earlier entry of the same name.
            if (in_catalog && names[*number] == osc.wtName) continue;
            for (std::size_t i = 0; i < names.size(); ++i)
                if (names[i] == osc.wtName) {
                    // A name the catalog lacks never reaches this line, and the oscillator keeps
                    // both its number and its name.
                    osc.source = "wt:" + std::to_string(i);
                    break;
                }
        } else if (in_catalog) {
            osc.wtName = std::string(names[*number]);
        }
    }
}

std::vector<std::string_view> catalog_entry_names(const host::WavetableCatalog& catalog) {
    std::vector<std::string_view> names;
    names.reserve(catalog.entries().size());
    for (const auto& entry : catalog.entries()) names.emplace_back(entry.name);
    return names;
}

void settle_incoming_sound(params::SynthParams& sound, const std::vector<std::string_view>& catalog_names) {
    sound.level = set_all_level(sound.level);
    rebind_wavetable_sources(sound.oscs, catalog_names);
}

}  // namespace tamberline::app
