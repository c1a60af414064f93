/*
 * Lists and creates the folders that lie directly under users_dir(). Listing reports no errors and
 * returns whatever names it gathered, while creating returns either the name as it stands on disk
 * or a message. Neither keeps any state, so each listing reads the disk afresh.
 */
#include "library/user_folders.hpp"

#include <algorithm>
#include <filesystem>

#include "library/data_dir.hpp"
#include "library/file_names.hpp"
#include "library/unicode_text.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

std::vector<std::string> list_user_folders() {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(users_dir(), ec);
    if (ec) return names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code kind_error;
        // An entry whose kind cannot be read is skipped through its own error code, leaving ec to
        // speak for the iteration alone.
        if (!it->is_directory(kind_error)) continue;
        std::string name = it->path().filename().native();
        if (is_valid_utf8(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());  // std::string compares as unsigned bytes
    return names;
}

std::expected<std::string, std::string> create_user_folder(const std::string& name) {
    const std::string folder_name = sanitize_file_name(name);
    if (folder_name.empty() || folder_name == "Untitled") return std::unexpected(std::string("a folder needs a name"));
    const fs::path folder = users_dir() / folder_name;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that already exists sets no error, so creating it again just returns its name.
    if (ec) return std::unexpected(folder.string() + ": " + ec.message());
    return folder_name;
}

}  // namespace tamberline::library
