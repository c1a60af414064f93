/*
 * Follows a patch through saving and loading: save_patch cleans the name and category, picks the
 * folder and writes the file, and load_tampatch hands back the parameter text. The tests read the
 * saved file again with parse_patch_file to compare the stored fields with the path. They also pin
 * down the refusals and their wording, along with what a second save under the same file name
 * does.
 */
#include "library/patch_document.hpp"
#include "library/patch_saving.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;

TEST(SavePatch, WritesIntoTheCategoryFolder) {
    testing::TemporaryDataFolder data;
    // The stored name is only trimmed, while the file name also turns the inner space into an
    // underscore. The category is trimmed segment by segment, so " Bass / Deep " becomes two
    // folders.
    const auto saved = save_patch(" Deep Lead ", " Bass / Deep ", "Dark", "  {\"k\":1}  ");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, data.users() / "Bass" / "Deep" / "Deep_Lead.tamberline");
    const auto d = parse_patch_file(*saved);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Deep Lead");
    EXPECT_EQ(d->category, "Bass/Deep");
    EXPECT_EQ(d->bank, "Users/Bass/Deep");
    EXPECT_EQ(d->mood, "Dark");
    EXPECT_EQ(d->author, "Tamberline");
    EXPECT_EQ(d->origin, "user");
    EXPECT_EQ(d->designer, "");
    EXPECT_FALSE(d->slot);
    EXPECT_EQ(load_tampatch(saved->string()), "{\"k\":1}");

    // A blank category goes to "My Patches", whereas user_patch_dir given an empty category
    // answers "Untitled".
    const auto blank_folder = save_patch("Pad", "   ", "", "{}");
    EXPECT_EQ(blank_folder, data.users() / "My Patches" / "Pad.tamberline");
    EXPECT_EQ(parse_patch_file(*blank_folder)->bank, "Users/My Patches");
}

TEST(SavePatch, RefusalsAndReplacement) {
    testing::TemporaryDataFolder data;
    EXPECT_EQ(save_patch("  \t ", "Leads", "", "{}").error(), "a patch needs a name");
    // The name is checked before any folder is made, so a refused save leaves nothing behind.
    EXPECT_FALSE(fs::exists(data.patches()));

    ASSERT_TRUE(save_patch("Warm Pad", "Pads", "", "{\"first\":1}"));
    ASSERT_TRUE(save_patch("Warm_Pad", "Pads", "", "{\"second\":2}"));  // the same file name
    EXPECT_EQ(load_tampatch((data.users() / "Pads" / "Warm_Pad.tamberline").string()), "{\"second\":2}");
    // One entry also shows that no helper file stays beside the patch.
    EXPECT_EQ(std::distance(fs::directory_iterator(data.users() / "Pads"), fs::directory_iterator()), 1);

    // Parameter text is carried, never judged: the empty one is saved and only refused on loading.
    const auto empty = save_patch("Empty", "Pads", "", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(load_tampatch(empty->string()).error(), empty->string() + ": the patch has no parameter block");
    const auto broken = save_patch("Broken", "Pads", "", "{not json");
    EXPECT_EQ(load_tampatch(broken->string()), "{not json");

    // 300 characters exceed the usual 255-byte limit for one file name; the error quotes the final
    // path.
    const std::string long_name(300, 'x');
    const fs::path too_long = data.users() / "Pads" / (long_name + ".tamberline");
    EXPECT_EQ(save_patch(long_name, "Pads", "", "{}").error(), too_long.string() + ": File name too long");
}

TEST(LoadPatch, GuardsTheRoot) {
    testing::TemporaryDataFolder data;
    fs::create_directories(data.patches());
    // A complete, readable patch, so its location is the one reason left to refuse it.
    std::ofstream(data.path() / "Out.tamberline") << "format = tamberline-patch\nversion = 1\nparams = {}\n";
    const std::string outside = (data.path() / "Out.tamberline").string();
    EXPECT_EQ(load_tampatch(outside).error(), outside + " is outside the patch folder");
    const std::string missing = (data.patches() / "factory" / "Gone.tamberline").string();
    EXPECT_EQ(load_tampatch(missing).error(), missing + ": No such file or directory");
    EXPECT_EQ(load_tampatch("Pad.txt").error(), "not a patch file: Pad.txt");
    // Lies beside the user folder, not in it: loading accepts the whole patch folder. Trimming
    // affects the ends of the value, so the space inside the braces stays.
    std::ofstream(data.patches() / "Factory.tamberline") << "format = tamberline-patch\nversion = 1\nparams = { } \n";
    EXPECT_EQ(load_tampatch((data.patches() / "Factory.tamberline").string()), "{ }");
}

}  // namespace
}  // namespace tamberline::library
