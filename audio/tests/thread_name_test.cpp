#include "audio/thread_name.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace tamberline::audio {
namespace {

// Linux refuses a name longer than 15 bytes outright, leaving the old one: it must be cut.
TEST(ThreadName, ALongNameIsCutToWhatThePlatformTakes) {
    const std::pair<std::string, std::string> cases[] = {
        {"tamberline-audio-watchdog", "tamberline-audi"},
        {"tamberline-midi", "tamberline-midi"},
        {"cc", "cc"},
    };
    for (const auto& [asked, shown] : cases) {
        std::string seen;
        std::thread([&, asked = asked] {
            set_current_thread_name(asked);
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seen = name;
        }).join();
        EXPECT_EQ(seen, shown) << asked;
    }
}

}  // namespace
}  // namespace tamberline::audio
