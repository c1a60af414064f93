/*
 * Pins down the text rules behind sequence names and the guard on sequence paths.
 * sanitize_file_name makes one safe path segment, to_single_line and trim_white_space tidy text
 * meant for display, and they differ on purpose in what they treat as blank or forbidden. The
 * guard test builds a real folder tree, then checks refusals and the resolved path of an accepted
 * file.
 */
#include "library/file_names.hpp"
#include "library/path_guards.hpp"
#include "library/unicode_text.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/temporary_folder.hpp"

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;

TEST(FileNameRules, SanitizeFileName) {
    // Letters and digits of other scripts stay, but "€", "&" and a no-break space become
    // underscores. " . .Lead" keeps one dot, so stripping the front does not go on until no dot is
    // left. Reserved Windows device names are matched without regard to case and by the part
    // before the dot: "Com1.old" gets an underscore at its end, "Com10" is no device.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" . . ", "Untitled"},
        {"", "Untitled"},
        {" ..Lead.. ", "Lead"},
        {" . .Lead", ".Lead"},
        {"Ü ж ² Ⅻ ١", "Ü ж ² Ⅻ ١"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"Drum & Bass", "Drum _ Bass"},
        {"tab\there", "tab_here"},
        {"nb\u00A0sp", "nb_sp"},
        {"€uro!", "_uro_"},
        {"con", "con_"},
        {"Com1.old", "Com1.old_"},
        {"Com10", "Com10"},
        {"lpt9.", "lpt9_"},
        {"Keep-it_1.2", "Keep-it_1.2"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(sanitize_file_name(std::string(in)), out) << in;
}

TEST(FileNameRules, SingleLineAndTrim) {
    // Each control character becomes one space, so "\r\n" leaves two.
    EXPECT_EQ(to_single_line("a\nb\r\nc\td\x7f"), "a b  c d ");
    EXPECT_EQ(to_single_line(""), "");
    // U+0085 is a control character and is replaced; U+2028 is not and stays, though trimming
    // treats its neighbour U+2029 as white space.
    EXPECT_EQ(to_single_line("x\u2028y\u0085"), "x\u2028y ");
    EXPECT_EQ(trim_white_space("\u3000 \t Acid Line \n\u00A0"), "Acid Line");
    // Control characters are not white space, so they shield the spaces between them.
    EXPECT_EQ(trim_white_space("\x01 x \x01"), "\x01 x \x01");
    EXPECT_EQ(trim_white_space(" \u2029 "), "");
}

TEST(SequencePathGuard, RefusalsInOrder) {
    testing::TemporaryFolder dir;
    const fs::path root = dir.path() / "sequences";
    fs::create_directories(root / "Acid");
    std::ofstream(root / "Acid" / "a.tamseq") << "{}";
    std::ofstream(root / "Acid" / "b.TAMSEQ") << "{}";
    // This file and the one in "sequences-other" really exist, so the refusals below come from
    // their location and not from a failed lookup.
    std::ofstream(dir.path() / "outside.tamseq") << "{}";
    fs::create_directories(dir.path() / "sequences-other");
    std::ofstream(dir.path() / "sequences-other" / "c.tamseq") << "{}";
    fs::create_symlink(dir.path() / "outside.tamseq", root / "Acid" / "link.tamseq");

    const std::string r = root.string();
    // "factory:x.tamseq" has a valid extension and is still refused as factory, so the prefix
    // comes first; it is matched with its exact case.
    const std::pair<std::string, std::string> refusals[] = {
        {"factory:3", "factory sequences cannot be renamed or deleted"},
        {"factory:999", "factory sequences cannot be renamed or deleted"},
        {"factory:x.tamseq", "factory sequences cannot be renamed or deleted"},
        {"factory", "not a sequence file: factory"},
        {"Factory:7", "not a sequence file: Factory:7"},
        {r + "/Acid/b.TAMSEQ", "not a sequence file: " + r + "/Acid/b.TAMSEQ"},
        {r + "/Acid/.tamseq", "not a sequence file: " + r + "/Acid/.tamseq"},
        {r + "/Acid/none.tamseq", r + "/Acid/none.tamseq: No such file or directory"},
        {r + "/../outside.tamseq", r + "/../outside.tamseq is outside the sequence folder"},
        {r + "/Acid/link.tamseq", r + "/Acid/link.tamseq is outside the sequence folder"},
        {(dir.path() / "sequences-other" / "c.tamseq").string(),
         (dir.path() / "sequences-other" / "c.tamseq").string() + " is outside the sequence folder"},
    };
    for (const auto& [id, message] : refusals) {
        const auto resolved = resolve_sequence_path(id, root);
        ASSERT_FALSE(resolved) << id;
        EXPECT_EQ(resolved.error(), message);
    }
    const auto inside = resolve_sequence_path(r + "/Acid/../Acid/a.tamseq", root);
    ASSERT_TRUE(inside) << inside.error();
    EXPECT_EQ(*inside, fs::canonical(root / "Acid" / "a.tamseq"));

    const auto no_root = resolve_sequence_path(r + "/Acid/a.tamseq", dir.path() / "missing");
    EXPECT_EQ(no_root.error(), (dir.path() / "missing").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tamberline::library
