/*
 * Gathers patches, packs them into one enciphered soundbank and writes it to disk. A request names
 * files directly or names a category folder, which is walked recursively and then sorted by patch
 * name. Both routes fill the same list, which moves into the container content together with the
 * request's texts. The bank kind decides the owner, the password and, for a category, the tree
 * searched. Folders and files are created last, so a failure while gathering or encoding leaves
 * nothing on disk.
 */
#include "banks/soundbanks/export.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "banks/soundbanks/export_seed.hpp"
#include "host/lossy_utf8.hpp"
#include "library/factory_bank.hpp"
#include "library/data_dir.hpp"
#include "library/file_extension.hpp"
#include "library/patch_document.hpp"
#include "library/path_guards.hpp"
#include "library/unicode_text.hpp"
#include "library/write_file_whole.hpp"

namespace tamberline::banks {

namespace fs = std::filesystem;

namespace {

using FolderId = std::pair<dev_t, ino_t>;

SoundbankPatch patch_of(const library::PatchDocument& d) { return {d.name, d.category, d.mood, d.designer, d.params}; }

// Folds only A to Z, so "PADS" equals "pads" while accented letters must match byte for byte. The
// size test also keeps std::equal from reading past the end of b.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// `walking` holds the folders on the way down, so a link back to one of them is not followed.
std::expected<void, std::string> collect(const fs::path& folder, const std::optional<std::string>& filter,
                                         std::vector<SoundbankPatch>& out, std::set<FolderId>& walking) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(folder.string() + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        // stat follows symbolic links, so a link to a folder is walked like a folder. If stat
        // fails, the entry is handled as a file below.
        struct stat info {};
        const bool known = ::stat(entry.c_str(), &info) == 0;
        if (known && S_ISDIR(info.st_mode)) {
            if (filter) {
                const std::string name = entry.filename().string();
                // A folder name that is not valid UTF-8 is compared as empty text, so it cannot
                // match a filter that names something.
                const std::string_view shown = library::is_valid_utf8(name) ? std::string_view(name) : std::string_view();
                if (!equal_ignoring_ascii_case(shown, *filter)) continue;
            }
            // Device and inode identify a folder whatever path led to it, which is how a link back
            // to a parent is recognised.
            const FolderId id{info.st_dev, info.st_ino};
            if (!walking.insert(id).second) continue;
            // The filter is dropped for the levels below, so everything under a matching folder is
            // taken. With filter "Bass", Bass/Deep/x.tamberline is collected although "Deep" does
            // not match.
            auto walked = collect(entry, std::nullopt, out, walking);
            // Removing the id on the way up keeps the set to the current ancestors. A folder
            // reached by two separate links is therefore walked both times.
            walking.erase(id);
            if (!walked) return walked;
            continue;
        }
        if (!library::has_extension(entry, "tamberline")) continue;
        // A patch that cannot be parsed is passed over here, whereas a file named explicitly in
        // the export request makes the whole export fail.
        if (auto document = library::parse_patch_file(entry)) out.push_back(patch_of(*document));
    }
    return {};
}

// A missing kind means a user bank, as does any text other than "factory" in some letter case.
bool is_factory_kind(const std::optional<std::string>& kind) { return kind && equal_ignoring_ascii_case(*kind, "factory"); }

// Leading data-URL prefixes of the two picture types the container takes.
std::string bare_cover(std::string_view cover) {
    // Repeated prefixes are stripped too, JPEG ones before PNG ones. "data:image/png;base64,iVBO"
    // becomes "iVBO", and text without either prefix is returned unchanged.
    for (std::string_view prefix : {std::string_view("data:image/jpeg;base64,"), std::string_view("data:image/png;base64,")})
        while (cover.starts_with(prefix)) cover.remove_prefix(prefix.size());
    return std::string(cover);
}

}  // namespace

std::expected<void, std::string> collect_patch_files(const fs::path& folder, const std::optional<std::string>& folder_filter,
                                                     std::vector<SoundbankPatch>& out) {
    std::set<FolderId> walking;
    struct stat info {};
    // The starting folder is entered as well, so a link back to it is not followed. If stat fails
    // here, opening the folder in collect reports the error.
    if (::stat(folder.c_str(), &info) == 0) walking.insert({info.st_dev, info.st_ino});
    return collect(folder, folder_filter, out, walking);
}

void sort_export_patches(std::vector<SoundbankPatch>& patches) {
    // Byte order puts "Zed" before "alpha", as capitals have lower codes. Patches of equal name
    // keep the order in which the folder walk found them.
    std::stable_sort(patches.begin(), patches.end(),
                     [](const SoundbankPatch& a, const SoundbankPatch& b) { return a.name < b.name; });
}

std::expected<std::string, std::string> export_soundbank_task(const SoundbankExportRequest& request,
                                                               std::string_view factory_key) {
    const fs::path factory_root = library::factory_dir();
    const fs::path user_root = library::users_dir();
    const bool factory = is_factory_kind(request.kind);

    std::vector<SoundbankPatch> patches;
    // Listed paths take precedence, and a category given beside them is ignored. Their order is
    // kept as requested; only the folder walk is sorted.
    if (!request.paths.empty()) {
        for (const std::string& path : request.paths) {
            // The factory tree is tried first whatever the kind. When neither tree accepts the
            // path, the message returned is the one from the user tree.
            auto file = library::resolve_patch_path(path, factory_root);
            if (!file) file = library::resolve_patch_path(path, user_root);
            if (!file) return std::unexpected(file.error());
            const auto document = library::parse_patch_file(*file);
            if (!document) return std::unexpected(document.error());
            patches.push_back(patch_of(*document));
        }
    } else {
        if (!request.category) return std::unexpected(std::string("nothing selected to export"));
        if (auto walked = collect_patch_files(factory ? factory_root : user_root, request.category, patches); !walked)
            return std::unexpected(walked.error());
        sort_export_patches(patches);
    }
    if (patches.empty()) return std::unexpected(std::string("nothing selected to export"));

    SoundbankContent content;
    content.name = request.name;
    content.owner = factory ? "Factory" : "Users";
    content.description = request.description.value_or("");
    content.author = request.author.value_or("");
    content.patches = std::move(patches);
    content.legal = request.legal;
    if (request.cover) content.cover = bare_cover(*request.cover);
    content.user_bank = !factory;

    // A factory bank uses the factory key and ignores any password in the request. Only a user
    // bank can fail the blank check that follows.
    const std::string password = factory ? std::string(factory_key) : request.password.value_or("");
    if (!factory && library::is_blank(password))
        return std::unexpected(std::string("a password is required to export a soundbank"));
    // A new seed is drawn for every export, so exporting the same patches twice does not reuse the
    // previous seed.
    const auto bytes = write_soundbank(content, password, next_export_seed());
    if (!bytes) return std::unexpected(bytes.error());

    const auto target = library::soundbank_export_path(request.destination, request.name);
    if (!target) return std::unexpected(target.error());
    // A bare file name has an empty parent path, for which there is no folder to create.
    if (target->has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target->parent_path(), ec);
        if (ec) return std::unexpected(target->parent_path().string() + ": " + ec.message());
    }
    const auto written = library::write_file_whole(
        *target, std::span<const char>(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!written) return std::unexpected(target->string() + ": " + written.error());
    return host::lossy_utf8(target->native());
}

}  // namespace tamberline::banks
