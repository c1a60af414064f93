/*
 * Pins down what the path helpers return for odd input: bytes that are not UTF-8, an export folder
 * nobody has made yet, start paths that are no folder, and letter case in extensions. The file
 * cases work on real entries below a temporary folder with the process id in its name.
 */
#include "shell/native_dialogs.hpp"
#include "shell/path_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tamberline::shell {
namespace {

namespace fs = std::filesystem;

TEST(PathText, InvalidUtf8BecomesTheReplacementCharacter) {
    EXPECT_EQ(path_text("/home/ann/B\xC3\xA4nke"), "/home/ann/B\xC3\xA4nke");
    // A lone E4 byte is no valid UTF-8, so it alone turns into U+FFFD (EF BF BD) and the text
    // around it stays.
    EXPECT_EQ(path_text("/home/ann/B\xE4nke"), "/home/ann/B\xEF\xBF\xBDnke");
}

TEST(PathText, DefaultExportFolderIsBuiltNotCreated) {
    const auto root = fs::temp_directory_path() / ("tamberline-export-" + std::to_string(::getpid()));
    setenv("TAMBERLINE_DATA_DIR", root.c_str(), 1);
    EXPECT_EQ(default_export_dir(), (root / "patches" / "exports").string());
    EXPECT_EQ(default_export_dir(), default_export_dir());
    EXPECT_FALSE(fs::exists(root));
    unsetenv("TAMBERLINE_DATA_DIR");
}

TEST(NativeDialogs, StartFolderOnlyWhenItIsAFolder) {
    const auto root = fs::temp_directory_path() / ("tamberline-start-" + std::to_string(::getpid()));
    fs::create_directories(root / "folder");
    std::ofstream(root / "file") << "x";
    fs::create_directory_symlink(root / "folder", root / "link");
    EXPECT_EQ(start_folder_for((root / "folder").string()), (root / "folder").string());
    // A link to a folder counts as one, and its own path comes back, not its target's.
    EXPECT_EQ(start_folder_for((root / "link").string()), (root / "link").string());
    EXPECT_EQ(start_folder_for((root / "file").string()), std::nullopt);
    EXPECT_EQ(start_folder_for((root / "missing").string()), std::nullopt);
    EXPECT_EQ(start_folder_for(std::nullopt), std::nullopt);
    fs::remove_all(root);
}

TEST(NativeDialogs, ExtensionPatternsIgnoreLetterCase) {
    EXPECT_EQ(any_case_pattern("tam"), "*.[tT][aA][mM]");
    // Letters become two-case brackets; the digit has no case and stays bare.
    EXPECT_EQ(any_case_pattern("mp3"), "*.[mM][pP]3");
}

}  // namespace
}  // namespace tamberline::shell
