/*
 * Stores a sound as a patch document and gives back the parameter text of a stored one. Saving
 * takes folder and category from one lookup, fills the document and writes it under the user
 * patches lock. Loading passes the path guard first and takes no lock.
 */
#include "library/patch_saving.hpp"

#include "library/data_dir.hpp"
#include "library/file_names.hpp"
#include "library/library_locks.hpp"
#include "library/patch_document.hpp"
#include "library/path_guards.hpp"
#include "library/unicode_text.hpp"
#include "library/user_patch_dir.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> save_patch(const std::string& name, const std::string& folder,
                                                const std::string& mood, const std::string& params_json) {
    const UserPatchFolder target = user_patch_dir(is_blank(folder) ? std::string("My Patches") : folder);
    if (is_blank(name)) return std::unexpected(std::string("a patch needs a name"));
    const fs::path path = target.folder / patch_file_name(name);
    PatchDocument document = new_patch_document(name, params_json);
    // The looked-up category goes into the document, not the caller's folder text; a category of
    // Bass gives the bank Users/Bass.
    document.category = target.category;
    document.mood = mood;
    document.author = "Tamberline";
    document.origin = "user";
    document.bank = "Users/" + target.category;
    const std::lock_guard held(user_patches_lock());
    if (auto written = write_patch_file(path, document); !written) return std::unexpected(std::move(written.error()));
    return path;
}

std::expected<std::string, std::string> load_tampatch(const std::string& path) {
    const auto canonical = resolve_patch_path(path, patches_dir());
    if (!canonical) return std::unexpected(canonical.error());
    // Reads the canonical path the guard returned, not the caller's spelling, so the file checked
    // is the one named here.
    auto document = parse_patch_file(*canonical);
    if (!document) return std::unexpected(std::move(document.error()));
    return std::move(document->params);
}

}  // namespace tamberline::library
