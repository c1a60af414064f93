/*
 * Checks the numbered list of wavetables and the text cleaning used for its names. The 451
 * built-in entries come first; user files follow, the bank folder's before the data folder's, each
 * folder sorted by itself. The tests fill temporary folders, build a catalog and look entries up
 * by number or by name. The process-wide catalog is built once and keeps what it found, so files
 * have to be in place before the first call.
 */
#include "host/wavetable_catalog.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "host/lossy_utf8.hpp"
#include "host/tests/wavetable_test_files.hpp"

namespace tamberline::host {
namespace {

using testing::TemporaryFolder;
using testing::write_file;

std::vector<std::string> fixture_names() {
    // The list is found through a path set by the build. If it cannot be opened the result is
    // empty, which the caller's size check catches.
    std::ifstream in(std::filesystem::path(TAMBERLINE_SOURCE_DIR) / "host/tests/fixtures/wavetable_catalog_names.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

std::vector<std::string> user_names(const WavetableCatalog& catalog) {
    std::vector<std::string> names;
    // The lookup gives null past the end, so the loop bound also keeps this dereference valid.
    for (std::uint64_t i = BUILT_IN_WAVETABLE_COUNT; i < catalog.size(); ++i) names.push_back(catalog.entry(i)->name);
    return names;
}

TEST(WavetableCatalog, BuiltInEntriesKeepTheirStoredNamesAndNumbers) {
    const TemporaryFolder data;
    const auto catalog = build_wavetable_catalog(std::nullopt, data.path());
    const auto expected = fixture_names();
    ASSERT_EQ(expected.size(), 451u);
    ASSERT_EQ(catalog.size(), 451u);
    for (std::uint64_t i = 0; i < catalog.size(); ++i) {
        const auto& entry = *catalog.entry(i);
        EXPECT_EQ(entry.name, expected[i]) << "index " << i;
        EXPECT_FALSE(entry.path);
        // The built-in range splits at 323: entry 323 is classic table 0 and entry 450 is classic
        // table 127.
        if (i < 323) {
            EXPECT_EQ(entry.table_kind, CatalogKind::FactoryTable);
            EXPECT_EQ(entry.factory_table, i);
            EXPECT_FALSE(entry.classic_table);
        } else {
            EXPECT_EQ(entry.table_kind, CatalogKind::ClassicFamily);
            EXPECT_EQ(entry.classic_table, i - 323);
            EXPECT_FALSE(entry.factory_table);
        }
    }
    EXPECT_EQ(catalog.entry(451), nullptr);
}

TEST(WavetableCatalog, OneFolderListsWavFilesInByteOrder) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> names;
    };
    // Upper case sorts first, as P is byte 0x50 and a is 0x61, and pad10 precedes pad2 because 1
    // is below 2. The extension matches in upper, lower or mixed case; a bare .wav has no name
    // before it and is left out, and a byte that is not UTF-8 becomes U+FFFD.
    const std::vector<Case> cases = {
        {{"b.wav", "Pad.WAV", "a.wav"}, {"Pad", "a", "b"}},
        {{"pad10.wav", "pad2.wav"}, {"pad10", "pad2"}},
        {{"Lead.Wav", "my.table.wav"}, {"Lead", "my.table"}},
        {{"lead.wav.bak", "lead.wave", ".wav", "lead"}, {}},
        {{"..wav", "bad\xff" "name.wav"}, {".", "bad\xEF\xBF\xBDname"}},
    };
    for (const auto& c : cases) {
        const TemporaryFolder data;
        for (const auto& file : c.files) write_file(data.path() / "wavetables" / file, "x");
        EXPECT_EQ(user_names(build_wavetable_catalog(std::nullopt, data.path())), c.names) << c.files.front();
    }
}

TEST(WavetableCatalog, BankFolderFilesComeBeforeDataFolderFiles) {
    const TemporaryFolder root;
    const auto bank = root.path() / "Info" / "patches";
    write_file(bank / "Wavetables" / "zz.wav", "x");
    std::filesystem::create_directories(bank / "Wavetables" / "folder.wav");  // listed, fails at load
    write_file(root.path() / "data" / "wavetables" / "aa.wav", "x");
    write_file(root.path() / "data" / "wavetables" / "Saw.wav", "x");

    const auto catalog = build_wavetable_catalog(bank, root.path() / "data");
    // Sorting across both folders would put Saw first; instead each folder keeps its own run,
    // numbered from 451 to 454 in all.
    EXPECT_EQ(user_names(catalog), (std::vector<std::string>{"folder", "zz", "Saw", "aa"}));
    EXPECT_EQ(catalog.entry(451)->path, bank / "Wavetables" / "folder.wav");
    EXPECT_EQ(catalog.entry(453)->table_kind, CatalogKind::WavFile);
    EXPECT_FALSE(catalog.entry(453)->factory_table);
    EXPECT_FALSE(catalog.entry(453)->classic_table);
    // A built-in table wins the lookup over a user file of the same name.
    EXPECT_EQ(catalog.find_by_name("Saw"), 3u);
    EXPECT_EQ(catalog.find_by_name("aa"), 454u);
    // Lookup by name minds upper and lower case.
    EXPECT_EQ(catalog.find_by_name("saw"), std::nullopt);
}

TEST(WavetableCatalog, LinkedFoldersCountAndMissingFoldersAreSkipped) {
    const TemporaryFolder root;
    write_file(root.path() / "elsewhere" / "linked.wav", "x");
    std::filesystem::create_directories(root.path() / "data");
    std::filesystem::create_directory_symlink(root.path() / "elsewhere", root.path() / "data" / "wavetables");
    // The bank folder does not exist, which counts as empty and not as an error.
    EXPECT_EQ(user_names(build_wavetable_catalog(root.path() / "no-bank", root.path() / "data")),
              std::vector<std::string>{"linked"});
    // A file named like the folder is not a folder.
    write_file(root.path() / "plain" / "wavetables", "x");
    EXPECT_EQ(build_wavetable_catalog(std::nullopt, root.path() / "plain").size(), 451u);
}

TEST(LossyUtf8, ReplacesEachMaximalInvalidSequence) {
    const std::string r = "\xEF\xBF\xBD";
    // A run of bytes gets one mark for as long as it could still begin a valid character: E2 82
    // gives one, but ED allows only 80 to 9F next, so ED A0 80 gives three. The literal before b
    // is split because b would be read as a further hex digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Pad \xC3\xA9t\xC3\xA9", "Pad \xC3\xA9t\xC3\xA9"},
        {"a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80" "b"},
        {"\xFF", r},
        {"x\xE2\x82", "x" + r},           // truncated sequence: one replacement
        {"\xE2\x82y", r + "y"},
        {"\xED\xA0\x80", r + r + r},      // a surrogate is no prefix of a valid sequence
        {"\xC0\xAF", r + r},               // overlong
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(lossy_utf8(bytes), text) << bytes;
}

TEST(WavetableCatalog, ProcessCatalogIsBuiltOnceAndNeverRefreshed) {
    const TemporaryFolder data;
    write_file(data.path() / "wavetables" / "first.wav", "x");
    // The first call in the process fixes the folder, so no other test in the same program may
    // call this earlier with a folder of its own.
    const auto& catalog = wavetable_catalog(data.path());
    ASSERT_GE(catalog.size(), 452u);
    EXPECT_EQ(catalog.entry(catalog.size() - 1)->name, "first");
    write_file(data.path() / "wavetables" / "later.wav", "x");
    const auto& again = wavetable_catalog(data.path());
    EXPECT_EQ(&again, &catalog);
    EXPECT_EQ(again.find_by_name("later"), std::nullopt);
}

}  // namespace
}  // namespace tamberline::host
