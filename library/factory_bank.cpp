#include "library/factory_bank.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "library/data_dir.hpp"
#include "library/patch_listing.hpp"
#include "library/unicode_text.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

bool stamp_is_current(const fs::path& stamp) {
    std::ifstream in(stamp, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    const std::string read = text.str();
    std::string_view value = trim_white_space(read);
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const std::string_view digits = value.substr(std::min(value.find_first_not_of('0'), value.size()));
    return digits == std::to_string(factory_bank_version);
}

}  // namespace

fs::path factory_dir() { return patches_dir() / "factory"; }

std::mutex& factory_bank_lock() {
    static std::mutex lock;
    return lock;
}

bool factory_bank_is_current() {
    const fs::path folder = factory_dir();
    if (!stamp_is_current(folder / "bank-version.txt")) return false;
    std::vector<fs::path> patches;
    walk_patch_files(folder, patches);
    return !patches.empty();
}

void ensure_factory_bank(ProgressCallback) {
    const std::lock_guard held(factory_bank_lock());
    if (factory_bank_is_current()) return;
    // The installer of the generated bank joins here; until then a missing bank stays missing.
}

}  // namespace tamberline::library
