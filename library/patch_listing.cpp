#include "library/patch_listing.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>

#include "library/data_dir.hpp"
#include "library/factory_bank.hpp"
#include "library/file_extension.hpp"
#include "library/path_order.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

using FolderIdentity = std::pair<dev_t, ino_t>;

struct Walk {
    std::vector<fs::path>& paths;
    const TopFolderFilter& keep_top_folder;
    std::set<FolderIdentity> visited;  // every real folder once, however many links lead to it
    std::size_t entries = 0;
};

void walk(Walk& w, const fs::path& folder, std::size_t depth) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    // Linked folders come after the real ones of the folder, so a real folder reached both ways
    // is listed under its own path.
    std::vector<fs::path> linked;
    const auto enter = [&](const fs::path& entry, const struct stat& info) {
        if (depth + 1 >= patch_walk_depth_limit) return;
        if (depth == 0 && w.keep_top_folder && !w.keep_top_folder(entry)) return;
        if (!w.visited.insert({info.st_dev, info.st_ino}).second) return;
        walk(w, entry, depth + 1);
    };
    for (const fs::directory_iterator end; it != end && w.entries < patch_walk_entry_limit; it.increment(ec)) {
        if (ec) break;
        ++w.entries;
        const fs::path& entry = it->path();
        struct stat info {};
        if (::stat(entry.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            std::error_code link_error;
            if (it->is_symlink(link_error)) linked.push_back(entry);
            else enter(entry, info);
            continue;
        }
        if (has_extension(entry, "tamberline")) w.paths.push_back(entry);
    }
    for (const fs::path& entry : linked) {
        struct stat info {};
        if (::stat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) enter(entry, info);
    }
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

std::expected<void, std::string> walk_patch_files(const fs::path& folder, std::vector<fs::path>& paths,
                                                  const TopFolderFilter& keep_top_folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::unexpected(folder.string() + ": " + std::strerror(errno));
    std::error_code ec;
    fs::directory_iterator probe(folder, ec);
    if (ec) return std::unexpected(folder.string() + ": " + ec.message());
    Walk w{paths, keep_top_folder, {{info.st_dev, info.st_ino}}};
    walk(w, folder, 0);
    return {};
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
