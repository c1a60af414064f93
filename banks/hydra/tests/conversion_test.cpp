/*
 * Runs whole conversions from a folder of banks and a mapping file to written patch documents,
 * then reads the results back. The fixture supplies the folders and a small parameter text; each
 * test writes a map and some banks, converts, and checks the report, the file names or the
 * documents. Three kinds of failure are told apart: no usable map stops everything before any
 * output, an unreadable bank ends the run but leaves earlier banks' files, and a single short
 * patch or failed write is only listed in the report.
 */
#include "banks/hydra/conversion.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "banks/hydra/tests/bank_fixture.hpp"
#include "library/patch_document.hpp"
#include "params/synth_params.hpp"
#include "testsupport/temporary_data_folder.hpp"

namespace tamberline::banks::hydra {
namespace {

namespace fs = std::filesystem;
using testing::patch_entry;
using testing::patch_with_words;
using testing::write_bank;

// "level" stands as a route's destination and in a sub-record before the top-level field, and
// "cutoff" only deeper down: the places a mapped value must not reach.
constexpr std::string_view small_params =
    R"({"mods":[{"source":"env2","dest":"level","amount":40.0},{"source":"lfo1","dest":"cutoff","amount":0.5}],)"
    R"("dfilter":{"cutoff":1000.0,"level":1.0},"level":  0.8,"pan":0.5,"glide":0,"name":"init"})";

struct HydraConversion : ::testing::Test {
    tamberline::testing::TemporaryDataFolder data;
    // This and the next path are built from data, which must therefore be declared first. Neither
    // folder exists at the start, and some tests rely on that.
    fs::path banks = data.path() / "Info" / "patches";
    fs::path out = data.path() / "out";

    // Creates the folder first because an output stream does not. A second call replaces the
    // earlier map, and the unnamed stream is closed by the end of its statement, so the conversion
    // sees the complete file.
    void map(std::string_view text) {
        fs::create_directories(banks);
        std::ofstream(banks / "hydra_map.json") << text;
    }
    std::expected<BankReport, std::string> convert(std::string_view params = small_params) {
        return convert_hydra_banks(banks, out, params);
    }
    // A document that cannot be parsed is recorded as a failure and replaced by a default one, so
    // the checks after it still run.
    library::PatchDocument read(const fs::path& path) {
        auto document = library::parse_patch_file(path);
        EXPECT_TRUE(document) << document.error();
        return document.value_or(library::PatchDocument{});
    }
    // Lists folders as well as files, so an output folder created for nothing would show. Sorted
    // because directory iteration has no fixed order.
    std::vector<std::string> files(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            names.push_back(fs::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(HydraConversion, RefusesWithoutAUsableMapAndWritesNothing) {
    // B is written before A, yet the refusal names A, the first bank in sorted order.
    write_bank(banks / "B.hydra", {{"a.patch", patch_with_words(0, "b", {1, 2})}});
    write_bank(banks / "A.hydra", {{"a.patch", patch_with_words(0, "a", {1, 2})}});
    const std::string refusal =
        (banks / "A.hydra").string() +
        ": the Hydra format is not mapped yet (no hydra_map.json next to the banks), so every converted patch would be "
        "an empty default. Nothing was written. See engine/ref/patch_mapping.md: the byte-to-parameter map is blocked "
        "on the full NRPN table.";
    EXPECT_EQ(convert().error(), refusal);
    // An empty array, two entries that each lack a usable word or param, and text with no entry at
    // all: each leaves an empty map, which is treated like a missing file.
    for (std::string_view text : {"[]", R"([{"word": 0, "scale": 2}, {"word": "x", "param": "level"}])", "not json"}) {
        map(text);
        EXPECT_EQ(convert().error(), refusal) << text;
    }
    // The entry itself would be usable; one stray byte discards the whole file.
    map("[{\"word\": 0, \"param\": \"level\"}]\xFF");  // not UTF-8
    EXPECT_EQ(convert().error(), refusal);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(HydraConversion, WritesMappedValuesIntoTheTopLevelFieldsOnly) {
    // Value is word times scale plus offset. "cutoff" and "source" exist only deeper down and
    // "name" holds a text, so these three entries change nothing.
    map(R"([{"word": 0, "param": "level"}, {"word": 1, "param": "pan", "scale": 0.01},
            {"word": 2, "param": "glide", "offset": 0.5}, {"word": 0, "param": "cutoff"},
            {"word": 0, "param": "name"}, {"word": 0, "param": "source"}, {"word": 5, "param": "pan"}])");
    write_bank(banks / "Set.hydra", {{"a.patch", patch_with_words(2, "Dark Bass KS", {65535, 100, 3, 0})},
                                     {"b.patch", patch_with_words(0, "Six", {1, 2, 3, 4, 5, 6})}});
    const auto report = convert();
    ASSERT_TRUE(report) << report.error();

    const library::PatchDocument four = read(out / "Set" / "000_Dark Bass KS.tamberline");
    // Words are taken as signed here: 65535 becomes -1.0000. Pan is 100 × 0.01 = 1.0000 and glide
    // is 3 + 0.5 = 3.5000. The two spaces after "level": survive because only the number's own
    // characters are replaced.
    EXPECT_EQ(four.params,
              R"({"mods":[{"source":"env2","dest":"level","amount":40.0},{"source":"lfo1","dest":"cutoff","amount":0.5}],)"
              R"("dfilter":{"cutoff":1000.0,"level":1.0},"level":  -1.0000,"pan":1.0000,"glide":3.5000,"name":"init"})");
    // Word 5 reaches only the patch that has six words; the second "pan" overwrites the first.
    const library::PatchDocument six = read(out / "Set" / "001_Six.tamberline");
    EXPECT_EQ(six.params,
              R"({"mods":[{"source":"env2","dest":"level","amount":40.0},{"source":"lfo1","dest":"cutoff","amount":0.5}],)"
              R"("dfilter":{"cutoff":1000.0,"level":1.0},"level":  1.0000,"pan":6.0000,"glide":3.5000,"name":"init"})");
    // The count is of writes, not of distinct fields: the six-word patch gets level, pan, glide
    // and pan again, which makes 4, while the four-word patch gets 3.
    EXPECT_EQ(write_bank_report(*report), R"({"banks":1,"written":2,"errors":[],"mappedPerPatch":4,"outDir":")" +
                                              out.string() + "\"}");

    library::PatchDocument expected;
    expected.name = "Dark Bass KS";
    expected.category = "Bass";
    expected.designer = "KS";
    expected.author = "Set";
    expected.origin = "hydra";
    expected.bank = "Set";
    expected.slot = 0;
    expected.categoryCode = 2;
    expected.params = four.params;
    // The stored words stay raw and unsigned, so 65535 is kept here although the level made from
    // it is -1.
    expected.words = std::vector<std::uint16_t>{65535, 100, 3, 0};
    EXPECT_EQ(four, expected);
}

TEST_F(HydraConversion, TheDefaultSoundKeepsItsRoutes) {
    const std::string defaults = params::write_synth_params_json(params::default_synth_params());
    // Without a route to "cutoff" in the default sound, the test would pass without proving
    // anything.
    ASSERT_NE(defaults.find(R"("dest":"cutoff")"), std::string::npos);
    map(R"([{"word": 0, "param": "cutoff"}, {"word": 0, "param": "amount"}, {"word": 0, "param": "level", "scale": 0.5}])");
    write_bank(banks / "Set.hydra", {{"a.patch", patch_with_words(0, "P", {7})}});
    const auto report = convert(defaults);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->mappedPerPatch, 1u);

    const std::string params = read(out / "Set" / "000_P.tamberline").params;
    auto converted = params::params_from_json_text(params);
    ASSERT_TRUE(converted) << converted.error();
    auto expected = params::default_synth_params();
    expected.level = 3.5f;
    // Both sides go through the same writer, so the four decimals of the converted text do not
    // count as a difference. The level is 7 × 0.5 = 3.5.
    EXPECT_EQ(params::write_synth_params_json(*converted), params::write_synth_params_json(expected));
}

TEST_F(HydraConversion, NamesNumbersAndFoldersOfTheWrittenFiles) {
    map(R"({"word": 0, "param": "level"})");  // one object, not an array
    // Sorted, the patches are Pads/001.patch, a.patch, ab.patch and b.patch, numbered 0 to 3.
    // ab.patch has a valid header but only four bytes of body, so it is skipped and its number 2
    // stays unused.
    write_bank(banks / "My_Bank.hydra",
               {{"b.patch", patch_with_words(200, " Pad/Lead \xC3\xBC ", {1})},
                {"ab.patch", std::string("\0\0\0\0\x01\0abcd", 10)},
                {"notes.txt", "notes with damage that is never read"},
                {"a.patch", patch_with_words(7, "Keys", {2})},
                {"Pads/001.patch", patch_with_words(1, "", {3, 4, 5, 6})}});
    // Reading a bank for the listings fails on such damage, but the conversion leaves entries that
    // are not patches alone.
    testing::damage_stored_content(banks / "My_Bank.hydra", "notes with damage that is never read");
    write_bank(banks / "..hydra", {{"x.patch", patch_with_words(0, "Dots", {1})}});
    write_bank(banks / "Empty.hydra", {{"readme.txt", "no patches here"}});
    write_bank(banks / "Late.HYDRA", {{"x.patch", patch_with_words(0, "Not a bank", {1})}});

    const auto report = convert();
    ASSERT_TRUE(report) << report.error();
    // Empty.hydra counts as a bank though it writes nothing; Late.HYDRA does not count, as the
    // extension is case-sensitive.
    EXPECT_EQ(report->banks, 3u);
    EXPECT_EQ(report->written, 4u);
    EXPECT_EQ(report->errors, std::vector<std::string>{"My Bank / ab.patch: body too short"});
    // In file names the outer spaces are dropped, and a slash, a dot or a non-ASCII character
    // becomes one underscore. A bank displayed as "." gets the folder "bank", since "." would mean
    // the output root itself; its documents still say ".".
    EXPECT_EQ(files(out), (std::vector<std::string>{"My Bank", "My Bank/000_Pads_001_patch.tamberline",
                                                    "My Bank/001_Keys.tamberline", "My Bank/003_Pad_Lead _.tamberline",
                                                    "bank", "bank/000_Dots.tamberline"}));
    const library::PatchDocument pads = read(out / "My Bank" / "000_Pads_001_patch.tamberline");
    EXPECT_EQ(pads.name, "Pads/001.patch");
    EXPECT_EQ(pads.category, "Arp");
    EXPECT_EQ(pads.designer, "");
    EXPECT_EQ(read(out / "My Bank" / "003_Pad_Lead _.tamberline").category, "Other");
    EXPECT_EQ(read(out / "bank" / "000_Dots.tamberline").bank, ".");

    // A second bank of the same display name writes into the same folder, replacing what matches.
    // "My Bank.hydra" sorts before "My_Bank.hydra", so the latter's files win.
    write_bank(banks / "My Bank.hydra", {{"0.patch", patch_with_words(0, "Old", {9})}, {"1.patch", patch_with_words(7, "Keys", {9})}});
    ASSERT_TRUE(convert());
    EXPECT_EQ(read(out / "My Bank" / "001_Keys.tamberline").words, std::vector<std::uint16_t>{2});
    // Shares number 000 with the other bank's first patch but not the name, so both files remain.
    EXPECT_EQ(read(out / "My Bank" / "000_Old.tamberline").words, std::vector<std::uint16_t>{9});
}

TEST_F(HydraConversion, FailuresEndTheConversion) {
    map(R"([{"word": 0, "param": "level"}])");
    EXPECT_EQ(convert_hydra_banks(data.path() / "missing", out, small_params).error(),
              (data.path() / "missing").string() + ": No such file or directory");
    // The map call above has created the folder, so it exists and merely holds no bank.
    EXPECT_EQ(convert().error(), "no .hydra banks in " + banks.string());
    EXPECT_EQ(import_hydra_task(std::nullopt, small_params).error(),
              "no .hydra banks found (Info/patches is only present in the project folder)");

    write_bank(banks / "A.hydra", {{"a.patch", patch_with_words(0, "First", {1})}});
    write_bank(banks / "B.hydra", {{"a.patch", patch_with_words(0, "Kept", {1})},
                                   {"b.patch", std::string("\0\0\0\0\x01name!", 10)}});
    // The good a.patch of B is not written either, because the bank is read in full before its
    // first file is made. A missing name terminator makes the bank unreadable, unlike a short
    // body, which costs one patch.
    EXPECT_EQ(convert().error(), (banks / "B.hydra").string() + ": patch name length 0 out of range");
    EXPECT_TRUE(fs::exists(out / "A" / "000_First.tamberline"));
    EXPECT_FALSE(fs::exists(out / "B"));

    fs::remove(banks / "B.hydra");
    fs::create_directories(banks / "B.hydra");
    EXPECT_EQ(convert().error(), (banks / "B.hydra").string() + ": I/O error: not a regular file");
}

TEST_F(HydraConversion, AFailedWriteIsReportedAndTheRestGoesOn) {
    map(R"([{"word": 0, "param": "level"}])");
    write_bank(banks / "A.hydra", {{"a.patch", patch_with_words(0, "One", {1})}, {"b.patch", patch_with_words(0, "Two", {1})}});
    // A plain file in place of the output root makes creating any folder below it fail, without
    // relying on permissions.
    std::ofstream(data.path() / "blocked") << "a file where the output root should be";
    const auto report = convert_hydra_banks(banks, data.path() / "blocked", small_params);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->banks, 1u);
    EXPECT_EQ(report->written, 0u);
    EXPECT_EQ(report->mappedPerPatch, 0u);
    const std::string folder = (data.path() / "blocked" / "A").string();
    // One error per patch, not per bank. The bank still counts as processed, but the mapped count
    // stays 0 because no patch was written.
    EXPECT_EQ(report->errors, (std::vector<std::string>{folder + ": Not a directory", folder + ": Not a directory"}));
}

}  // namespace
}  // namespace tamberline::banks::hydra
