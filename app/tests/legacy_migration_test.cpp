#include "app/legacy_migration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;

class Migration : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tamberline-migration-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        bank_ = dir_ / "bank";
        data_ = dir_ / "data";
        fs::create_directories(bank_ / "converted");
        fs::create_directories(data_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    std::string migrate() {
        ::testing::internal::CaptureStderr();
        migrate_legacy_user_patches(bank_, data_);
        return ::testing::internal::GetCapturedStderr();
    }
    fs::path dir_;
    fs::path bank_;
    fs::path data_;
};

TEST_F(Migration, CopiesTheTreeOnceAndSaysHowMany) {
    const fs::path user = bank_ / "converted" / "user";
    for (const char* f : {"a.tamberline", "b.tamberline", "c.txt", "sub/d.tamberline", "sub/e.tamberline"})
        touch(user / f);
    EXPECT_EQ(migrate(), "tamberline: copied 5 user patches to " + (data_ / "patches").string() + "\n");
    EXPECT_TRUE(fs::exists(data_ / "patches" / "user" / "sub" / "e.tamberline"));
    touch(user / "later.tamberline");
    EXPECT_EQ(migrate(), "");  // the target exists now
    EXPECT_FALSE(fs::exists(data_ / "patches" / "user" / "later.tamberline"));
}

TEST_F(Migration, EmptySourcePlainFileAndNoSource) {
    EXPECT_EQ(migrate(), "");  // no converted/user
    EXPECT_FALSE(fs::exists(data_ / "patches" / "user"));
    fs::create_directories(bank_ / "converted" / "user");
    EXPECT_EQ(migrate(), "");
    EXPECT_TRUE(fs::is_directory(data_ / "patches" / "user"));

    fs::remove_all(data_ / "patches");
    touch(bank_ / "converted" / "user" / "a.tamberline");
    touch(data_ / "patches" / "user");  // a plain file named user
    EXPECT_EQ(migrate(), "");
    EXPECT_TRUE(fs::is_regular_file(data_ / "patches" / "user"));
}

TEST_F(Migration, ALinkBackIntoTheTreeIsNotFollowed) {
    const fs::path source = dir_ / "src";
    touch(source / "a.tamberline");
    fs::create_directory_symlink(source, source / "loop");
    std::uint64_t copied = 0;
    copy_dir_recursive(source, dir_ / "out", copied);
    EXPECT_EQ(copied, 1u);
    EXPECT_FALSE(fs::exists(dir_ / "out" / "loop"));
}

// A folder link out of the tree (here to an ancestor of the tree, which holds it again) is not
// followed, and a file larger than a patch may be is not copied: holes are never filled in.
TEST_F(Migration, LinksOutOfTheTreeAndHugeFilesAreLeftBehind) {
    const fs::path user = bank_ / "converted" / "user";
    touch(user / "a.tamberline");
    touch(user / "sub" / "b.tamberline");
    fs::create_directory_symlink(bank_, user / "sub" / "up");
    std::ofstream(user / "huge.tamberline").close();
    fs::resize_file(user / "huge.tamberline", std::uintmax_t{1} << 30);
    EXPECT_EQ(migrate(), "tamberline: copied 2 user patches to " + (data_ / "patches").string() + "\n");
    const fs::path target = data_ / "patches" / "user";
    EXPECT_TRUE(fs::is_regular_file(target / "sub" / "b.tamberline"));
    EXPECT_FALSE(fs::exists(target / "sub" / "up"));
    EXPECT_FALSE(fs::exists(target / "huge.tamberline"));
}

// A source that cannot be listed leaves no target behind; an entry that cannot be copied is
// skipped and the rest of its folder still is.
TEST_F(Migration, UnlistableSourceCreatesNothingAndAFailedEntryIsSkipped) {
    touch(dir_ / "plain");
    std::uint64_t copied = 0;
    copy_dir_recursive(dir_ / "plain", dir_ / "out", copied);
    EXPECT_EQ(copied, 0u);
    EXPECT_FALSE(fs::exists(dir_ / "out"));

    const fs::path source = dir_ / "src";
    for (const char* f : {"a.tamberline", "b.tamberline", "c.tamberline", "sub/d.tamberline"}) touch(source / f);
    fs::create_symlink(dir_ / "missing", source / "broken.tamberline");
    touch(dir_ / "out" / "b.tamberline" / "occupied");  // a folder where a file should go
    copy_dir_recursive(source, dir_ / "out", copied);
    EXPECT_EQ(copied, 3u);
    for (const char* f : {"a.tamberline", "c.tamberline", "sub/d.tamberline"}) EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / f)) << f;
    EXPECT_FALSE(fs::exists(dir_ / "out" / "broken.tamberline"));
}

}  // namespace
}  // namespace tamberline::app
