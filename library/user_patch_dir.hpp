#pragma once
// A user category such as "Bass / Deep" as the folder of the user patch tree that holds it.
#include <filesystem>
#include <string>

namespace tamberline::library {

struct UserPatchFolder {
    std::string category;           // the cleaned segments joined with "/": "Bass/Deep"
    std::filesystem::path folder;   // users_dir()/Bass/Deep, not created
};

// Segments split at "/" only, trimmed, empty ones dropped, each through sanitize_file_name (so ".."
// becomes "Untitled" and never climbs out); no segment at all gives "Untitled".
UserPatchFolder user_patch_dir(const std::string& category);

}  // namespace tamberline::library
