// Exporting and opening a soundbank of 500 patches of factory size (a full parameter line each,
// its numbers varied per patch so that it compresses like real sounds), in memory, with the
// container's key-derivation rounds. Goal: opening under 0.5 s, the reader's two password
// candidates included (a factory bank opened with a typed password tries both). Both use threads,
// so the figures are wall-clock time; each also shows as a counter, "export_ms" and "open_ms".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "banks/soundbanks/container.hpp"
#include "banks/soundbanks/crypto.hpp"
#include "params/synth_params.hpp"

namespace {

using namespace tamberline;

constexpr int patch_count = 500;

banks::SoundbankContent factory_sized_bank() {
    const std::string params = params::write_synth_params_json(params::default_synth_params());
    banks::SoundbankContent content;
    content.name = "Bench bank";
    content.owner = "Users";
    std::uint64_t x = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < patch_count; ++i) {
        std::string varied = params;
        for (char& c : varied) {
            if (c < '0' || c > '9') continue;
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            if (x % 3 == 0) c = static_cast<char>('0' + x % 10);
        }
        content.patches.push_back({"Patch " + std::to_string(i), "Category " + std::to_string(i % 40), "Warm",
                                   "Tamberline", std::move(varied)});
    }
    return content;
}

// Wall-clock milliseconds of one call, summed over the iterations; shown as their mean.
template <class Call>
void timed(double& total_ms, Call&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const banks::SoundbankContent& bench_bank() {
    static const banks::SoundbankContent content = factory_sized_bank();
    return content;
}

void BM_Soundbank_Export500Patches(benchmark::State& state) {
    std::size_t bytes = 0;
    double total_ms = 0;
    for (auto _ : state) {
        timed(total_ms, [&] {
            auto file = banks::write_soundbank(bench_bank(), "bench password", 1);
            bytes = file->size();
            benchmark::DoNotOptimize(file);
        });
    }
    state.counters["export_ms"] = benchmark::Counter(total_ms, benchmark::Counter::kAvgIterations);
    state.counters["file_kib"] = static_cast<double>(bytes) / 1024.0;
    state.counters["kdf_rounds"] = banks::bank_key_rounds;
}
BENCHMARK(BM_Soundbank_Export500Patches)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A factory bank opened with the typed password: the factory passphrase is derived and fails
// first, so this is the worst case of two key derivations.
void BM_Soundbank_Open500PatchesTwoCandidates(benchmark::State& state) {
    banks::SoundbankContent content = bench_bank();
    content.user_bank = false;
    const auto file = banks::write_soundbank(content, "bench password", 2).value();
    double total_ms = 0;
    for (auto _ : state) {
        timed(total_ms, [&] {
            auto read = banks::read_soundbank(file, "bench password", std::nullopt, "not the key of this bank");
            if (!read) state.SkipWithError(read.error().c_str());
            benchmark::DoNotOptimize(read);
        });
    }
    state.counters["open_ms"] = benchmark::Counter(total_ms, benchmark::Counter::kAvgIterations);
    state.counters["kdf_rounds"] = banks::bank_key_rounds;
}
BENCHMARK(BM_Soundbank_Open500PatchesTwoCandidates)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

namespace {

// One password candidate's keys alone: the part of opening that the round count decides.
void BM_Soundbank_DeriveKeys(benchmark::State& state) {
    const unsigned char salt[16] = {1, 2, 3};
    for (auto _ : state) {
        auto keys = banks::derive_bank_keys(banks::bytes_of("bench password"), salt);
        benchmark::DoNotOptimize(keys);
    }
    state.counters["kdf_rounds"] = banks::bank_key_rounds;
}
BENCHMARK(BM_Soundbank_DeriveKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
