#pragma once
// Reading the patch library: converted, factory and user patches, each group sorted by path
// component by component. Nothing here fails on the file system: what cannot be read is left out.
#include <filesystem>
#include <utility>
#include <vector>

#include "library/patch_document.hpp"
#include "library/patch_progress.hpp"

namespace tamberline::library {

using PatchFiles = std::vector<std::pair<std::filesystem::path, PatchDocument>>;

// Appends every ".tamberline" file of the folder's tree (depth first, links to folders followed,
// a link back into a folder being walked cut); folders are never listed, whatever their names.
void walk_patch_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& paths);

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
