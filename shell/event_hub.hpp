#pragma once
// Events to the page: any thread may emit; events are queued and delivered in order on the loop
// that serves the page, and only events the page listens to are delivered (earlier ones are dropped).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tamberline::shell {

// An event name the page may use: letters, digits and - / : _ . only, at most 128 bytes.
bool is_event_name(std::string_view name);

class EventHub {
public:
    using Post = std::function<void(std::function<void()>)>;  // run a job on the page's loop
    using Deliver = std::function<void(const std::string& event, const std::string& json_payload)>;

    EventHub(Post post, Deliver deliver);
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // Any thread. The payload is a JSON text.
    void emit(std::string event, std::string json_payload);

    // The page's loop only.
    std::uint64_t listen(std::string event);
    bool unlisten(std::uint64_t id);
    bool is_listened(std::string_view event) const;
    void forget_listeners();  // a new page was loaded
    // While set every event counts as listened to (a loopback event stream filters in the page).
    void set_listening_to_all(bool all) { listening_to_all_ = all; }

private:
    void drain();

    Post post_;
    Deliver deliver_;
    std::map<std::uint64_t, std::string> listeners_;
    std::uint64_t next_id_ = 1;
    bool listening_to_all_ = false;
    std::mutex queue_mutex_;
    std::deque<std::pair<std::string, std::string>> queue_;
    bool drain_posted_ = false;
};

}  // namespace tamberline::shell
