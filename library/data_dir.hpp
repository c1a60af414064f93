#pragma once
// The one folder below which the program keeps the user's files, and its fixed sub-folders.
// Read from the environment afresh at each call; nothing is created here.
#include <filesystem>

namespace tamberline::library {

// TAMBERLINE_DATA_DIR as given (even empty); else APPDATA/tamberline; else the user data folder
// ($XDG_DATA_HOME or ~/.local/share)/tamberline, so patches survive a reboot; else the temporary folder.
std::filesystem::path data_dir();

std::filesystem::path patches_dir();    // data/patches
std::filesystem::path users_dir();      // data/patches/Users
std::filesystem::path converted_dir();  // data/patches/converted
std::filesystem::path sequences_dir();  // data/patches/sequences
std::filesystem::path exports_dir();    // data/patches/exports

}  // namespace tamberline::library
