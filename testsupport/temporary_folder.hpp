/*
 * Ties a uniquely named folder to the lifetime of one object, leaving the environment untouched.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tamberline::testing {

class TemporaryFolder {
public:
    TemporaryFolder() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        // The random number keeps processes apart; the counter keeps objects in one process apart
        // even if that number repeats.
        path_ = std::filesystem::temp_directory_path() /
                ("tamberline-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        // Takes the error instead of throwing, since an exception leaving a destructor would end
        // the program.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tamberline::testing
