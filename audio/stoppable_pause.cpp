/*
 * Waits on a condition variable that nothing notifies, so only the end of the period or the stop
 * token can end it.
 */
#include "audio/stoppable_pause.hpp"

#include <condition_variable>
#include <mutex>

namespace tamberline::audio {

bool pause_unless_stopped(std::stop_token stop, std::chrono::milliseconds period) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> hold(mutex);
    wake.wait_for(hold, stop, period, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace tamberline::audio
