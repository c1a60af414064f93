#pragma once
// The rules a whole sound passes when it arrives from outside (the page, a patch file): an old
// level scale taken up, wavetable numbers and names brought to agree with the catalog. The
// program and the offline render apply the same rules, so both play the same sound.
#include <string_view>
#include <vector>

#include "host/wavetable_catalog.hpp"
#include "params/synth_params.hpp"

namespace tamberline::app {

// set_all's level rule: a level above 0 and at most 2 (an old 0..2 scale) becomes 64.
float set_all_level(float level);

// Makes each "wt:<n>" source agree with its wavetable name: the name wins when it names a catalog
// entry, else the number fills an empty name. `catalog_names` are the entries in catalog order.
void rebind_wavetable_sources(std::vector<params::OscDto>& oscs, const std::vector<std::string_view>& catalog_names);

// The names of the catalog's entries in catalog order, viewing into `catalog`.
std::vector<std::string_view> catalog_entry_names(const host::WavetableCatalog& catalog);

// Both rules, as set_all applies them to a sound it takes whole.
void settle_incoming_sound(params::SynthParams& sound, const std::vector<std::string_view>& catalog_names);

}  // namespace tamberline::app
