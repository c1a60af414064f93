/*
 * Puts a catalog wavetable into one oscillator of the current sound and sends the result to the
 * engine. The table is loaded with no lock held; the cache and the parameters are then locked one
 * after the other, never together. The push comes last, when both are free again.
 */
#include "audio/wavetable_load.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "audio/engine_push.hpp"
#include "host/wavetable_loader.hpp"
#include "host/wavetable_source.hpp"

namespace tamberline::audio {
namespace {

std::unexpected<std::string> poisoned() { return std::unexpected(std::string(host::poisoned_lock_message)); }

}  // namespace

std::expected<std::string, std::string> load_wavetable(const SoundLinks& links, std::uint64_t osc, std::uint64_t index) {
    if (osc < 1 || osc > 8) return std::unexpected("oscillator " + std::to_string(osc) + " is out of range (1..8)");
    bool cached = false;
    {
        const auto cache = links.wavetable_cache.lock();
        if (!cache) return poisoned();
        cached = (*cache)->tables.contains(index);
    }
    const host::WavetableCatalog& catalog = links.catalog();
    if (!cached) {
        auto loaded = host::load_catalog_wavetable(catalog, index);
        if (!loaded) return std::unexpected(loaded.error());
        // The ids eviction has to spare: those the oscillators use now, and the new one, which no
        // oscillator names yet.
        std::vector<std::uint64_t> keep;
        if (const auto params = links.current_params.lock()) keep = host::collect_wavetable_ids((*params)->oscs);
        keep.push_back(index);
        std::vector<engine::SharedWavetable> evicted;  // released after the cache is unlocked
        if (const auto cache = links.wavetable_cache.lock()) {
            evicted = host::insert_wavetable(**cache, index, std::make_shared<const engine::LoadedWavetable>(std::move(*loaded)), keep);
        }
    }
    params::SynthParams answer;
    {
        const auto params = links.current_params.lock();
        if (!params) return poisoned();
        auto& oscs = (*params)->oscs;
        // `osc` counts from 1: with two oscillators, 3 passes the first check and is refused here.
        if (osc > oscs.size()) return std::unexpected("oscillator " + std::to_string(osc) + " is not in this patch");
        params::OscDto& target = oscs[osc - 1];
        target.source = "wt:" + std::to_string(index);
        const host::CatalogEntry* entry = catalog.entry(index);
        target.wtName = entry ? entry->name : std::string();
        // Written as a negation so that nan counts as silent too; a level of 0.2 is kept.
        if (!(target.level > 0.0f)) target.level = 0.7f;
        // Copied under the lock, so the JSON is written after its release.
        answer = params::clone_synth_params(**params);
    }
    push_state_to_engine(links);
    return params::write_synth_params_json(answer);
}

}  // namespace tamberline::audio
