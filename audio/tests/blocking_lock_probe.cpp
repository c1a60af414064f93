// Replaces pthread_mutex_lock for this test program, passing every call on to the next
// definition (the sanitizer's or the C library's) and counting those of a probing thread.
#include "audio/tests/blocking_lock_probe.hpp"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

using MutexLock = int (*)(pthread_mutex_t*);
std::atomic<MutexLock> next_mutex_lock{nullptr};
thread_local bool probing = false;
thread_local std::size_t blocking_locks = 0;

}  // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    MutexLock next = next_mutex_lock.load(std::memory_order_acquire);
    if (!next) {
        next = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        next_mutex_lock.store(next, std::memory_order_release);
    }
    if (probing) ++blocking_locks;
    return next(mutex);
}

namespace tamberline::audio::testing {

CountBlockingLocks::CountBlockingLocks() {
    blocking_locks = 0;
    probing = true;
}
CountBlockingLocks::~CountBlockingLocks() { probing = false; }
std::size_t CountBlockingLocks::locks() const { return blocking_locks; }

}  // namespace tamberline::audio::testing
