#pragma once
// What the library shares with the factory bank: its folder, its version, and the one
// process-wide lock every factory-bank check and build holds. Installing lives with the bank.
#include <filesystem>
#include <mutex>

namespace tamberline::library {

// The stamp a current bank carries in its "bank-version.txt".
inline constexpr unsigned factory_bank_version = 14;

// data/patches/factory; touches no disk.
std::filesystem::path factory_dir();

// Held by every factory-bank check and build, so a listing waits for a build in progress.
std::mutex& factory_bank_lock();

}  // namespace tamberline::library
