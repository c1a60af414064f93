/*
 * Hands out two process-wide mutexes, each function returning the same object every call.
 */
#include "library/library_locks.hpp"

namespace tamberline::library {

std::mutex& user_patches_lock() {
    static std::mutex lock;
    return lock;
}

std::mutex& user_sequences_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace tamberline::library
