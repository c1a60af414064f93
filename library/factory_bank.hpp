#pragma once
// What the library needs of the factory bank: its folder, and a check that it is installed and
// current, made under the one process-wide lock every factory-bank build holds.
#include <filesystem>
#include <mutex>

#include "library/patch_progress.hpp"

namespace tamberline::library {

// The stamp a current bank carries in its "bank-version.txt".
inline constexpr unsigned factory_bank_version = 14;

// data/patches/factory; touches no disk.
std::filesystem::path factory_dir();

// Held by every factory-bank check and build, so a listing waits for a build in progress.
std::mutex& factory_bank_lock();

// The stamp reads as the current version and the folder holds at least one patch file.
bool factory_bank_is_current();

// Waits for the lock; when the bank is missing or stale it would be installed here, reporting
// through `progress`. Nothing is answered: the caller goes on with whatever the folder holds.
void ensure_factory_bank(ProgressCallback progress);

}  // namespace tamberline::library
