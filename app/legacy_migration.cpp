#include "app/legacy_migration.hpp"

#include <cstddef>
#include <cstdio>
#include <string>
#include <system_error>

#include "library/read_whole_file.hpp"
#include "library/write_file_whole.hpp"

namespace tamberline::app {

namespace fs = std::filesystem;

namespace {

// What the copy may write in all and how deep it goes: many times any real legacy tree, but a
// tree of links or holes cannot fill the disk or hold up the start.
constexpr std::uintmax_t copy_byte_limit = 256 * 1024 * 1024;
constexpr std::size_t copy_depth_limit = 32;
constexpr std::size_t copy_entry_limit = 250'000;

struct Copy {
    std::uint64_t& copied;
    std::uintmax_t written = 0;
    std::size_t entries = 0;
};

void copy_tree(Copy& copy, const fs::path& source, const fs::path& target, std::size_t depth) {
    std::error_code ec;
    fs::directory_iterator entries(source, ec);
    if (ec) return;
    fs::create_directories(target, ec);
    // An entry that fails below is skipped alone and the rest of the folder is still copied;
    // only a listing the system cannot read any further ends the folder.
    for (auto it = entries; it != fs::directory_iterator() && copy.entries < copy_entry_limit; it.increment(ec)) {
        if (ec) break;
        ++copy.entries;
        const fs::directory_entry& entry = *it;
        const fs::path entry_target = target / entry.path().filename();
        std::error_code kind_ec;
        if (entry.is_directory(kind_ec)) {
            // A linked folder leads out of the tree or back into it: neither is the user's tree.
            if (entry.is_symlink(kind_ec) || kind_ec || depth + 1 >= copy_depth_limit) continue;
            copy_tree(copy, entry.path(), entry_target, depth + 1);
            continue;
        }
        if (kind_ec) continue;
        // Regular files only, none larger than a patch file may be, and written whole.
        const auto bytes = library::read_whole_file(entry.path(), library::library_file_limit);
        if (!bytes || copy.written + bytes->size() > copy_byte_limit) continue;
        if (library::write_file_whole(entry_target, std::span<const char>(bytes->data(), bytes->size()),
                                      library::Durability::batch)) {
            copy.written += bytes->size();
            ++copy.copied;
        }
    }
}

}  // namespace

void copy_dir_recursive(const fs::path& source, const fs::path& target, std::uint64_t& copied) {
    // The target is created only once the source proves listable (copy_tree does it).
    Copy copy{copied};
    copy_tree(copy, source, target, 0);
    if (copied > 0) (void)library::flush_file_system(target);  // one flush for the whole copy
}

void migrate_legacy_user_patches(const std::optional<fs::path>& bank_folder, const fs::path& data_folder) {
    if (!bank_folder) return;
    const fs::path source = *bank_folder / "converted" / "user";
    const fs::path patches = data_folder / "patches";
    const fs::path target = patches / "user";
    std::error_code ec;
    if (!fs::is_directory(source, ec)) return;
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) return;
    std::uint64_t copied = 0;
    copy_dir_recursive(source, target, copied);
    if (copied > 0)
        std::fprintf(stderr, "tamberline: copied %llu user patches to %s\n", static_cast<unsigned long long>(copied),
                     patches.string().c_str());
}

}  // namespace tamberline::app
