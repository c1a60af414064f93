/*
 * Checks how wavetable names turn into numbers and how the bounded cache keeps, evicts and reports
 * the tables behind them. Oscillators name tables as text, the numbers are compared with the cache
 * to find what is missing, and an insert hands back the tables it pushed out. Tables are shared
 * pointers, so an evicted one lives on for its other holders, and the tests compare pointers to
 * tell one table from another.
 */
#include "host/wavetable_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "host/wavetable_source.hpp"

namespace tamberline::host {
namespace {

// Makes a new object at each call, so two dummies alive at once differ as pointers.
engine::SharedWavetable dummy_table() {
    auto table = std::make_shared<engine::LoadedWavetable>();
    table->frame_count = 1;
    return table;
}

std::vector<std::uint64_t> keys(const engine::WavetableMap& map) {
    std::vector<std::uint64_t> result;
    for (const auto& [index, table] : map) result.push_back(index);
    return result;
}

TEST(WavetableSource, OnlyPlainDecimalIndicesNameATable) {
    // The largest accepted number is 2^64 - 1; one more overflows and names no table instead of
    // wrapping. A single plus sign and leading zeros are allowed.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"wt:7", 7}, {"wt:+7", 7}, {"wt:007", 7}, {"wt:0", 0},
        {"wt:18446744073709551615", 18446744073709551615u},
        {"wt:", std::nullopt}, {"wt:+", std::nullopt}, {"wt:-7", std::nullopt}, {"wt:7a", std::nullopt},
        {"wt: 7", std::nullopt}, {"WT:7", std::nullopt}, {"wt:++7", std::nullopt},
        {"wt:18446744073709551616", std::nullopt}, {"sine", std::nullopt}, {"", std::nullopt}};
    for (const auto& [source, index] : cases) EXPECT_EQ(parse_wavetable_source(source), index) << source;

    struct Osc {
        std::string source;
    };
    const std::vector<Osc> oscs = {{"wt:12"}, {"saw"}, {"wt:3"}, {"wt:12"}, {"wt:x"}};
    // Order and repeats are kept, so 12 comes out twice; names that do not parse are dropped.
    EXPECT_EQ(collect_wavetable_ids(oscs), (std::vector<std::uint64_t>{12, 3, 12}));
}

TEST(WavetableCache, KeepsThirtyTwoTablesBesidesTheProtectedOnes) {
    WavetableCache cache;
    for (std::uint64_t i = 0; i < 32; ++i) EXPECT_TRUE(insert_wavetable(cache, i * 10, dummy_table(), {}).empty());
    ASSERT_EQ(cache.tables.size(), 32u);

    // Five named by the sound, then a 33rd table: exactly one of the other 27 goes, the first
    // in map order.
    const std::vector<std::uint64_t> keep = {0, 10, 50, 200, 310};
    // 20 is the first key not in keep. The new key 5 sorts before it and is unprotected too, yet
    // an insert spares its own table.
    const auto held_by_engine = cache.tables.at(20);
    const auto removed = insert_wavetable(cache, 5, dummy_table(), keep);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], held_by_engine);
    EXPECT_EQ(cache.tables.size(), 32u);
    EXPECT_FALSE(cache.tables.contains(20));
    for (const auto index : keep) EXPECT_TRUE(cache.tables.contains(index)) << index;
    EXPECT_TRUE(cache.tables.contains(5));
    EXPECT_EQ(held_by_engine->frame_count, 1u);  // still alive for whoever holds it

    // With more protected tables than the bound, the map grows past it.
    std::vector<std::uint64_t> many(40);
    std::iota(many.begin(), many.end(), 1000);
    WavetableCache crowded;
    for (const auto index : many) insert_wavetable(crowded, index, dummy_table(), many);
    // 7 is not protected, but as the table being inserted it stays: 40 plus 1.
    insert_wavetable(crowded, 7, dummy_table(), many);
    EXPECT_EQ(crowded.tables.size(), 41u);
    // Once no longer protected, the next insert brings it down to 32 again.
    insert_wavetable(crowded, 8, dummy_table(), {});
    // The insert of 8 makes 42, so ten tables go.
    EXPECT_EQ(crowded.tables.size(), 32u);
    // Evicted in key order: 7 and 1000..1008 went.
    std::vector<std::uint64_t> expected = {8};
    for (std::uint64_t index = 1009; index < 1040; ++index) expected.push_back(index);
    EXPECT_EQ(keys(crowded.tables), expected);
}

TEST(WavetableCache, ReplacingATableReleasesTheMapsReference) {
    WavetableCache cache;
    const auto first = dummy_table();
    insert_wavetable(cache, 3, first, {});
    // The old table comes back to the caller instead of being let go inside the cache.
    const auto removed = insert_wavetable(cache, 3, dummy_table(), {});
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], first);
    EXPECT_NE(cache.tables.at(3), first);
}

TEST(WavetableCache, CopiesShareTablesAndMissingListsEachIndexOnce) {
    WavetableCache cache;
    const auto table = dummy_table();
    insert_wavetable(cache, 12, table, {});
    const auto copy = cache.tables;
    EXPECT_EQ(copy.at(12), table);
    EXPECT_EQ(table.use_count(), 3);  // here, the cache, the copy

    const std::vector<std::uint64_t> ids = {12, 12, 12, 4, 12, 4, 9};
    const auto missing = missing_wavetables(cache, ids);
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].index, 4u);
    EXPECT_EQ(missing[1].index, 9u);
    EXPECT_FALSE(missing[0].failed_file);

    const FileStamp stamp{true, 100, {}};
    cache.failed_files[9] = stamp;
    // A failed table is still listed as missing, together with the stamp of the failed file, so
    // the caller can decide whether to try again.
    EXPECT_EQ(missing_wavetables(cache, ids)[1].failed_file, stamp);
    insert_wavetable(cache, 9, dummy_table(), {});  // a later success forgets the failure
    EXPECT_FALSE(cache.failed_files.contains(9));
    EXPECT_TRUE(missing_wavetables(cache, std::vector<std::uint64_t>{9}).empty());
}

}  // namespace
}  // namespace tamberline::host
