/*
 * Checks how one bank archive becomes a list of named patches, from the whole archive down to the
 * bytes of an entry and the lines of its title list. The archive tests write a bank, read it back
 * and compare either the patch names in order or the described error. The later tests call the
 * entry parser, the category and designer lookups and the title scanner directly on literal text.
 * Reading is all or nothing: one bad entry costs the whole bank.
 */
#include "banks/hydra/bank_reader.hpp"

#include <gtest/gtest.h>

#include "banks/hydra/archive.hpp"
#include "banks/hydra/title_list.hpp"
#include "banks/hydra/tests/bank_fixture.hpp"
#include "testsupport/temporary_data_folder.hpp"

namespace tamberline::banks::hydra {
namespace {

namespace fs = std::filesystem;
using testing::patch_entry;
using testing::write_bank;

struct HydraBankReader : ::testing::Test {
    tamberline::testing::TemporaryDataFolder folder;
    fs::path bank = folder.path() / "Test.hydra";

    // A failed read yields an empty list but is also recorded as a test failure, so a test that
    // expects no patches cannot pass on an unreadable bank.
    std::vector<std::string> names() {
        const auto patches = read_patch_zip(bank);
        EXPECT_TRUE(patches) << (patches ? "" : describe(patches.error()));
        std::vector<std::string> found;
        for (const HydraPatch& p : patches.value_or(std::vector<HydraPatch>{})) found.push_back(p.name);
        return found;
    }
    // Returns "read" on success, which matches no expected error text, so a bank that is wrongly
    // accepted shows up in the comparison.
    std::string failure() {
        const auto patches = read_patch_zip(bank);
        return patches ? "read" : describe(patches.error());
    }
};

TEST_F(HydraBankReader, PatchEntriesInByteOrderOfTheirStoredNames) {
    write_bank(bank, {{"b.patch", patch_entry(0, "bee")},
                      {"a.patch", patch_entry(0, "ay")},
                      {"x.PATCH", patch_entry(0, "upper")},
                      {"LIST.XML", "<patch name=\"no\" id=\"0\"/>"},
                      {"Pads/list.xml", "<patch name=\"no\" id=\"0\"/>"},
                      {"notes.txt", "ignored"},
                      {"B.patch", patch_entry(0, "capital")},
                      {"Pads/001.patch", patch_entry(3, "")}});
    // 'B' and 'P' sort before the small letters. The patch with an empty name takes its entry
    // name, folder included. "capital" at position 0 also shows that neither LIST.XML nor
    // Pads/list.xml served as the title list, since both name id 0 "no".
    EXPECT_EQ(names(), (std::vector<std::string>{"capital", "Pads/001.patch", "ay", "bee"}));
}

TEST_F(HydraBankReader, AnArchiveWithoutPatchEntriesHasNoPatches) {
    write_bank(bank, {{"readme.txt", "hello"}, {"list.xml", "<patch name=\"Lonely\" id=\"0\"/>\n"}});
    EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(HydraBankReader, TitlesNameEntriesByPosition) {
    const std::string titles =
        "<?xml version=\"1.0\"?>\n"
        "<patches>\r\n"
        "  <patch name=\"Zero\" id=\"0\"/>\r\n"
        "  <patch name=\"One\" id=\"1\"/>\n"
        "  <patch name=\"Unused\" id=\"9\"/>\n"
        "  <patch id=\"2\"/>\n"
        "  <patch name=\"\" id=\"3\"/>\n"
        "  <patch name=\"Rock &amp;amp; Roll\" id=\"1\"/>";  // the later title of id 1 wins
    write_bank(bank, {{"d.patch", patch_entry(0, "dee")},
                      {"list.xml", titles},
                      {"c.patch", patch_entry(0, "cee")},
                      {"b.patch", patch_entry(0, "bee")},
                      {"a.patch", patch_entry(0, "ay")}});
    // Ids are positions after sorting: a.patch is 0 and d.patch is 3. The doubled escape is
    // decoded once, leaving "&amp;". Id 2 has no title and keeps "cee", while the empty title of
    // id 3 displaces "dee" and the entry name then fills in. Id 9 matches no entry and is ignored.
    EXPECT_EQ(names(), (std::vector<std::string>{"Zero", "Rock &amp; Roll", "cee", "d.patch"}));
}

TEST_F(HydraBankReader, OneBadEntryFailsTheBank) {
    struct Case {
        std::vector<testing::FixtureEntry> entries;
        std::string failure;
    };
    // The ten-byte entry is long enough but has no zero byte after its name, which is reported as
    // length 0. The first case puts a good patch before the bad one to show that it is not
    // returned alone.
    const std::vector<Case> cases = {
        {{{"a.patch", patch_entry(0, "fine")}, {"b.patch", std::string("\0\0\0\0\x01", 5)}}, "patch too short: 5 bytes"},
        {{{"b.patch", std::string("\0\0\0\0\x01name!", 10)}}, "patch name length 0 out of range"},
        {{{"a.patch", std::string("\0\0\0\0", 4)}}, "patch too short: 4 bytes"},
    };
    for (const Case& c : cases) {
        write_bank(bank, c.entries);
        EXPECT_EQ(failure(), c.failure);
    }
}

TEST_F(HydraBankReader, ADamagedOrMissingArchiveFailsTheBank) {
    // Every entry is read through, so damage in one that plays no role still counts.
    write_bank(bank, {{"a.patch", patch_entry(0, "fine")}, {"notes.txt", "some notes of the author"}});
    testing::damage_stored_content(bank, "some notes of the author");
    EXPECT_EQ(failure(), "I/O error: CRC error");

    std::ofstream(bank, std::ios::trunc) << "not an archive at all, but long enough to be looked at";
    EXPECT_EQ(failure(), "zip error: Not a zip archive");

    // The file has to go first, because a folder cannot be created where a file stands.
    fs::remove(bank);
    EXPECT_EQ(failure(), "I/O error: No such file or directory");
    fs::create_directories(bank);
    EXPECT_EQ(failure(), "I/O error: not a regular file");
}

TEST_F(HydraBankReader, AnEntryLargerThanTheCeilingIsRefusedUnread) {
    // One byte over the limit, and deflated so that the run of zeros takes little room on disk.
    // The error counts entries from 0 in archive order, so big.bin is entry 1, and it is refused
    // although it is no patch.
    write_bank(bank, {{"a.patch", patch_entry(0, "fine")}, {"big.bin", std::string(max_entry_bytes + 1, '\0'), true}});
    EXPECT_EQ(failure(), "I/O error: entry 1 of " + std::to_string(max_entry_bytes + 1) +
                             " bytes is larger than a bank entry may be");
}

TEST(HydraPatchEntry, FieldsOfOneEntry) {
    // 21 bytes: 4 for the little-endian float, 1 for the category, 9 for the name, 1 for its
    // terminator and 6 for the body. Only the first zero after the name ends it; the one inside
    // the body is kept.
    const auto patch = parse_hydra_patch(std::string("\x00\x00\x80\x3f\x12Warm\xff Pad\0body\0!", 21));
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->header_float, 1.0f);
    EXPECT_EQ(patch->category_code, 0x12);
    EXPECT_EQ(patch->name, "Warm\xEF\xBF\xBD Pad");
    EXPECT_EQ(patch->body, std::string("body\0!", 6));

    // Float, category and a lone terminator make six bytes, the shortest entry accepted.
    const auto smallest = parse_hydra_patch(std::string("\0\0\0\0\x05\0", 6));
    ASSERT_TRUE(smallest);
    EXPECT_EQ(smallest->name, "");
    EXPECT_EQ(smallest->body, "");
}

TEST(HydraPatchEntry, CategoryNamesAndDesignerCodes) {
    EXPECT_EQ(hydra_category_name(0), "Pad");
    EXPECT_EQ(hydra_category_name(3), "Bass");
    EXPECT_EQ(hydra_category_name(9), "FX");
    EXPECT_EQ(hydra_category_name(15), "Sequence");
    EXPECT_EQ(hydra_category_name(18), "Vocal");
    EXPECT_EQ(hydra_category_name(19), "Other");
    EXPECT_EQ(hydra_category_name(255), "Other");

    // The code is the last word split off by a space, when it has two or three ASCII letters. One
    // letter, four letters, a digit or a trailing space gives none, and a tab does not separate
    // words.
    for (const auto& [name, code] : std::vector<std::pair<std::string, std::string>>{
             {"Warm Pad JS", "JS"}, {"Bass", ""}, {"Pad", "Pad"}, {"Lead 2", ""}, {"Soft Keys mk", "mk"},
             {"Pad JS ", ""}, {"Pad\tJS", ""}, {"A B", ""}, {"x \xC3\xA9t", ""}, {"", ""}})
        EXPECT_EQ(short_letter_code(name), code) << name;
}

TEST(HydraTitleList, AttributesAndIds) {
    EXPECT_EQ(xml_attribute("<patch name=\"A &lt;B&gt;\"/>", "name"), "A <B>");
    // The five named entities are decoded; a numeric reference, a bare "&" and an "&amp" without
    // its semicolon stay as written.
    EXPECT_EQ(xml_attribute("<patch name=\"&quot;Q&quot; &apos;s&apos; &#65; & &amp\"/>", "name"),
              "\"Q\" 's' &#65; & &amp");
    EXPECT_EQ(xml_attribute("<patch name=\"open/>", "name"), std::nullopt);
    EXPECT_EQ(xml_attribute("<patch name='single'/>", "name"), std::nullopt);
    EXPECT_EQ(xml_attribute("<patch uid=\"7\" id=\"3\"/>", "id"), "7");  // the first key=" wins

    using Titles = std::vector<std::pair<std::string, std::uint32_t>>;
    // An id that is missing or does not fit 32 unsigned bits counts as 0, as 4294967296 does,
    // while a leading "+" is accepted. Each line gives at most one title, so "j" is lost behind
    // "i", and the tag name is case-sensitive.
    EXPECT_EQ(read_patch_tag("<patch name=\"a\" id=\"abc\"/>\n<patch name=\"b\" id=\"-1\"/>\n"
                             "<patch name=\"c\"/>\n<patch name=\"d\" id=\"+12\"/>\n"
                             "<patch name=\"e\" id=\"4294967295\"/>\n<patch name=\"f\" id=\"4294967296\"/>\n"
                             "<patch name=\"g\" id=\" 5\"/>\n<PATCH name=\"h\" id=\"1\"/>\n"
                             "<patch name=\"i\" id=\"2\"/><patch name=\"j\" id=\"3\"/>\n\n"),
              (Titles{{"a", 0}, {"b", 0}, {"c", 0}, {"d", 12}, {"e", 4294967295u}, {"f", 0}, {"g", 0}, {"i", 2}}));
    // A carriage return goes only with a line feed.
    EXPECT_EQ(read_patch_tag("<patch name=\"x\" id=\"1\"/>\r"), (Titles{{"x", 1}}));
    EXPECT_EQ(read_patch_tag("<patch name=\"x\r\" id=\"1\"/>"), (Titles{{"x\r", 1}}));
}

}  // namespace
}  // namespace tamberline::banks::hydra
