#pragma once
// The user's own folders: the folders lying directly in the user patch tree, each a category the
// saving dialog offers.
#include <expected>
#include <string>
#include <vector>

namespace tamberline::library {

// Names of the folders directly in users_dir() (links to folders count), sorted by their bytes;
// empty when the tree cannot be read.
std::vector<std::string> list_user_folders();

// Creates users_dir()/<sanitize_file_name(name)> with its missing parents and answers that name;
// "a folder needs a name" when the name sanitises to "Untitled", "{path}: {error}" on failure.
std::expected<std::string, std::string> create_user_folder(const std::string& name);

}  // namespace tamberline::library
