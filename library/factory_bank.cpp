/*
 * Derives the bank's folder and owns its lock, created on first use.
 */
#include "library/factory_bank.hpp"

#include "library/data_dir.hpp"

namespace tamberline::library {

std::filesystem::path factory_dir() { return patches_dir() / "factory"; }

std::mutex& factory_bank_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace tamberline::library
