/*
 * Keeps one set of band-limited saw and triangle levels per rounded sample rate for the life of
 * the process. A request first scans the published entries without a lock; on a miss, the building
 * path takes the mutex, scans again, builds both spectra and publishes the result. The lookup that
 * must not build stops after the first scan.
 */
#include "engine/tables/basic_wave_tables.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

#include "engine/tables/mip_levels.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"

namespace tamberline::engine {

namespace {

// Append-only: an entry is written once under the mutex and then published by raising the
// count, so readers scan the published entries without a lock.
struct BasicTableCache {
    struct Entry {
        std::uint32_t key = 0;
        SharedBasicWaveTables tables;
    };
    static constexpr std::size_t capacity = 256;  // distinct rates a process can keep
    std::array<Entry, capacity> entries{};
    std::atomic<std::size_t> published{0};
    std::mutex build_mutex;
};

constinit BasicTableCache cache;

SharedBasicWaveTables find_key(std::uint32_t key) {
    // Acquire pairs with the release store in find_or_build, so an entry below the count is seen
    // fully written.
    const std::size_t count = cache.published.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
        if (cache.entries[i].key == key) return cache.entries[i].tables;
    }
    return nullptr;
}

SharedBasicWaveTables build_tables(std::uint32_t key) {
    const std::vector<float> zeros(mip_harmonic_count, 0.0f);
    auto tables = std::make_shared<BasicWaveTables>();
    // Built from the key, not the caller's rate, so rates that round alike share identical tables.
    const float rate = static_cast<float>(key);
    tables->saw = build_mip_levels(saw_sine_amplitudes(), zeros, rate);
    tables->triangle = build_mip_levels(zeros, triangle_cosine_amplitudes(), rate);
    return tables;
}

SharedBasicWaveTables find_or_build(std::uint32_t key) {
    if (auto found = find_key(key)) return found;
    sine_table();  // exists before any render
    const std::lock_guard lock(cache.build_mutex);
    // Another thread may have built this key while this one waited for the mutex.
    if (auto found = find_key(key)) return found;
    auto tables = build_tables(key);
    // Relaxed suffices, as the count changes only under the mutex held here.
    const std::size_t count = cache.published.load(std::memory_order_relaxed);
    // With all 256 entries taken, the set is returned uncached and belongs to the caller alone; a
    // later request for that rate builds again.
    if (count < BasicTableCache::capacity) {
        cache.entries[count] = {key, tables};
        cache.published.store(count + 1, std::memory_order_release);
    }
    return tables;
}

}  // namespace

std::uint32_t basic_table_key(float sample_rate) {
    const std::uint32_t key = saturating_cast<std::uint32_t>(std::round(sample_rate));
    return key < 1 ? 1 : key;
}

std::vector<float> saw_sine_amplitudes() {
    std::vector<float> sines(mip_harmonic_count);
    const float pi = std::numbers::pi_v<float>;
    for (std::uint64_t k = 1; k <= mip_harmonic_count; ++k) {
        sines[k - 1] = -2.0f / (static_cast<float>(k) * pi);
    }
    return sines;
}

std::vector<float> triangle_cosine_amplitudes() {
    std::vector<float> cosines(mip_harmonic_count, 0.0f);
    // Even harmonics keep their zero. Harmonic 3 goes to index 2 as −8 / (9π²), about −0.09.
    for (std::uint64_t k = 1; k <= mip_harmonic_count; k += 2) {
        const float kf = static_cast<float>(k);
        cosines[k - 1] = -8.0f / (kf * kf * 9.869605f);
    }
    return cosines;
}

void prepare_basic_tables(float sample_rate) { find_or_build(basic_table_key(sample_rate)); }

SharedBasicWaveTables basic_tables_for_rate(float sample_rate) {
    return find_or_build(basic_table_key(sample_rate));
}

SharedBasicWaveTables find_basic_tables(float sample_rate) { return find_key(basic_table_key(sample_rate)); }

}  // namespace tamberline::engine
