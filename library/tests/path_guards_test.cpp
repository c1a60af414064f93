/*
 * Tests the rules that turn names and paths from outside into places on disk: category to folder,
 * patch or sequence path to a checked file, export choice to a target. The guards are tried with
 * existing files in wrong places, links that lead out of the root and sibling folders with similar
 * names, so that a check on the path's text alone would fail. Exact messages are compared, which
 * also fixes the order of the checks. The component-wise order and prefix test are covered at the
 * end.
 */
#include "library/data_dir.hpp"
#include "library/path_guards.hpp"
#include "library/path_order.hpp"
#include "library/user_patch_dir.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(UserPatchDir, CategoryBecomesCleanedSegments) {
    testing::TemporaryDataFolder data;
    // A slash separates folders, a backslash is cleaned like other characters. Empty segments drop
    // out ("Pads//Soft/" gives two), but a category with none left becomes "Untitled". A segment
    // of dots also becomes "Untitled", so "../x" cannot climb out of the user folder. "con" gets
    // an underscore because Windows reserves that name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Bass / Deep  ", "Bass/Deep"},
        {"", "Untitled"},
        {"/", "Untitled"},
        {" / /  ", "Untitled"},
        {"a\\b", "a_b"},
        {"../x", "Untitled/x"},
        {". .. ./x", "Untitled/x"},
        {"Pads//Soft/", "Pads/Soft"},
        {"con/Lead", "con_/Lead"},
    };
    for (const auto& [category, expected] : cases) {
        const UserPatchFolder found = user_patch_dir(category);
        EXPECT_EQ(found.category, expected) << category;
        fs::path folder = data.users();
        // Has no loop condition: the last segment has no slash after it and leaves through the
        // break, after it has been appended.
        for (auto start = expected.begin();;) {
            const auto slash = std::find(start, expected.end(), '/');
            folder /= std::string(start, slash);
            if (slash == expected.end()) break;
            start = slash + 1;
        }
        EXPECT_EQ(found.folder, folder) << category;
    }
    EXPECT_FALSE(fs::exists(data.patches()));  // nothing is created
}

TEST(PatchGuard, RefusesWhatIsNoPatchInsideTheRoot) {
    testing::TemporaryDataFolder data;
    const fs::path users = data.users();
    const fs::path pad = users / "Pads" / "Pad.tamberline";
    touch(pad);
    // "Users2" begins with the text "Users", which a plain string prefix test would accept as
    // inside.
    touch(data.patches() / "Users2" / "Sibling.tamberline");
    touch(data.path() / "outside" / "Evil.tamberline");
    // Both links have paths that look inside the root while their targets are outside; the guard
    // has to resolve links before comparing.
    fs::create_directory_symlink(data.path() / "outside", users / "escape");
    fs::create_symlink(data.path() / "outside" / "Evil.tamberline", users / "Evil.tamberline");
    touch(users / "Lower.TAMBERLINE");

    const std::string sibling = (data.patches() / "Users2" / "Sibling.tamberline").string();
    const std::string through_folder_link = (users / "escape" / "Evil.tamberline").string();
    const std::string through_file_link = (users / "Evil.tamberline").string();
    const std::string missing = (users / "Gone.tamberline").string();
    const std::string upper = (users / "Lower.TAMBERLINE").string();
    const std::string bare = (users / ".tamberline").string();
    // Messages quote the path as it was given, not as it was resolved.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {upper, "not a patch file: " + upper},  // before the disk is asked
        {bare, "not a patch file: " + bare},
        {"no-extension", "not a patch file: no-extension"},
        {missing, missing + ": No such file or directory"},
        {sibling, sibling + " is outside the patch folder"},
        {through_folder_link, through_folder_link + " is outside the patch folder"},
        {through_file_link, through_file_link + " is outside the patch folder"},
    };
    for (const auto& [path, message] : refusals) {
        const auto resolved = resolve_patch_path(path, users);
        ASSERT_FALSE(resolved) << path;
        EXPECT_EQ(resolved.error(), message);
    }

    EXPECT_EQ(resolve_patch_path(pad.string(), users), pad);
    EXPECT_EQ(resolve_patch_path((users / ".." / "Users" / "Pads" / "Pad.tamberline").string(), users), pad);
    // The sibling refused above is accepted once the root is the folder holding both, so the root
    // decides.
    EXPECT_EQ(resolve_patch_path(sibling, data.patches()), data.patches() / "Users2" / "Sibling.tamberline");

    // The patch exists here, yet the answer names the root, which cannot be resolved.
    const fs::path no_root = data.path() / "none";
    EXPECT_EQ(resolve_patch_path(pad.string(), no_root).error(), no_root.string() + ": No such file or directory");
}

TEST(SequenceGuard, FactoryIdsAndExtension) {
    testing::TemporaryDataFolder data;
    const fs::path seq = sequences_dir() / "Techno" / "Loop.tamseq";
    touch(seq);
    // This id has no .tamseq extension either, so the factory prefix must be tested first. Without
    // the colon, "factory" is just a name with the wrong extension.
    EXPECT_EQ(resolve_sequence_path("factory:3", sequences_dir()).error(), "factory sequences cannot be renamed or deleted");
    EXPECT_EQ(resolve_sequence_path("factory", sequences_dir()).error(), "not a sequence file: factory");
    EXPECT_EQ(resolve_sequence_path(seq.string(), sequences_dir()), seq);
    touch(data.users() / "Other.tamseq");
    const std::string other = (data.users() / "Other.tamseq").string();
    EXPECT_EQ(resolve_sequence_path(other, sequences_dir()).error(), other + " is outside the sequence folder");
}

TEST(ExportTarget, FolderNameOrDefault) {
    testing::TemporaryDataFolder data;
    // An existing folder whose name ends in .tam is still treated as a folder, so the export goes
    // inside it as x.tam. "/out/Named.TAM" is taken as the target file itself, with the extension
    // matched in either case.
    fs::create_directories(data.path() / "Banks.tam");
    EXPECT_EQ(soundbank_export_path(std::nullopt, "My Bank"), exports_dir() / "My Bank.tam");
    EXPECT_EQ(soundbank_export_path(std::string(" \t "), "a/b"), exports_dir() / "a_b.tam");
    EXPECT_EQ(soundbank_export_path(std::string("rel/dir"), "x").error(), "choose a full folder path for the export: rel/dir");
    EXPECT_EQ(soundbank_export_path(std::string("/out/Named.TAM"), "x"), fs::path("/out/Named.TAM"));
    EXPECT_EQ(soundbank_export_path((data.path() / "Banks.tam").string(), "x"), data.path() / "Banks.tam" / "x.tam");
    EXPECT_EQ(soundbank_export_path(std::string(" /out "), "x"), fs::path("/out/x.tam"));
}

TEST(PathOrder, ComponentByComponentBytewise) {
    std::vector<fs::path> paths = {"/f/Keys.tamberline", "/f/Bass 2/a.tamberline", "/f/bass/a.tamberline",
                                   "/f/Keys/z.tamberline", "/f/Bass/z.tamberline", "/f/B/a.tamberline"};
    sort_by_components(paths);
    // Upper case sorts before lower case by byte value, which puts "bass" after "Keys".
    EXPECT_EQ(paths, (std::vector<fs::path>{"/f/B/a.tamberline", "/f/Bass/z.tamberline", "/f/Bass 2/a.tamberline",
                                            "/f/Keys/z.tamberline", "/f/Keys.tamberline", "/f/bass/a.tamberline"}));
    // A path begins with itself, and components must match whole, so "Users2" does not begin with
    // "Users".
    EXPECT_TRUE(path_begins_with("/x/Users/a", "/x/Users"));
    EXPECT_TRUE(path_begins_with("/x/Users", "/x/Users"));
    EXPECT_FALSE(path_begins_with("/x/Users2/a", "/x/Users"));
    EXPECT_FALSE(path_begins_with("/x", "/x/Users"));
}

}  // namespace
}  // namespace tamberline::library
