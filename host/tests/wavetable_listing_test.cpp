// The wavetable browser's groups, the random pick and the count, on the real catalog.
#include "host/wavetable_listing.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/tests/wavetable_test_files.hpp"

namespace tamberline::host {
namespace {

// Keeps the order of the groups, which the tests compare along with the names.
std::vector<std::string> group_names(const std::vector<WavetableGroup>& groups) {
    std::vector<std::string> names;
    for (const auto& g : groups) names.push_back(g.name);
    return names;
}

// Checks that the groups partition the catalog: no index is repeated, and the final count shows
// that none is left out.
TEST(WavetableListing, BuiltInTablesFormFiftyFiveGroups) {
    testing::TemporaryFolder data;
    // The data folder is new and holds no user files, so the catalog consists of the built-in
    // tables alone.
    const auto catalog = build_wavetable_catalog(std::nullopt, data.path());
    const auto groups = wavetable_groups(catalog);
    const auto names = group_names(groups);
    ASSERT_EQ(groups.size(), 55u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"Alweg", "Belview", "Brindle", "Chendom", "Classic"}));
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()), (std::vector<std::string>{"Wexel", "Xfer", "Yarrick"}));
    // One flag per catalog index. An entry listed in two groups fails the EXPECT_FALSE below, and
    // an entry listed nowhere lowers the count after the loop.
    std::vector<bool> seen(catalog.size(), false);
    for (const auto& group : groups) {
        for (std::size_t i = 0; i < group.entries.size(); ++i) {
            const auto& entry = group.entries[i];
            // A group entry carries its catalog index as well as its name; both must lead to the
            // same table, because the index is what identifies it in the catalog.
            EXPECT_EQ(entry.name, catalog.entry(entry.index)->name);
            EXPECT_FALSE(seen[entry.index]);
            seen[entry.index] = true;
            if (i > 0) {
                // Strictly rising indices mean that a group keeps catalog order, whatever the
                // order of the groups.
                EXPECT_LT(group.entries[i - 1].index, entry.index);
            }
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 451);
    // Returns a copy of the group with exactly this name; the name has to be present in the list.
    const auto group = [&](const std::string& name) { return *std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.name == name; }); };
    for (const char* single : {"Sine", "Triangle", "TriSaw", "Saw", "Square"}) EXPECT_EQ(group(single).entries.size(), 1u) << single;
    const auto classic = group("Classic");
    ASSERT_EQ(classic.entries.size(), 128u);
    // With 128 rising entries, the ends 323 and 450 leave no gap (450 - 323 + 1 = 128), so this
    // group is the tail of the 451 built-in tables.
    EXPECT_EQ(classic.entries.front().index, 323u);
    EXPECT_EQ(classic.entries.back().index, 450u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Spect A"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Spect X"), names.end());
    EXPECT_EQ(catalog_count(catalog), "451");

    const auto listing = nlohmann::json::parse(list_wavetables(catalog));
    ASSERT_EQ(listing.size(), 55u);
    EXPECT_EQ(listing[0]["name"], "Alweg");
    // Parsing hides the order of the keys, so the raw text is checked too: `name` comes before
    // `entries`, and `index` comes first in an entry.
    EXPECT_TRUE(list_wavetables(catalog).starts_with(R"([{"name":"Alweg","entries":[{"index":)"));
}

TEST(WavetableListing, UserFilesGroupByTheStartOfTheirNames) {
    testing::TemporaryFolder data;
    for (const char* file : {"Pad_01.wav", "Pad 2.wav", "Bass-03.wav", "My Lead.wav", "a_b_c.wav", "_x.wav", "2024.wav", "pad.wav",
                             "Zed.wav", "apple.wav"}) {
        // The content is no valid WAV file. Grouping and counting must work from the file names
        // alone, so listing a folder does not depend on its files being loadable.
        testing::write_file(data.path() / "wavetables" / file, "not read by the listing");
    }
    const auto catalog = build_wavetable_catalog(std::nullopt, data.path());
    std::map<std::string, std::string> group_of;
    // User files follow the built-in tables, which take the indices 0 to 450. The map is keyed by
    // entry name, which no longer has the `.wav` ending.
    for (std::uint64_t i = 451; i < catalog.size(); ++i) group_of[catalog.entry(i)->name] = wavetable_group_name(*catalog.entry(i));
    // An underscore or hyphen ends the group part, so `a_b_c` gives `a`. The space in `My Lead`
    // does not, though `Pad 2` still loses its number. When nothing is left before the separator
    // or the digits, as with `_x` and `2024`, the group is `Other`. Case is kept, so `Pad` and
    // `pad` stay separate groups.
    EXPECT_EQ(group_of, (std::map<std::string, std::string>{{"Pad_01", "User · Pad"},
                                                            {"Pad 2", "User · Pad"},
                                                            {"Bass-03", "User · Bass"},
                                                            {"My Lead", "User · My Lead"},
                                                            {"a_b_c", "User · a"},
                                                            {"_x", "User · Other"},
                                                            {"2024", "User · Other"},
                                                            {"pad", "User · pad"},
                                                            {"Zed", "User · Zed"},
                                                            {"apple", "User · apple"}}));
    auto names = group_names(wavetable_groups(catalog));
    // remove_if keeps the survivors in their relative order, so the sorting can still be checked
    // after the built-in groups are gone.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !n.starts_with("User"); }), names.end());
    // Lower-cased order; "Pad" and "pad" compare equal and keep the order they were made in.
    EXPECT_EQ(names, (std::vector<std::string>{"User · a", "User · apple", "User · Bass", "User · My Lead", "User · Other",
                                               "User · Pad", "User · pad", "User · Zed"}));
    EXPECT_EQ(catalog_count(catalog), "461");
}

TEST(WavetableListing, LowerCaseFollowsUnicode) {
    EXPECT_EQ(unicode_lower("ÄÖÜ Straße ÉCLAIR"), "äöü straße éclair");
    // Lower-casing can lengthen the text: this one letter becomes an i followed by a combining
    // dot.
    EXPECT_EQ(unicode_lower("İ"), "i\u0307");
    // The capital sigma has two lower-case forms: the one that ends a word becomes ς, the one that
    // starts the next word becomes σ. A letter-by-letter mapping would fail here.
    EXPECT_EQ(unicode_lower("ΟΔΟΣ ΣΑ"), "οδος σα");
    // A byte that is not valid UTF-8 passes through unchanged, and the text after it is still
    // handled.
    EXPECT_EQ(unicode_lower("Bad \xff byte"), "bad \xff byte");
}

// The clock is a parameter, so the seed and the pick can be checked against fixed values; the same
// time gives the same table.
TEST(WavetableListing, RandomPickFollowsTheClock) {
    testing::TemporaryFolder data;
    const auto catalog = build_wavetable_catalog(std::nullopt, data.path());
    using namespace std::chrono;
    const system_clock::time_point epoch{};
    EXPECT_EQ(wavetable_pick_seed(epoch), 0u);
    // A time before the epoch gives seed 0 instead of wrapping to a huge unsigned number.
    EXPECT_EQ(wavetable_pick_seed(epoch - seconds(3)), 0u);
    // The expected value equals 5 XOR 300: 300 is 256 + 32 + 8 + 4, and 5 clears the 4 and sets
    // the 1, which gives 297.
    EXPECT_EQ(wavetable_pick_seed(epoch + seconds(5) + nanoseconds(300)), 297u);
    EXPECT_EQ(wavetable_pick_seed(epoch + seconds(5) + nanoseconds(399)), 297u);  // steps of 100 ns
    // Seed 0 picks index 23, so the seed is not used directly as an index.
    EXPECT_EQ(random_wavetable(catalog, epoch), R"({"index":23,"name":"Tovir 4"})");
    EXPECT_EQ(random_wavetable(catalog, epoch + seconds(5) + nanoseconds(300)), R"({"index":44,"name":"Lumiroe 4"})");
    // Without a time argument the result varies from run to run, so only its range is checked.
    const auto now = nlohmann::json::parse(random_wavetable(catalog));
    EXPECT_LT(now["index"].get<std::uint64_t>(), 451u);
}

}  // namespace
}  // namespace tamberline::host
