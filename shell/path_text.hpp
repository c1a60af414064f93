#pragma once
// A path as the text the page receives: the system's bytes, with anything that is not valid UTF-8
// replaced by U+FFFD.
#include <filesystem>
#include <string>
#include <string_view>

namespace tamberline::shell {

std::string path_text(std::string_view native_path);

// The folder a soundbank export proposes when the user chose none: data/patches/exports,
// neither created nor checked.
std::string default_export_dir();

}  // namespace tamberline::shell
