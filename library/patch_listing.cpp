#include "library/patch_listing.hpp"

#include <sys/stat.h>

#include "library/data_dir.hpp"
#include "library/factory_bank.hpp"
#include "library/file_extension.hpp"
#include "library/path_order.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

struct FolderIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderIdentity&) const = default;
};

void walk(const fs::path& folder, std::vector<fs::path>& paths, std::vector<FolderIdentity>& walking) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return;
    const FolderIdentity self{info.st_dev, info.st_ino};
    for (const FolderIdentity& outer : walking)
        if (outer == self) return;  // a link back into the walk: its files are listed already
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    walking.push_back(self);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code kind_error;
        if (entry.is_directory(kind_error)) {
            walk(entry.path(), paths, walking);
            continue;
        }
        if (has_extension(entry.path(), "tamberline")) paths.push_back(entry.path());
    }
    walking.pop_back();
}

// What the listing reads it answers without parameter blocks, so 2000 of them are not all held at once.
enum class Params { keep, drop };

PatchFiles read_sorted(std::vector<fs::path> paths, ProgressCallback progress, bool reports, Params params) {
    sort_by_components(paths);
    PatchFiles kept;
    kept.reserve(paths.size());
    const std::uint64_t n = paths.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        if (reports && i % 200 == 0) progress(i, n);
        auto document = parse_patch_file(paths[i]);
        if (!document) continue;
        if (params == Params::drop) std::string().swap(document->params);
        kept.emplace_back(std::move(paths[i]), std::move(*document));
    }
    if (reports) progress(n, n);
    return kept;
}

PatchFiles read_listed_group(const fs::path& folder, ProgressCallback progress, bool reports) {
    std::vector<fs::path> paths;
    walk_patch_files(folder, paths);
    return read_sorted(std::move(paths), progress, reports, Params::drop);
}

}  // namespace

void walk_patch_files(const fs::path& folder, std::vector<fs::path>& paths) {
    std::vector<FolderIdentity> walking;
    walk(folder, paths, walking);
}

PatchFiles scan_patch_folder(const fs::path& folder, ProgressCallback progress) {
    std::vector<fs::path> paths;
    walk_patch_files(folder, paths);
    return read_sorted(std::move(paths), progress, true, Params::keep);
}

PatchLibrary read_patch_library(ProgressCallback listing) {
    const fs::path factory = factory_dir();
    listing(0, 2000);  // the factory bank's size, before anything is counted
    PatchLibrary library;
    library.converted = read_listed_group(converted_dir(), no_progress(), false);
    library.factory = read_listed_group(factory, listing, true);  // as scan_patch_folder reports
    library.user = read_listed_group(users_dir(), no_progress(), false);
    return library;
}

}  // namespace tamberline::library
