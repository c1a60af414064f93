#include "library/patch_file_operations.hpp"

#include <sys/stat.h>

#include <mutex>
#include <system_error>

#include "library/data_dir.hpp"
#include "library/file_names.hpp"
#include "library/library_locks.hpp"
#include "library/patch_document.hpp"
#include "library/path_guards.hpp"
#include "library/path_order.hpp"
#include "library/unicode_text.hpp"
#include "library/user_patch_dir.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

// Given and not blank, trimmed.
std::optional<std::string_view> given_text(const std::optional<std::string>& text) {
    if (!text || is_blank(*text)) return std::nullopt;
    return trim_white_space(*text);
}

// Any entry at the name, a dangling link included: the no-replace write is refused by each.
bool something_exists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The document files under the category's user folder, which becomes `folder`.
void put_in_user_category(PatchDocument& document, std::string_view category, fs::path& folder) {
    UserPatchFolder target = user_patch_dir(std::string(category));
    document.category = target.category;
    document.bank = "Users/" + target.category;
    folder = std::move(target.folder);
}

struct Source {
    fs::path path;  // canonical
    PatchDocument document;
};

// The guarded source file inside `root`, read.
std::expected<Source, std::string> read_source(const std::string& path, const fs::path& root) {
    auto canonical = resolve_patch_path(path, root);
    if (!canonical) return std::unexpected(std::move(canonical.error()));
    auto read = parse_patch_file(*canonical);
    if (!read) return std::unexpected(std::move(read.error()));
    return Source{std::move(*canonical), std::move(*read)};
}

}  // namespace

std::expected<fs::path, std::string> copy_patch(const std::string& path, const std::optional<std::string>& category,
                                                const std::optional<std::string>& name) {
    const std::lock_guard held(user_patches_lock());
    auto source = read_source(path, patches_dir());
    if (!source) return std::unexpected(std::move(source.error()));
    PatchDocument& document = source->document;
    if (const auto new_name = given_text(name)) document.name = *new_name;
    fs::path folder;
    const auto new_category = given_text(category);
    put_in_user_category(document, new_category ? *new_category : std::string_view(document.category), folder);
    document.slot.reset();

    const std::string base_name = document.name;
    for (std::uint64_t number = 2;; ++number) {
        const fs::path candidate = folder / patch_file_name(document.name);
        if (!something_exists(candidate)) {
            // Written only where nothing is, so a copy made meanwhile under the same name survives.
            auto written = write_new_patch_file(candidate, document);
            if (written) return candidate;
            if (!something_exists(candidate)) return std::unexpected(std::move(written.error()));
        }
        document.name = base_name + " " + std::to_string(number);
    }
}

std::expected<fs::path, std::string> move_patch(const std::string& path, const std::optional<std::string>& name,
                                                const std::optional<std::string>& category) {
    const std::lock_guard held(user_patches_lock());
    auto read = read_source(path, users_dir());
    if (!read) return std::unexpected(std::move(read.error()));
    const fs::path& source = read->path;
    PatchDocument& document = read->document;
    if (given_text(name)) document.name = *name;  // as received: the file name and the reader trim it
    fs::path folder = source.parent_path();
    if (const auto new_category = given_text(category)) put_in_user_category(document, *new_category, folder);
    const fs::path target = folder / patch_file_name(document.name);

    std::error_code ec;
    const fs::path canonical_target = fs::canonical(target, ec);
    if (!ec && canonical_target == source) {
        // The target is the source itself: rewrite it in place (through a temporary file), then
        // give it the target's spelling where a case-blind file system resolved another one.
        if (auto written = write_patch_file(source, document); !written) return std::unexpected(written.error());
        if (target.filename().native() != source.filename().native()) {
            fs::rename(source, target, ec);
            if (ec) return std::unexpected(target.string() + ": " + ec.message());
        }
        return target;
    }
    if (something_exists(target)) return std::unexpected(target.string() + " already holds another patch");
    if (auto written = write_new_patch_file(target, document); !written) return std::unexpected(written.error());
    // Two files of one patch would be a move half done: unless this move removed the source (not
    // found gone: someone else's doing), the copy is undone and the move answered as failed.
    if (!fs::remove(source, ec) || ec) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        std::error_code ignored;
        fs::remove(target, ignored);
        return std::unexpected(source.string() + ": " + ec.message());
    }
    return target;
}

std::expected<void, std::string> delete_patch(const std::string& path) {
    const std::lock_guard held(user_patches_lock());
    const auto file = resolve_patch_path(path, users_dir());
    if (!file) return std::unexpected(file.error());
    // Only a patch goes: a regular file, or a link to one, of which the link itself is removed,
    // and only where the link lies inside the user folder too.
    struct stat found {};
    if (::stat(file->c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return std::unexpected("not a patch file: " + path);
    fs::path removed = *file;
    std::error_code ec;
    if (fs::is_symlink(fs::path(path), ec)) {
        removed = fs::canonical(fs::path(path).parent_path(), ec) / fs::path(path).filename();
        const auto root = fs::canonical(users_dir(), ec);
        if (ec || !path_begins_with(removed, root)) return std::unexpected(path + " is outside the patch folder");
    }
    if (!fs::remove(removed, ec) || ec) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::unexpected(removed.string() + ": " + ec.message());
    }
    return {};
}

}  // namespace tamberline::library
