/*
 * Moves events from any thread to the page's loop in batches. emit() queues under the mutex and
 * posts a drain job if none is pending; drain() takes the whole queue and delivers what is
 * listened to. The listener map has no lock, so it must stay on the page's loop.
 */
#include "shell/event_hub.hpp"

#include <utility>

namespace tamberline::shell {

bool is_event_name(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

EventHub::EventHub(Post post, Deliver deliver) : post_(std::move(post)), deliver_(std::move(deliver)) {}

void EventHub::emit(std::string event, std::string json_payload) {
    bool post_now = false;
    {
        std::lock_guard lock(queue_mutex_);
        queue_.emplace_back(std::move(event), std::move(json_payload));
        // The first emit of a burst sees false and posts; later ones see true until drain() clears
        // it.
        post_now = !std::exchange(drain_posted_, true);
    }
    // One drain job for a burst keeps the order of events from any number of threads.
    if (post_now) post_([this] { drain(); });
}

void EventHub::drain() {
    std::deque<std::pair<std::string, std::string>> batch;
    {
        std::lock_guard lock(queue_mutex_);
        // Swapping and clearing the flag under one lock means a later event posts its own drain.
        // Delivery runs unlocked, so a deliver callback may emit again.
        batch.swap(queue_);
        drain_posted_ = false;
    }
    for (const auto& [event, payload] : batch)
        if (is_listened(event)) deliver_(event, payload);
}

std::uint64_t EventHub::listen(std::string event) {
    const auto id = next_id_++;
    listeners_.emplace(id, std::move(event));
    return id;
}

bool EventHub::unlisten(std::uint64_t id) { return listeners_.erase(id) > 0; }

bool EventHub::is_listened(std::string_view event) const {
    if (listening_to_all_) return true;
    for (const auto& [id, name] : listeners_)
        if (name == event) return true;
    return false;
}

void EventHub::forget_listeners() { listeners_.clear(); }

}  // namespace tamberline::shell
