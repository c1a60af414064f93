#pragma once
// Saving the page's current sound as a user patch, and loading the parameter text of any patch
// of the library. Neither touches the running sound: the page applies what it loads itself.
#include <expected>
#include <filesystem>
#include <string>

namespace tamberline::library {

// Writes users_dir()/<category>/<patch_file_name(name)>, replacing a file of that name; an empty
// folder means "My Patches". The path written, or "a patch needs a name" or the writer's text.
std::expected<std::filesystem::path, std::string> save_patch(const std::string& name, const std::string& folder,
                                                             const std::string& mood, const std::string& params_json);

// The `params` text of a patch file anywhere below the patch root.
std::expected<std::string, std::string> load_tampatch(const std::string& path);

}  // namespace tamberline::library
