#pragma once
// Loads the tables a sound names into the cache before a configuration is built from it.
#include <cstdint>
#include <span>

#include "host/guarded.hpp"
#include "host/wavetable_cache.hpp"
#include "host/wavetable_catalog.hpp"

namespace tamberline::host {

// Loads every table of `ids` (catalog indices in oscillator order) that the cache lacks, on as
// many threads as there are tables to load (up to the hardware threads), with no lock held while
// loading; each table is inserted with `ids` as the keep list. Load errors are dropped: the
// index stays missing, and a user file that failed is read again only once it has changed.
// A poisoned cache lock stops the fill before loading, or drops a table loaded since.
void fill_wavetable_cache(Guarded<WavetableCache>& cache, const WavetableCatalog& catalog,
                          std::span<const std::uint64_t> ids);

}  // namespace tamberline::host
