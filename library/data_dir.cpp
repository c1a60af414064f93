/*
 * Resolves the data folder through a fixed chain of environment variables, and builds the other
 * folders on top of it.
 */
#include "library/data_dir.hpp"

#include <cstdlib>
#include <system_error>

namespace tamberline::library {

namespace fs = std::filesystem;

fs::path data_dir() {
    if (const char* dir = std::getenv("TAMBERLINE_DATA_DIR")) return fs::path(dir);
    if (const char* appdata = std::getenv("APPDATA")) return fs::path(appdata) / "tamberline";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty value counts as unset here and for HOME, unlike the two variables above.
    if (xdg && *xdg) return fs::path(xdg) / "tamberline";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share" / "tamberline";
    // The error_code form does not throw for a missing temporary folder; the result is then the
    // relative path "tamberline".
    std::error_code ec;
    return fs::temp_directory_path(ec) / "tamberline";
}

fs::path patches_dir() { return data_dir() / "patches"; }
fs::path users_dir() { return patches_dir() / "Users"; }
fs::path converted_dir() { return patches_dir() / "converted"; }
fs::path sequences_dir() { return patches_dir() / "sequences"; }
fs::path exports_dir() { return patches_dir() / "exports"; }

}  // namespace tamberline::library
