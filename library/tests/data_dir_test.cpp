/*
 * Checks where the data folders are looked for and how files are written, against the real
 * environment and the real file system. The first test changes variables through Environment,
 * which restores them when it goes out of scope; the second works in a temporary folder of its own
 * and counts directory entries to notice leftovers.
 */
#include "library/data_dir.hpp"
#include "library/write_file_whole.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back afterwards.
class Environment {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first call for a name saves its value; a later one would save what the test
        // itself had set.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied at once, because the pointer from getenv may not survive the setenv below.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~Environment() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DataDir, EnvironmentDecidesInOrder) {
    Environment env;
    env.set("TAMBERLINE_DATA_DIR", "/data/here");
    env.set("APPDATA", "/appdata");
    env.set("XDG_DATA_HOME", "/xdg");
    env.set("HOME", "/home/u");
    EXPECT_EQ(data_dir(), fs::path("/data/here"));
    EXPECT_EQ(users_dir(), fs::path("/data/here/patches/Users"));
    env.set("TAMBERLINE_DATA_DIR", "");
    EXPECT_EQ(data_dir(), fs::path(""));  // present though empty: relative to the working folder
    EXPECT_EQ(sequences_dir(), fs::path("patches/sequences"));
    // From here the variables are cleared in turn while the later ones stay set, so each answer
    // shows which one comes next in order.
    env.set("TAMBERLINE_DATA_DIR", std::nullopt);
    EXPECT_EQ(data_dir(), fs::path("/appdata/tamberline"));
    env.set("APPDATA", std::nullopt);
    EXPECT_EQ(data_dir(), fs::path("/xdg/tamberline"));
    env.set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(data_dir(), fs::path("/home/u/.local/share/tamberline"));
    env.set("HOME", std::nullopt);
    EXPECT_EQ(data_dir(), fs::temp_directory_path() / "tamberline");
    EXPECT_EQ(converted_dir(), fs::temp_directory_path() / "tamberline" / "patches" / "converted");
    EXPECT_EQ(exports_dir(), fs::temp_directory_path() / "tamberline" / "patches" / "exports");
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WriteFileWhole, ReplacesWholeAndLeavesNoTemporaryFile) {
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("tamberline-write-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "patch.tamberline";
    ASSERT_TRUE(write_file_whole(target, std::string_view("first version, longer")));
    // The second text is shorter, so writing over the first without cutting it would show: the
    // file would read "secondversion, longer".
    ASSERT_TRUE(write_file_whole(target, std::string_view("second")));
    EXPECT_EQ(read_all(target), "second");
    // Only the target may be there; a temporary file left behind would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // The target is a folder: refused in the system's words, and nothing is left behind.
    fs::create_directories(dir / "folder");
    auto into_folder = write_file_whole(dir / "folder", std::string_view("x"));
    ASSERT_FALSE(into_folder);
    EXPECT_EQ(into_folder.error(), "Is a directory");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

    auto missing = write_file_whole(dir / "no" / "such" / "file", std::string_view("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    // Plain writing must not create the missing parents; that is left to
    // write_file_creating_parents below.
    EXPECT_FALSE(fs::exists(dir / "no"));

    const std::string_view deep = "deep";
    ASSERT_TRUE(write_file_creating_parents(dir / "a" / "b" / "c.txt", std::span<const char>(deep.data(), deep.size())));
    EXPECT_EQ(read_all(dir / "a" / "b" / "c.txt"), "deep");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tamberline::library
