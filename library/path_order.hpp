#pragma once
// Paths compared component by component, each component by its bytes: a component that is a
// prefix of another comes first, so every file of Bass/ sorts before Bass 2/, and a folder's
// files before a file beside it that merely starts like the folder.
#include <filesystem>
#include <vector>

namespace tamberline::library {

bool path_components_less(const std::filesystem::path& a, const std::filesystem::path& b);

void sort_by_components(std::vector<std::filesystem::path>& paths);

// `path` lies at or below `root`, whole component by whole component (so /x/Users2 is not below
// /x/Users). Both should be canonical.
bool path_begins_with(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace tamberline::library
