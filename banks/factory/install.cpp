/*
 * Writes bank entries as patch files in category folders, removes patch files that do not belong
 * to the set, and marks the folder with a version stamp. The order carries the guarantee: patches
 * first, then the prune, then one flush, then the stamp, so a new stamp is written only after the
 * patches it vouches for have been flushed. At start-up the stamp and the presence of some patch
 * file decide, under a lock, whether any of this runs.
 */
#include "banks/factory/install.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "banks/factory/generator.hpp"
#include "banks/factory/spec_to_params.hpp"
#include "library/factory_bank.hpp"
#include "library/file_names.hpp"
#include "library/patch_document.hpp"
#include "library/patch_listing.hpp"
#include "library/unicode_text.hpp"
#include "library/write_file_whole.hpp"

namespace tamberline::banks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view stamp_name = "bank-version.txt";
constexpr std::string_view designer_credit = "Tamberline Sound Design";

// A name whose only dot comes first, such as a hidden file, has no extension here and is therefore
// never pruned.
bool has_patch_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && std::string_view(name).substr(dot) == library::patch_extension;
}

std::string error_text(const std::error_code& error) { return error.message(); }

}  // namespace

// Swallowing the exception lets one record that cannot be written fall back to an empty object
// instead of ending the installation.
std::string synth_params_text(const params::SynthParams& params) {
    try {
        return params::write_synth_params_json(params);
    } catch (const std::exception&) {
        return "{}";
    }
}

std::string factory_patch_file_name(std::size_t position, const std::string& name) {
    std::string number = std::to_string(position);
    // Padding keeps the files in bank order when sorted by name: 42 becomes 0042, while 12345
    // stays as it is. The size test also keeps the subtraction from wrapping.
    if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
    return number + "_" + library::patch_file_name(name);
}

bool has_patch_files(const fs::path& folder) {
    std::vector<fs::path> found;
    library::walk_patch_files(folder, found);  // regular files only; folders never count
    return !found.empty();
}

// Paths are compared as written, not resolved, so `folder` must be spelled as it was when the
// keep-set was built; another spelling of the same place would make each kept file look stale.
void prune_stale_patches(const fs::path& folder, const KeepSet& keep, std::vector<std::string>& errors) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path path = it->path();
        std::error_code kind_error;
        // Asks about the entry itself, so a link to a folder does not count as a folder and is not
        // descended into.
        const fs::file_status status = fs::symlink_status(path, kind_error);
        if (!kind_error && fs::is_directory(status)) {
            prune_stale_patches(path, keep, errors);
            // Comes after the recursive call, which may just have emptied the folder. Failures
            // here are ignored, as a leftover empty folder holds no stale patch.
            std::error_code ignored;
            if (fs::is_empty(path, ignored) && !ignored) fs::remove(path, ignored);
            continue;
        }
        // A link is removed as a link; what it points to is never touched.
        if (!has_patch_extension(path) || keep.contains(path)) continue;
        std::error_code removed;
        // remove also answers false, without an error, when the file is already gone; only a real
        // failure is reported.
        if (!fs::remove(path, removed) && removed)
            errors.push_back("could not remove stale " + path.string() + ": " + error_text(removed));
    }
}

bool factory_stamp_is_current(const fs::path& folder) {
    std::ifstream in(folder / stamp_name, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    const std::string read = text.str();
    if (!library::is_valid_utf8(read)) return false;
    std::string_view value = library::trim_white_space(read);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // Leading zeros go and the rest is compared as text, so a digit run of any length needs no
    // number type that could overflow: "+0014" becomes "14". A stamp of zeros only becomes empty
    // and does not match.
    value.remove_prefix(std::min(value.find_first_not_of('0'), value.size()));
    return value == std::to_string(library::factory_bank_version);
}

InstallOutcome install_bank_entries(const std::vector<BankEntry>& entries, const fs::path& folder, ParamsWriter writer,
                                    library::ProgressCallback progress, std::stop_token stop) {
    InstallOutcome outcome;
    KeepSet keep;
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Returning here skips the prune on purpose: the keep-set holds only the entries reached
        // so far, and pruning with it would delete good patches of the later ones.
        if (stop.stop_requested()) {
            outcome.errors.push_back("the installation was stopped");
            return outcome;
        }
        if (i % 10 == 0 || i + 1 == n) progress(i, n);
        const BankEntry& entry = entries[i];
        // A category with a slash, such as one ending in "/Drums", gives nested folders.
        const fs::path path = folder / fs::path(entry.category) / factory_patch_file_name(i, entry.name);
        library::PatchDocument document = library::new_patch_document(entry.name, writer(spec_to_params(entry.settings)));
        document.category = entry.category;
        document.mood = entry.mood;
        document.designer = designer_credit;
        document.author = "Tamberline";
        document.origin = "tamberline";
        document.bank = "Tamberline " + entry.category;
        document.slot = i;
        // A failed write leaves any earlier file whole (temporary file and rename), so it stays
        // in the keep-set: the previous good patch outlives a failed rewrite.
        keep.insert(path);
        // One flush for the whole bank before the stamp, instead of one per file.
        if (const auto written = library::write_patch_file(path, document, library::Durability::batch); written)
            ++outcome.written;
        else outcome.errors.push_back(written.error());
    }
    // Runs even after failed writes, since the keep-set by now names the path of every entry,
    // written or not.
    prune_stale_patches(folder, keep, outcome.errors);
    progress(n, n);
    const fs::path stamp = folder / stamp_name;
    if (outcome.written == n) {
        const std::string version = std::to_string(library::factory_bank_version) + "\n";
        // The patches were written without their own flush, so the stamp has to wait for this one;
        // otherwise a power cut could leave a stamp beside missing patches.
        if (const auto flushed = library::flush_file_system(folder); !flushed)
            outcome.errors.push_back("could not flush the bank to disk: " + flushed.error());
        else if (const auto stamped = library::write_file_whole(stamp, std::string_view(version)); !stamped)
            outcome.errors.push_back("could not stamp the bank: " + stamped.error());
    } else {
        // An older stamp would call this partial bank current; without it the next start retries.
        std::error_code ignored;
        fs::remove(stamp, ignored);
        outcome.errors.push_back("the bank was not stamped: " + std::to_string(n - outcome.written) + " of " +
                                 std::to_string(n) + " patches could not be written");
    }
    return outcome;
}

InstallOutcome install_factory_bank(const fs::path& folder, ParamsWriter writer, library::ProgressCallback progress,
                                    std::stop_token stop) {
    return install_bank_entries(build_factory_bank(), folder, writer, progress, stop);
}

void ensure_factory_bank(library::ProgressCallback progress, std::stop_token stop) {
    // Held over both the check and the installation, so a second caller waits and then checks the
    // result instead of writing the same files.
    const std::lock_guard held(library::factory_bank_lock());
    const fs::path folder = library::factory_dir();
    // The stamp alone is not enough, as it survives when the patch files are deleted.
    if (factory_stamp_is_current(folder) && has_patch_files(folder)) return;
    progress(0, factory_bank_size);
    install_factory_bank(folder, synth_params_text, progress, stop);
}

void factory_bank_thread(std::stop_token stop) { ensure_factory_bank(library::no_progress(), stop); }

}  // namespace tamberline::banks
