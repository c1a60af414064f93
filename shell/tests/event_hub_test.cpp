/*
 * Tests the event hub with a loop that the test drives by hand, so the moment of delivery is under
 * its control. An emitted event makes the hub post a job; only ManualLoop::run executes it, and
 * what reaches the page side is collected in delivered. Checking before and after run tells queued
 * events from delivered ones.
 */
#include "shell/event_hub.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace tamberline::shell {
namespace {

// A loop of our own: jobs are kept until the test runs them, as the page's loop would later.
struct ManualLoop {
    std::mutex mutex;
    std::vector<std::function<void()>> jobs;
    void post(std::function<void()> job) {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    void run() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            // The jobs are swapped out under the lock and run without it. A job that posted again
            // would otherwise lock the same mutex twice; as it is, the new job waits for the next
            // run.
            now.swap(jobs);
        }
        for (auto& job : now) job();
    }
};

// The hub is declared last because its callbacks use the loop and the list: members are destroyed
// in reverse order, so both outlive it.
struct Fixture {
    ManualLoop loop;
    std::vector<std::pair<std::string, std::string>> delivered;
    EventHub hub{[this](std::function<void()> job) { loop.post(std::move(job)); },
                 [this](const std::string& e, const std::string& p) { delivered.emplace_back(e, p); }};
};

TEST(EventHub, DeliversOnTheLoopOnlyWhatIsListenedTo) {
    Fixture f;
    f.hub.emit("audio-error", "\"before\"");
    // The loop runs before anyone listens, so this event is dropped and must not turn up after the
    // later listen.
    f.loop.run();
    EXPECT_TRUE(f.delivered.empty());

    const auto id = f.hub.listen("audio-error");
    f.hub.emit("audio-error", "\"after\"");
    f.hub.emit("midi-note", "{}");
    EXPECT_TRUE(f.delivered.empty()) << "nothing is delivered outside the loop";
    f.loop.run();
    ASSERT_EQ(f.delivered.size(), 1u);
    EXPECT_EQ(f.delivered[0], (std::pair<std::string, std::string>{"audio-error", "\"after\""}));

    EXPECT_TRUE(f.hub.unlisten(id));
    // The id is spent after the first call, so the second reports that nothing was removed.
    EXPECT_FALSE(f.hub.unlisten(id));
    f.hub.emit("audio-error", "1");
    f.loop.run();
    EXPECT_EQ(f.delivered.size(), 1u);
}

TEST(EventHub, KeepsTheOrderOfEveryThreadsEventsInOneDrain) {
    Fixture f;
    f.hub.listen("n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&f, t] {
            // The payload holds thread and position in one number: 2003 is event 3 of thread 2.
            for (int i = 0; i < 250; ++i) f.hub.emit("n", std::to_string(t * 1000 + i));
        });
    for (auto& t : threads) t.join();
    // A thousand events share the one job that was posted while the queue was waiting.
    EXPECT_EQ(f.loop.jobs.size(), 1u) << "a burst needs one job on the loop";
    f.loop.run();
    ASSERT_EQ(f.delivered.size(), 1000u);
    std::vector<int> last(4, -1);
    for (const auto& [event, payload] : f.delivered) {
        const int n = std::stoi(payload);
        // Only the order within a thread is fixed; events of different threads may interleave
        // freely.
        EXPECT_GT(n % 1000, last[n / 1000]);
        last[n / 1000] = n % 1000;
    }
}

TEST(EventHub, ForgetsListenersOfAnOldPageAndCanListenToAll) {
    Fixture f;
    f.hub.listen("patch-progress");
    f.hub.forget_listeners();
    f.hub.emit("patch-progress", "{}");
    f.loop.run();
    EXPECT_TRUE(f.delivered.empty());
    // With this set, an event is delivered although no listener was registered for it.
    f.hub.set_listening_to_all(true);
    f.hub.emit("anything", "null");
    f.loop.run();
    EXPECT_EQ(f.delivered.size(), 1u);
}

TEST(EventHub, EventNames) {
    for (const char* name : {"audio-error", "shell:window.resized", "midi-note", "a/b_c.d"}) EXPECT_TRUE(is_event_name(name)) << name;
    // The refused names cover the empty one, a space, a quote, brackets, 129 characters and a
    // letter outside ASCII.
    for (const std::string& name : {std::string(), std::string("with space"), std::string("quote\""), std::string("x(1)"),
                                   std::string(129, 'a'), std::string("\xc3\xa9")})
        EXPECT_FALSE(is_event_name(name)) << name;
}

}  // namespace
}  // namespace tamberline::shell
