#pragma once
// The wavetables of the current sound, as every builder of a configuration from the
// application's shared parameters and cache needs them.
#include "engine/tables/loaded_wavetable.hpp"
#include "host/guarded.hpp"
#include "host/wavetable_cache.hpp"
#include "host/wavetable_catalog.hpp"
#include "params/synth_params.hpp"

namespace tamberline::host {

// Loads into the cache every table the current parameters name that it lacks. The parameter
// lock is released before the cache's is taken; a poisoned parameter lock makes it a no-op.
void fill_wavetable_cache(Guarded<params::SynthParams>& current_params, Guarded<WavetableCache>& cache,
                          const WavetableCatalog& catalog);

// A copy of the cache's map sharing its tables; empty when the lock is poisoned.
engine::WavetableMap copy_wavetable_map(Guarded<WavetableCache>& cache);

}  // namespace tamberline::host
