/*
 * Decides whether a path given as text may be used, and answers with the path or a message. The
 * patch and sequence guards look at the text first and then share one containment test on
 * canonical paths. The export and write checks accept files that do not exist yet, so they work
 * without canonical forms. No lock is taken here; a caller that needs the answer to hold until it
 * acts must hold its own.
 */
#include "library/path_guards.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "library/data_dir.hpp"
#include "library/file_extension.hpp"
#include "library/file_names.hpp"
#include "library/path_order.hpp"
#include "library/unicode_text.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

// Canonicalising needs an existing path, so a missing file ends here with the system's words. The
// message carries the text in shown, which lets callers report the path as it was given.
std::expected<fs::path, std::string> canonical_or_error(const fs::path& path, const std::string& shown) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return std::unexpected(shown + ": " + ec.message());
    return canonical;
}

// Canonical file inside canonical root, or the outside message.
std::expected<fs::path, std::string> resolve_inside(const std::string& path, const fs::path& root,
                                                    std::string_view outside_what) {
    auto canonical = canonical_or_error(fs::path(path), path);
    if (!canonical) return canonical;
    // The root is made canonical as well: if it were reached through a link, its own files would
    // have a different prefix and count as outside.
    const auto canonical_root = canonical_or_error(root, root.string());
    if (!canonical_root) return std::unexpected(canonical_root.error());
    if (!path_begins_with(*canonical, *canonical_root))
        return std::unexpected(path + " is outside the " + std::string(outside_what));
    return canonical;
}

// Takes the extension without its dot and folds only A to Z, so TAM and Tam match whatever the
// locale.
bool is_tam_extension(std::string_view extension) {
    if (extension.size() != 3) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(extension[0]) == 't' && lower(extension[1]) == 'a' && lower(extension[2]) == 'm';
}

}  // namespace

std::expected<fs::path, std::string> resolve_patch_path(const std::string& path, const fs::path& root) {
    if (!has_extension(std::string_view(path), "tamberline")) return std::unexpected("not a patch file: " + path);
    return resolve_inside(path, root, "patch folder");
}

std::expected<fs::path, std::string> resolve_sequence_path(const std::string& id, const fs::path& root) {
    if (id.starts_with("factory:")) return std::unexpected(std::string("factory sequences cannot be renamed or deleted"));
    if (!has_extension(std::string_view(id), "tamseq")) return std::unexpected("not a sequence file: " + id);
    return resolve_inside(id, root, "sequence folder");
}

std::expected<fs::path, std::string> soundbank_export_path(const std::optional<std::string>& folder,
                                                           const std::string& name) {
    const std::string file_name = sanitize_file_name(name) + ".tam";
    const std::string_view chosen = folder ? trim_white_space(*folder) : std::string_view();
    if (chosen.empty()) return exports_dir() / file_name;
    const fs::path target(chosen);
    if (!target.is_absolute())
        return std::unexpected("choose a full folder path for the export: " + std::string(chosen));
    const fs::path file_name_given = target.filename();
    const auto extension = extension_of(file_name_given.native());
    std::error_code ec;
    // A last component ending in .tam names the file itself unless a folder of that name exists.
    // So /x/out.TAM is returned unchanged when it is missing or a file, while an existing folder
    // /x/out.tam gets the sanitised name added below it.
    if (extension && is_tam_extension(*extension) && !fs::is_directory(target, ec)) return target;
    return target / file_name;
}

std::expected<void, std::string> check_write_target(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::unexpected(std::string("a path cannot hold a NUL byte"));
    const std::string text(path);
    struct stat found {};
    // lstat looks at the link itself; stat would follow it and let a link to a regular file pass.
    // A failed lstat also passes, which covers the file that is still to be created.
    if (::lstat(text.c_str(), &found) != 0 || S_ISREG(found.st_mode)) return {};
    if (S_ISDIR(found.st_mode)) return std::unexpected(std::string(std::strerror(EISDIR)));
    const char* kind = S_ISLNK(found.st_mode)    ? "a symbolic link"
                       : S_ISFIFO(found.st_mode) ? "a named pipe"
                       : S_ISSOCK(found.st_mode) ? "a socket"
                                                 : "a device";
    return std::unexpected("the path names " + std::string(kind) + ", not a regular file");
}

}  // namespace tamberline::library
