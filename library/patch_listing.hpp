#pragma once
// Reading the patch library: converted, factory and user patches, each group sorted by path
// component by component. Nothing here fails on the file system: what cannot be read is left out.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library/patch_document.hpp"
#include "library/patch_progress.hpp"

namespace tamberline::library {

using PatchFiles = std::vector<std::pair<std::filesystem::path, PatchDocument>>;

// The walk's bounds: deeper than any real library and many times its size, but a web of folder
// links cannot make it answer without end.
inline constexpr std::size_t patch_walk_depth_limit = 32;
inline constexpr std::size_t patch_walk_entry_limit = 250'000;

// Which of the walked folder's own sub-folders to enter; empty: all of them.
using TopFolderFilter = std::function<bool(const std::filesystem::path&)>;

// Appends every ".tamberline" entry of the folder's tree that is no folder (depth first, links to
// folders followed). Each real folder is entered once, by device and inode, however many links
// lead to it; the walk goes no deeper than the depth limit and stops after the entry limit.
// Fails only when `folder` itself cannot be listed ("{folder}: {system's text}").
std::expected<void, std::string> walk_patch_files(const std::filesystem::path& folder,
                                                  std::vector<std::filesystem::path>& paths,
                                                  const TopFolderFilter& keep_top_folder = {});

// The readable patch files of the tree in sorted order; reports (i, n) before reading the file at
// every index i that is a multiple of 200, then (n, n).
PatchFiles scan_patch_folder(const std::filesystem::path& folder, ProgressCallback progress);

struct PatchLibrary {
    PatchFiles converted;
    PatchFiles factory;
    PatchFiles user;  // the only group the user owns
};

// Reports (0, 2000) and the factory scan through `listing`, and reads the three groups; the
// caller has made sure of the factory bank first. The documents come without their
// parameter blocks, which the listing does not answer.
PatchLibrary read_patch_library(ProgressCallback listing);

}  // namespace tamberline::library
