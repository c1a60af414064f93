/*
 * Checks how the patch folders are listed: which files count as patches, the order they come in,
 * how they split into converted, factory and user groups, and that a second listing notices what
 * changed on disk. The listing tests write small patches, call read_patch_library and compare the
 * names or paths that come back. A TemporaryDataFolder is created first in each of them because
 * users_dir() and its siblings are expected to point inside it. The last test needs no disk and
 * covers the percent arithmetic and the JSON text of progress reports.
 */
#include "library/data_dir.hpp"
#include "library/factory_bank.hpp"
#include "library/patch_listing.hpp"
#include "library/patch_progress.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;

// The name goes in unescaped, so it must be a single line. The temporary stream closes at the end
// of its statement, which means the file is complete before a listing can read it.
void write_patch(const fs::path& path, const std::string& name) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "format = tamberline-patch\nversion = 1\nname = " << name << "\nparams = {}\n";
}

// Keeps the listing's order, so comparing the result checks sorting as well as content.
std::vector<std::string> names_of(const PatchFiles& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.second.name);
    return names;
}

TEST(PatchListing, WalksSortsAndKeepsWhatParses) {
    testing::TemporaryDataFolder data;
    const fs::path users = data.users();
    write_patch(users / "Leads" / "Soft" / "Glass.tamberline", "Glass");
    // Relies on a case-sensitive file system; otherwise this write would land on Glass.tamberline
    // and replace its text.
    write_patch(users / "Leads" / "Soft" / "Glass.TAMBERLINE", "upper case");
    write_patch(users / "Leads" / "Soft" / "Glass.tamberline.", "final dot");
    write_patch(users / "Leads" / ".tamberline", "bare extension");
    // A space sorts before a slash, so comparing whole strings would put "Bass 2/a" ahead of
    // "Bass/z". Comparing components puts "Bass" first, being a prefix of "Bass 2".
    write_patch(users / "Bass 2" / "a.tamberline", "Bass 2 a");
    write_patch(users / "Bass" / "z.tamberline", "Bass z");
    write_patch(users / "Keys" / "z.tamberline", "Keys z");
    write_patch(users / "Keys.tamberline", "Keys beside");
    write_patch(users / "Folder.tamberline" / "Inside.tamberline", "in a folder named like a patch");
    write_patch(users / "Pad.old.tamberline", "old");
    // Has no params line, so it does not parse and is left out without failing the listing.
    std::ofstream(users / "Damaged.tamberline") << "format = tamberline-patch\nversion = 1\n";
    write_patch(data.patches() / "Elsewhere" / "Stray.tamberline", "stray");
    write_patch(data.path() / "linked" / "Far.tamberline", "Far");
    fs::create_directory_symlink(data.path() / "linked", users / "Linked");
    // Glass and the others are expected once each, so the loop must not list them a second time
    // either.
    fs::create_directory_symlink(users, users / "Leads" / "Loop");  // a cycle: the walk still ends

    const PatchLibrary library = read_patch_library(no_progress());
    EXPECT_TRUE(library.converted.empty());
    EXPECT_TRUE(library.factory.empty());
    EXPECT_EQ(names_of(library.user), (std::vector<std::string>{"Bass z", "Bass 2 a", "in a folder named like a patch",
                                                                "Keys z", "Keys beside", "Glass", "Far", "old"}));
    EXPECT_EQ(library.user[5].first, users / "Leads" / "Soft" / "Glass.tamberline");
    EXPECT_EQ(library.user[6].first, users / "Linked" / "Far.tamberline");  // joined as walked, not resolved
}

TEST(PatchListing, GroupsComeInTheirOrder) {
    testing::TemporaryDataFolder data;
    write_patch(users_dir() / "A.tamberline", "user");
    write_patch(factory_dir() / "Pads" / "B.tamberline", "factory");
    write_patch(converted_dir() / "zzz" / "C.tamberline", "converted");
    const PatchLibrary library = read_patch_library(no_progress());
    EXPECT_EQ(names_of(library.converted), std::vector<std::string>{"converted"});
    EXPECT_EQ(names_of(library.factory), std::vector<std::string>{"factory"});
    EXPECT_EQ(names_of(library.user), std::vector<std::string>{"user"});
}

// A listing reads again only the files that changed, and any change of a file is seen: one written in
// place with the same size, one put in place by a rename, one removed.
TEST(PatchListing, SeesEveryChangeSinceTheLastListing) {
    testing::TemporaryDataFolder data;
    const fs::path users = data.users();
    write_patch(users / "a.tamberline", "Aaaa");
    write_patch(users / "b.tamberline", "Bbbb");
    write_patch(users / "c.tamberline", "Cccc");
    EXPECT_EQ(names_of(read_patch_library(no_progress()).user), (std::vector<std::string>{"Aaaa", "Bbbb", "Cccc"}));
    // The new name has the same length, so the size stays equal. Moving the time on by a second
    // keeps the change visible even if both writes got the same timestamp.
    write_patch(users / "a.tamberline", "Dddd");
    fs::last_write_time(users / "a.tamberline", fs::last_write_time(users / "a.tamberline") + std::chrono::seconds(1));
    write_patch(users / "new.tamberline", "Eeee");
    fs::rename(users / "new.tamberline", users / "b.tamberline");
    fs::remove(users / "c.tamberline");
    EXPECT_EQ(names_of(read_patch_library(no_progress()).user), (std::vector<std::string>{"Dddd", "Eeee"}));
}

TEST(FactoryBank, FolderBelowThePatches) {
    testing::TemporaryDataFolder data;
    EXPECT_EQ(factory_dir(), data.patches() / "factory");
}

TEST(PatchProgress, PercentAndPayload) {
    struct Case {
        std::uint64_t done, total;
        std::uint32_t percent;
    };
    // Percentages round down: 1999 of 2000 is 99.95 and gives 99, so 100 means finished. A total
    // of 0 counts as done, and 7 of 3 is capped at 100. The UINT64_MAX rows would overflow 64 bits
    // if done were simply multiplied by 100.
    const std::vector<Case> cases = {{0, 2000, 0},  {1999, 2000, 99}, {2000, 2000, 100}, {1, 3, 33},
                                     {2, 3, 66},    {5, 0, 100},      {0, 0, 100},       {7, 3, 100},
                                     {UINT64_MAX, UINT64_MAX, 100},   {UINT64_MAX / 2, UINT64_MAX, 49}};
    for (const Case& c : cases) EXPECT_EQ(progress_percent(c.done, c.total), c.percent) << c.done << " of " << c.total;
    EXPECT_EQ(patch_progress_json(patch_progress("listing", 0, 2000)),
              R"({"stage":"listing","done":0,"total":2000,"percent":0})");
    EXPECT_EQ(patch_progress_json(patch_progress("a\"b", 1, 1)), R"({"stage":"a\"b","done":1,"total":1,"percent":100})");
}

}  // namespace
}  // namespace tamberline::library
