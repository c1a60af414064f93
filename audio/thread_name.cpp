/*
 * Gives the calling thread its name through pthreads.
 */
#include "audio/thread_name.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace tamberline::audio {

void set_current_thread_name(std::string_view name) {
    std::array<char, 16> cut{};  // 15 bytes and the terminator
    const std::size_t length = std::min(name.size(), cut.size() - 1);
    // The view need not be terminated; the zeroed last byte ends the copy.
    std::copy_n(name.data(), length, cut.data());
    pthread_setname_np(pthread_self(), cut.data());
}

}  // namespace tamberline::audio
