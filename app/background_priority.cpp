#include "app/background_priority.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tamberline::app {

namespace {

// Ten steps of niceness: about a tenth of the share of a thread at the process's own level.
constexpr int background_steps = 10;
constexpr int least_priority = 19;

}  // namespace

void lower_current_thread_priority() {
    // On Linux a niceness belongs to the thread, named by its own id; relative to the present level,
    // so a program started with nice is not raised back.
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int present = getpriority(PRIO_PROCESS, thread);
    if (present == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, thread, std::min(present + background_steps, least_priority));
}

}  // namespace tamberline::app
