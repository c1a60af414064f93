/*
 * Links the shared parameters to the wavetable cache: one function gathers the ids a sound needs
 * and has them loaded, the other copies out the resulting map.
 */
#include "host/sound_wavetables.hpp"

#include <cstdint>
#include <vector>

#include "host/wavetable_cache_fill.hpp"
#include "host/wavetable_source.hpp"

namespace tamberline::host {

void fill_wavetable_cache(Guarded<params::SynthParams>& current_params, Guarded<WavetableCache>& cache,
                          const WavetableCatalog& catalog) {
    std::vector<std::uint64_t> ids;
    {
        // Held for this block alone, so loading does not block users of the parameters.
        const auto params = current_params.lock();
        if (!params) return;
        ids = collect_wavetable_ids((*params)->oscs);
    }
    fill_wavetable_cache(cache, catalog, ids);
}

engine::WavetableMap copy_wavetable_map(Guarded<WavetableCache>& cache) {
    const auto held = cache.lock();
    if (!held) return {};
    return (*held)->tables;
}

}  // namespace tamberline::host
