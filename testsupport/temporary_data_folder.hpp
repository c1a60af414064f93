/*
 * The constructor changes the environment of the whole process and the destructor puts it back, so
 * objects that overlap must be destroyed in reverse order for the first value to return.
 */
#pragma once
// A fresh data folder for one test: made empty under the temporary folder, named by
// TAMBERLINE_DATA_DIR while the object lives, removed with everything in it afterwards.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace tamberline::testing {

class TemporaryDataFolder {
public:
    TemporaryDataFolder() {
        // The process id separates test processes running at once, the counter the objects within
        // one: process 1234 gets 1234-0, then 1234-1.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tamberline-data-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An earlier process with the same id may have ended without its destructors running and
        // left this folder behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        // Resolves symbolic links, which needs the folder to exist already.
        path_ = std::filesystem::canonical(path_);
        if (const char* old = std::getenv("TAMBERLINE_DATA_DIR")) saved_ = old;
        ::setenv("TAMBERLINE_DATA_DIR", path_.c_str(), 1);
    }
    ~TemporaryDataFolder() {
        if (saved_) ::setenv("TAMBERLINE_DATA_DIR", saved_->c_str(), 1);
        else ::unsetenv("TAMBERLINE_DATA_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TemporaryDataFolder(const TemporaryDataFolder&) = delete;
    TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Only names the folder; neither this nor users() creates it.
    std::filesystem::path patches() const { return path_ / "patches"; }
    std::filesystem::path users() const { return path_ / "patches" / "Users"; }

private:
    std::filesystem::path path_;
    std::optional<std::string> saved_;
};

}  // namespace tamberline::testing
