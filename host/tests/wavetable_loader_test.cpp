/*
 * Loads wavetables through a catalog and compares the resulting mip levels with closed formulas. A
 * test writes its samples as WAV files into a temporary data folder, builds the catalog over it
 * and loads by index, where user files start at 451 after the built-in tables. level_error() then
 * measures each chosen frame against a sum of sines and cosines, which shows which harmonics a
 * level kept. The last test covers catalog entries that are incomplete or out of range.
 */
#include "host/wavetable_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "host/classic_wavetable.hpp"
#include "host/factory_wavetable.hpp"
#include "host/tests/wavetable_test_files.hpp"

namespace tamberline::host {
namespace {

using testing::TemporaryFolder;
using testing::WavFile;
using testing::write_file;

constexpr double TWO_PI = 2.0 * std::numbers::pi;

// A catalog of the built-in tables and the given user files, written into a fresh data folder.
class UserTables {
public:
    // The files have to be written before the catalog is built, since the catalog lists what it
    // finds in the folder. That is why the catalog is held by pointer and created at the end of
    // the constructor body.
    explicit UserTables(const std::vector<std::pair<std::string, std::vector<float>>>& files) {
        for (const auto& [name, samples] : files) {
            write_file(folder_.path() / "wavetables" / name, WavFile().float_format().data(samples).bytes());
        }
        catalog_ = std::make_unique<WavetableCatalog>(build_wavetable_catalog(std::nullopt, folder_.path()));
    }
    const WavetableCatalog& catalog() const { return *catalog_; }

private:
    // Declared before the catalog, so it is destroyed after it. The folder must exist for as long
    // as tables are loaded, because the samples are read from it at load time.
    TemporaryFolder folder_;
    std::unique_ptr<WavetableCatalog> catalog_;
};

// Samples one cycle of the formula at 2048 points; x runs from 0 up to, but not including, 2π, so
// the frame repeats without a doubled point.
template <typename Formula>
std::vector<float> one_frame(Formula formula) {
    std::vector<float> samples(2048);
    for (std::size_t n = 0; n < 2048; ++n) samples[n] = static_cast<float>(formula(TWO_PI * n / 2048.0));
    return samples;
}

// Frames lie one after another inside a level, so frame 1 of a level with length 64 covers samples
// 64 to 127. The span points into the level, which must outlive it.
std::span<const float> level_frame(const engine::MipLevel& level, std::size_t frame) {
    return std::span(level.samples).subspan(frame * level.table_length, level.table_length);
}

// The largest difference between a level's frame and formula(2π·n/L).
template <typename Formula>
double level_error(const engine::MipLevel& level, std::size_t frame, Formula formula) {
    double worst = 0.0;
    const auto samples = level_frame(level, frame);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        // The phase is taken relative to the level's own length, so one formula serves the
        // 2048-sample level and the 16-sample level alike.
        worst = std::max(worst, std::fabs(samples[n] - formula(TWO_PI * n / static_cast<double>(samples.size()))));
    }
    return worst;
}

engine::LoadedWavetable load(const WavetableCatalog& catalog, std::uint64_t index) {
    auto table = load_catalog_wavetable(catalog, index);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the caller gets a default table and goes on.
    EXPECT_TRUE(table) << (table ? "" : table.error());
    return table ? std::move(*table) : engine::LoadedWavetable{};
}

TEST(WavetableLoader, ASineGivesASineInEveryLevelOfTheOctaveLadder) {
    const UserTables tables({{"sine.wav", testing::sine_frames(1)}});
    const auto table = load(tables.catalog(), 451);
    ASSERT_EQ(table.frame_count, 1u);
    struct Level {
        std::uint64_t harmonics;
        std::uint64_t length;
        float top_ratio;
    };
    // Harmonics halve from row to row, rounding down (31, 15, 7, 3, 1), while the length halves
    // only as far as 16. The top ratio doubles each time, and harmonics times ratio stays below
    // 0.5: 496 × 0.000907 is about 0.45 in the first row, and 1 × 0.464 in the last.
    const std::vector<Level> ladder = {{496, 2048, 0.000907029491f}, {248, 1024, 0.00181405898f},
                                       {124, 512, 0.00362811796f},  {62, 256, 0.00725623593f},
                                       {31, 128, 0.0145124719f},    {15, 64, 0.0290249437f},
                                       {7, 32, 0.0580498874f},      {3, 16, 0.116099775f},
                                       {1, 16, 0.23219955f},        {1, 16, 0.464399099f}};
    ASSERT_EQ(table.levels.size(), ladder.size());
    std::size_t floats = 0;
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        const auto& level = table.levels[i];
        EXPECT_EQ(level.harmonics, ladder[i].harmonics) << i;
        EXPECT_EQ(level.table_length, ladder[i].length) << i;
        EXPECT_FLOAT_EQ(level.top_ratio, ladder[i].top_ratio) << i;
        ASSERT_EQ(level.samples.size(), level.table_length) << i;
        EXPECT_LT(level_error(level, 0, [](double x) { return std::sin(x); }), 1e-5) << i;
        floats += level.samples.size();
    }
    // The lengths 2048 down to 16 add up to 4080, and the two further levels of 16 bring that to
    // 4112.
    EXPECT_EQ(floats, 4112u);
}

TEST(WavetableLoader, LevelsDropTheOffsetAndTopLevelsKeepOnlyTheFirstHarmonics) {
    // A narrow pulse: strong offset, every harmonic present.
    const auto pulse = one_frame([](double x) { return x < 0.2 ? 1.0 : 0.0; });
    const auto mixed = one_frame([](double x) {
        return 0.7 * std::cos(x) + 0.3 * std::sin(3 * x) + 0.2 * std::sin(5 * x) + 0.1 * std::cos(100 * x);
    });
    // The prefixes a, b and c fix the order in the catalog, so the files get the indices 451, 452
    // and 453.
    const UserTables tables({{"a-pulse.wav", pulse}, {"b-mixed.wav", mixed}, {"c-zero.wav", std::vector<float>(2048)}});

    const auto pulse_table = load(tables.catalog(), 451);
    for (const auto& level : pulse_table.levels) {
        double sum = 0.0;
        for (const float s : level.samples) sum += s;
        // The source pulse is 1 for 66 of its 2048 samples, a mean of about 0.032, so an offset
        // left in place would far exceed this tolerance.
        EXPECT_NEAR(sum / static_cast<double>(level.samples.size()), 0.0, 1e-6) << level.harmonics;
    }

    const auto mixed_table = load(tables.catalog(), 452);
    // Levels 8 and 9 hold one harmonic each, so only the cosine at harmonic 1 remains.
    for (const std::size_t i : {8u, 9u}) {
        EXPECT_LT(level_error(mixed_table.levels[i], 0, [](double x) { return 0.7 * std::cos(x); }), 1e-5) << i;
    }
    // Level 7 holds 3 harmonics and keeps the third; level 6 below holds 7 and gains the fifth.
    // Harmonic 100 must not fold back into either as a false lower tone.
    EXPECT_LT(level_error(mixed_table.levels[7], 0, [](double x) { return 0.7 * std::cos(x) + 0.3 * std::sin(3 * x); }),
              1e-5);
    EXPECT_LT(level_error(mixed_table.levels[6], 0,
                          [](double x) { return 0.7 * std::cos(x) + 0.3 * std::sin(3 * x) + 0.2 * std::sin(5 * x); }),
              1e-5);
    // Level 0 reaches harmonic 496, so all four parts are present, including harmonic 100.
    EXPECT_LT(level_error(mixed_table.levels[0], 0, [](double x) {
                  return 0.7 * std::cos(x) + 0.3 * std::sin(3 * x) + 0.2 * std::sin(5 * x) + 0.1 * std::cos(100 * x);
              }),
              1e-5);

    const auto zero_table = load(tables.catalog(), 453);
    for (const auto& level : zero_table.levels) {
        // Exact zeros are expected, not merely small values: a silent frame must come through the
        // analysis without noise or a division by its zero peak.
        EXPECT_TRUE(std::ranges::all_of(level.samples, [](float s) { return s == 0.0f; }));
    }
}

TEST(WavetableLoader, EveryFrameOfAFileGetsItsOwnLevels) {
    // The two frames differ in pitch and level, so mixing them up or reading the wrong offset
    // would show.
    auto samples = testing::sine_frames(1);
    const auto second = one_frame([](double x) { return 0.5 * std::sin(2 * x); });
    samples.insert(samples.end(), second.begin(), second.end());
    const UserTables tables({{"two.wav", samples}});
    const auto table = load(tables.catalog(), 451);
    ASSERT_EQ(table.frame_count, 2u);
    for (const auto& level : table.levels) ASSERT_EQ(level.samples.size(), 2 * level.table_length);
    // Level 5 holds 15 harmonics, enough for the second one. The gain of 0.5 must survive, so
    // frames are not scaled to a common peak.
    EXPECT_LT(level_error(table.levels[5], 1, [](double x) { return 0.5 * std::sin(2 * x); }), 1e-5);
    EXPECT_LT(level_error(table.levels[9], 1, [](double) { return 0.0; }), 1e-5);  // harmonic 2 is above it
}

TEST(WavetableLoader, FactorySineLoadsAsASineAtPeak098) {
    const UserTables tables({});
    const auto table = load(tables.catalog(), 0);
    ASSERT_EQ(table.frame_count, 256u);
    ASSERT_EQ(table.levels.size(), 10u);
    for (const auto& level : table.levels) {
        ASSERT_EQ(level.samples.size(), 256 * level.table_length);
        // The first and last of the 256 frames are checked, which also catches a wrong frame
        // offset at the end of a level.
        for (const std::size_t frame : {0u, 255u}) {
            EXPECT_LT(level_error(level, frame, [](double x) { return 0.98 * std::sin(x); }), 1e-5) << level.harmonics;
        }
    }
}

TEST(WavetableLoader, SourcesAndFailures) {
    const TemporaryFolder folder;
    // The header declares 16-bit integers, so the file is refused for its format tag before its
    // samples matter. It still gets index 451, because the catalog lists it without judging its
    // content.
    write_file(folder.path() / "wavetables" / "bad.wav", WavFile().format(1, 1, 16).data(testing::sine_frames(1)).bytes());
    const auto catalog = build_wavetable_catalog(std::nullopt, folder.path());
    // One user file makes 452 entries with indices 0 to 451, so 452 is the first index past the
    // end.
    EXPECT_EQ(load_catalog_wavetable(catalog, 452).error(), "wavetable 452 is out of range");
    EXPECT_EQ(load_catalog_wavetable(catalog, 451).error(), "unsupported format tag 1 (expected 3 = IEEE float)");

    CatalogEntry factory_without_number;  // kind FactoryTable, no number
    CatalogEntry factory_past_the_end;
    factory_past_the_end.factory_table = 400;
    CatalogEntry classic_without_number;
    classic_without_number.table_kind = CatalogKind::ClassicFamily;
    CatalogEntry file_without_path;
    file_without_path.table_kind = CatalogKind::WavFile;
    const WavetableCatalog odd({factory_without_number, factory_past_the_end, classic_without_number, file_without_path});
    // Incomplete built-in entries fall back to a table instead of failing: no factory number acts
    // as table (0, 0), 400 gives the same samples as (49, 14), and a missing classic number acts
    // as 0.
    EXPECT_EQ(catalog_source_frames(odd, 0)->samples, generate_factory_table(0, 0).samples);
    EXPECT_EQ(catalog_source_frames(odd, 1)->samples, generate_factory_table(49, 14).samples);
    EXPECT_EQ(catalog_source_frames(odd, 2)->samples, generate_classic_table(0).samples);
    // A file entry has no such fallback: without a path there is nothing to read, so it reports an
    // error.
    EXPECT_EQ(load_catalog_wavetable(odd, 3).error(), "folder entry has no path");
    EXPECT_EQ(load_catalog_wavetable(odd, 4).error(), "wavetable 4 is out of range");
}

}  // namespace
}  // namespace tamberline::host
