#include "library/patch_listing.hpp"

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

// The listing is asked for at every opening of the browser: a file whose identity, size and time of
// change are those of its last reading is not read again. Every write is a new file put in place by a
// rename, so it has an identity of its own.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

class ListedDocuments {
public:
    std::optional<PatchDocument> read(const fs::path& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return std::nullopt;
        const FileStamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
        {
            std::lock_guard lock(mutex_);
            const auto found = documents_.find(path.native());
            if (found != documents_.end() && found->second.first == stamp) return found->second.second;
        }
        auto parsed = parse_patch_file(path);
        if (!parsed) return std::nullopt;
        PatchDocument document = std::move(*parsed);
        std::string().swap(document.params);
        std::lock_guard lock(mutex_);
        documents_.insert_or_assign(path.native(), std::pair{stamp, document});
        return document;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::pair<FileStamp, PatchDocument>> documents_;
};

ListedDocuments& listed_documents() {
    static ListedDocuments documents;
    return documents;
}

PatchFiles read_sorted(std::vector<fs::path> paths, ProgressCallback progress, bool reports, Params params) {
    sort_by_components(paths);
    PatchFiles kept;
    kept.reserve(paths.size());
    const std::uint64_t n = paths.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        if (reports && i % 200 == 0) progress(i, n);
        std::optional<PatchDocument> document;
        if (params == Params::drop) document = listed_documents().read(paths[i]);
        else if (auto parsed = parse_patch_file(paths[i])) document = std::move(*parsed);
        if (!document) continue;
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
