#include "app/legacy_migration.hpp"

#include <cstdio>
#include <string>
#include <system_error>

namespace tamberline::app {

namespace fs = std::filesystem;

namespace {

bool inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

void copy_tree(const fs::path& source, const fs::path& target, std::uint64_t& copied, const fs::path& root,
               const fs::path& target_root) {
    std::error_code ec;
    fs::directory_iterator entries(source, ec);
    if (ec) return;
    fs::create_directories(target, ec);
    // An entry that fails below is skipped alone and the rest of the folder is still copied;
    // only a listing the system cannot read any further ends the folder.
    for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const fs::path entry_target = target / entry.path().filename();
        std::error_code kind_ec;
        if (entry.is_directory(kind_ec)) {
            if (entry.is_symlink(kind_ec)) {
                const fs::path real = fs::canonical(entry.path(), kind_ec);
                if (kind_ec || inside(real, root) || inside(real, target_root)) continue;
            }
            copy_tree(entry.path(), entry_target, copied, root, target_root);
        } else if (!kind_ec) {
            std::error_code copy_ec;
            fs::copy_file(entry.path(), entry_target, fs::copy_options::overwrite_existing, copy_ec);
            if (!copy_ec) ++copied;
        }
    }
}

}  // namespace

void copy_dir_recursive(const fs::path& source, const fs::path& target, std::uint64_t& copied) {
    std::error_code ec;
    const fs::path root = fs::canonical(source, ec);
    if (ec) return;
    // The target is created only once the source proves listable (copy_tree does it).
    const fs::path target_root = fs::weakly_canonical(target, ec);
    copy_tree(source, target, copied, root, target_root);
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
