#pragma once
// Counts the blocking mutex locks (pthread_mutex_lock, behind std::mutex::lock, lock_guard and
// condition-variable waits) the current thread takes while a probe is alive. Try-locks are not
// counted: they never wait.
#include <cstddef>

namespace tamberline::audio::testing {

class CountBlockingLocks {
public:
    CountBlockingLocks();
    ~CountBlockingLocks();
    CountBlockingLocks(const CountBlockingLocks&) = delete;
    CountBlockingLocks& operator=(const CountBlockingLocks&) = delete;
    std::size_t locks() const;
};

}  // namespace tamberline::audio::testing
