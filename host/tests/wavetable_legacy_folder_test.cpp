/*
 * Builds small folder trees under a TemporaryFolder and checks which `Info/patches` folder the
 * legacy search returns, if any. Three tests hand their starting folders to search(); the last one
 * changes the working folder and lets find_legacy_folder() begin there. Starts are tried in the
 * order given, and the climb from one start is finished before the next start is looked at.
 */
#include "host/legacy_folder.hpp"

#include <gtest/gtest.h>

#include "host/tests/wavetable_test_files.hpp"

namespace tamberline::host {
namespace {

using testing::TemporaryFolder;
using testing::write_file;

std::optional<std::filesystem::path> search(std::vector<std::filesystem::path> starts) {
    return find_legacy_folder_from(starts);
}

TEST(LegacyFolder, AcceptsOnlyALowerCaseHydraEntry) {
    struct Case {
        const char* entry;
        bool folder;
        bool accepted;
    };
    // The match is on the exact ending: upper case, a further `.bak` and a name that is nothing
    // but `.hydra` are refused, while a folder with the right ending counts like a file.
    for (const Case c : {Case{"bank.HYDRA", false, false}, Case{"bank.hydra", false, true},
                         Case{"set.hydra", true, true}, Case{".hydra", false, false},
                         Case{"bank.hydra.bak", false, false}}) {
        // A fresh root per case, so that an accepted entry from one case cannot satisfy the next.
        const TemporaryFolder root;
        const auto patches = root.path() / "Info" / "patches";
        if (c.folder) {
            std::filesystem::create_directories(patches / c.entry);
        } else {
            write_file(patches / c.entry, "x");
        }
        EXPECT_EQ(search({root.path()}).has_value(), c.accepted) << c.entry;
    }
}

TEST(LegacyFolder, LooksAtTheStartingFolderAndFiveParents) {
    const TemporaryFolder root;
    // Counting up from g, the parents are f, e, d, c and b, so a/b is the fifth and a is the
    // sixth.
    const auto start = root.path() / "a/b/c/d/e/f/g";
    std::filesystem::create_directories(start);
    write_file(root.path() / "a/Info/patches/old.hydra", "x");  // sixth parent: out of reach
    EXPECT_EQ(search({start}), std::nullopt);
    // The program's folder, searched second, reaches it.
    EXPECT_EQ(search({start, root.path() / "a/b"}), root.path() / "a/Info/patches");

    write_file(root.path() / "a/b/Info/patches/bank.hydra", "x");  // fifth parent
    EXPECT_EQ(search({start}), root.path() / "a/b/Info/patches");
    EXPECT_EQ(search({start, start}), root.path() / "a/b/Info/patches");
}

TEST(LegacyFolder, WorkingFolderWinsEvenWhenFurtherUp) {
    const TemporaryFolder root;
    write_file(root.path() / "work/Info/patches/a.hydra", "x");
    write_file(root.path() / "program/x/y/Info/patches/b.hydra", "x");
    std::filesystem::create_directories(root.path() / "work/1/2/3");
    // The first start has to climb three parents to reach work, while the second has its match in
    // place, yet the first wins.
    EXPECT_EQ(search({root.path() / "work/1/2/3", root.path() / "program/x/y"}),
              root.path() / "work/Info/patches");
    // An unreadable start only moves the search on.
    EXPECT_EQ(search({root.path() / "missing", root.path() / "program/x/y"}),
              root.path() / "program/x/y/Info/patches");
}

TEST(LegacyFolder, SearchStartsAtTheWorkingFolder) {
    const TemporaryFolder root;
    write_file(root.path() / "Info/patches/bank.hydra", "x");
    std::filesystem::create_directories(root.path() / "deep/er");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path() / "deep/er");
    const auto found = find_legacy_folder();
    // The working folder belongs to the whole process, so it is put back before the assertions: a
    // failing ASSERT_TRUE returns at once and would leave later tests in a deleted folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(found);
    // Compares the folders themselves rather than their spelling, since the working folder may be
    // reported with symbolic links resolved.
    EXPECT_TRUE(std::filesystem::equivalent(*found, root.path() / "Info/patches"));
}

}  // namespace
}  // namespace tamberline::host
