// Listing a library of 2000 factory patch files of the size the factory bank writes (each about
// 65 KB, nearly all of it the parameter line), the whole list_tampatches job with its answer,
// warm (the files in the page cache) on one thread. Goal: under 0.5 s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/patch_library_listing.hpp"
#include "library/factory_bank.hpp"
#include "library/patch_document.hpp"
#include "params/synth_params.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tamberline;

constexpr int patch_count = 2000;
constexpr std::size_t patch_bytes = 65 * 1024;

// A real parameter line, padded with JSON white space to the factory bank's file size.
std::string factory_sized_params() {
    std::string params = params::write_synth_params_json(params::default_synth_params());
    if (params.size() + 400 < patch_bytes) params.insert(params.size() - 1, patch_bytes - 400 - params.size(), ' ');
    return params;
}

struct BenchLibrary {
    fs::path root = fs::temp_directory_path() / ("tamberline-bench-library-" + std::to_string(::getpid()));
    BenchLibrary() {
        fs::remove_all(root);
        ::setenv("TAMBERLINE_DATA_DIR", root.c_str(), 1);
        const std::string params = factory_sized_params();
        for (int i = 0; i < patch_count; ++i) {
            library::PatchDocument d = library::new_patch_document("Patch " + std::to_string(i), params);
            d.category = "Category " + std::to_string(i % 40);
            d.designer = "Tamberline";
            d.bank = "Factory";
            d.slot = static_cast<std::uint64_t>(i);
            (void)library::write_patch_file(library::factory_dir() / d.category / ("Patch_" + std::to_string(i) + ".tamberline"), d);
        }
        // A current stamp, so that the listing finds the bank installed and only reads.
        std::ofstream(library::factory_dir() / "bank-version.txt") << library::factory_bank_version << "\n";
    }
    ~BenchLibrary() { fs::remove_all(root); }
};

void BM_Library_List2000FactoryPatches(benchmark::State& state) {
    static BenchLibrary library;
    std::size_t answer_bytes = app::list_tampatches_json(nullptr).size();  // warms the page cache
    for (auto _ : state) {
        std::string answer = app::list_tampatches_json(nullptr);
        answer_bytes = answer.size();
        benchmark::DoNotOptimize(answer);
    }
    state.counters["patches"] = patch_count;
    state.counters["answer_kb"] = static_cast<double>(answer_bytes) / 1024.0;
    state.counters["goal_ms"] = 500;
}
BENCHMARK(BM_Library_List2000FactoryPatches)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
