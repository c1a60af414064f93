/*
 * Checks the parallel task runner and the filling of a shared wavetable cache from files. The
 * cache tests write files into a temporary folder, build the catalog from it and then ask for
 * tables by catalog number; that order matters, as the catalog lists what the folder holds when it
 * is built. User files start at 451, behind the built-in tables. What a fill did is read back
 * through the lock, from the loaded tables and the remembered failures.
 */
#include "host/wavetable_cache_fill.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "host/parallel_tasks.hpp"
#include "host/tests/wavetable_test_files.hpp"

namespace tamberline::host {
namespace {

using testing::TemporaryFolder;
using testing::WavFile;
using testing::write_file;

// Returns a copy, made while the temporary lock is still held. A poisoned cache must not come
// here, as the refused lock would be dereferenced unchecked.
engine::WavetableMap tables_of(Guarded<WavetableCache>& cache) { return (*cache.lock())->tables; }

TEST(ParallelTasks, RunsEveryTaskOnce) {
    for (const std::size_t threads : {1u, 3u, 16u}) {
        for (const std::size_t tasks : {0u, 1u, 100u}) {
            // Atomic, as tasks may count from several threads. The cases include more threads than
            // tasks, and no tasks at all.
            std::vector<std::atomic<int>> runs(tasks);
            run_tasks_in_parallel(tasks, threads, [&](std::size_t i) { ++runs[i]; });
            for (std::size_t i = 0; i < tasks; ++i) EXPECT_EQ(runs[i], 1) << threads << " " << tasks;
        }
    }
}

TEST(WavetableCacheFill, LoadsEachMissingTableOnce) {
    const TemporaryFolder data;
    const auto wavetables = data.path() / "wavetables";
    write_file(wavetables / "a.wav", WavFile().float_format().data(testing::sine_frames(1)).bytes());
    write_file(wavetables / "b.wav", WavFile().float_format().data(testing::sine_frames(2, 0.5f)).bytes());
    write_file(wavetables / "c.wav", "not a wav file");
    const auto catalog = build_wavetable_catalog(std::nullopt, data.path());
    Guarded<WavetableCache> cache;

    // 451 is asked for three times, 9999 lies past the catalog and 453 is no WAV file, so two
    // tables remain.
    fill_wavetable_cache(cache, catalog, std::vector<std::uint64_t>{451, 451, 9999, 452, 451, 453});
    const auto tables = tables_of(cache);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables.at(451)->frame_count, 1u);
    EXPECT_EQ(tables.at(452)->frame_count, 2u);

    // Present tables are not loaded again: the cache keeps the very same objects.
    fill_wavetable_cache(cache, catalog, std::vector<std::uint64_t>{452, 451, 9999});
    // The maps hold shared pointers, so equality here means the same objects and not merely equal
    // samples.
    EXPECT_EQ(tables_of(cache), tables);
    fill_wavetable_cache(cache, catalog, {});
    EXPECT_EQ(tables_of(cache).size(), 2u);
}

TEST(WavetableCacheFill, APoisonedCacheIsLeftAlone) {
    const TemporaryFolder data;
    write_file(data.path() / "wavetables" / "a.wav", WavFile().float_format().data(testing::sine_frames(1)).bytes());
    const auto catalog = build_wavetable_catalog(std::nullopt, data.path());
    Guarded<WavetableCache> cache;
    try {
        const auto lock = cache.lock();
        throw std::runtime_error("a task failed inside");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(cache.poisoned());
    fill_wavetable_cache(cache, catalog, std::vector<std::uint64_t>{451});  // returns, loads nothing
    EXPECT_FALSE(cache.lock());
}

TEST(WavetableCacheFill, AFailedFileIsReadAgainOnlyOnceItChanged) {
    const TemporaryFolder data;
    const auto file = data.path() / "wavetables" / "table.wav";
    const auto samples = testing::sine_frames(1);
    write_file(file, WavFile().format(1, 1, 32).data(samples).bytes());  // wrong tag
    const auto catalog = build_wavetable_catalog(std::nullopt, data.path());
    const std::vector<std::uint64_t> ids = {451};
    Guarded<WavetableCache> cache;
    fill_wavetable_cache(cache, catalog, ids);
    EXPECT_FALSE(tables_of(cache).contains(451));
    EXPECT_TRUE((*cache.lock())->failed_files.contains(451));

    // Mended in place with the same size and time: the remembered failure stands.
    const auto modified = std::filesystem::last_write_time(file);
    write_file(file, WavFile().float_format().data(samples).bytes());
    // Writing moved the time, so it is put back; only then do size and time match the remembered
    // ones.
    std::filesystem::last_write_time(file, modified);
    fill_wavetable_cache(cache, catalog, ids);
    EXPECT_FALSE(tables_of(cache).contains(451));

    // A newer time alone is enough to have the file read again.
    std::filesystem::last_write_time(file, modified + std::chrono::seconds(5));
    fill_wavetable_cache(cache, catalog, ids);
    EXPECT_TRUE(tables_of(cache).contains(451));

    // An index past the catalog costs nothing to try, so it is tried at every fill.
    const auto other = catalog.size();
    fill_wavetable_cache(cache, catalog, std::vector<std::uint64_t>{other});
    EXPECT_FALSE((*cache.lock())->failed_files.contains(other));
}

}  // namespace
}  // namespace tamberline::host
