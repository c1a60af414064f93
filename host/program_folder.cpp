#include "host/program_folder.hpp"

#include <system_error>

namespace tamberline::host {

std::optional<std::filesystem::path> program_folder() {
    std::error_code error;
    // Linux names the running program through procfs.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) return std::nullopt;
    return program.parent_path();
}

}  // namespace tamberline::host
