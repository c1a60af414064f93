#pragma once
// The engine event channel: many senders (commands, the sound push, MIDI), one receiver (the
// device callback). Sending never blocks; it fails only when the receiver is gone or, with the
// callback not draining for seconds, when the channel is full.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include "audio/engine_event.hpp"
#include "audio/lock_free_queue.hpp"

namespace tamberline::audio {

// Room for far more events than a stalled device buffer could gather (MIDI at full speed is
// about 3,000 messages a second; the callback drains every few milliseconds).
inline constexpr std::size_t event_channel_capacity = 16384;

namespace detail {
struct EventChannelState {
    LockFreeQueue<EngineEvent> queue{event_channel_capacity};
    std::atomic<bool> receiver_alive{true};
};
}  // namespace detail

class EventSender {
public:
    EventSender() = default;
    // False when nobody receives any more (or the channel is full); the event is then dropped
    // here, on the sender's thread, configuration included.
    bool send(EngineEvent event) const {
        if (!state_ || !state_->receiver_alive.load(std::memory_order_acquire)) return false;
        return state_->queue.try_push(event);
    }
    bool connected() const { return state_ && state_->receiver_alive.load(std::memory_order_acquire); }

private:
    friend struct EventChannel;
    explicit EventSender(std::shared_ptr<detail::EventChannelState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::EventChannelState> state_;
};

class EventReceiver {
public:
    EventReceiver() = default;
    EventReceiver(EventReceiver&&) = default;
    EventReceiver& operator=(EventReceiver&& other) noexcept {
        close();
        state_ = std::move(other.state_);
        return *this;
    }
    ~EventReceiver() { close(); }
    // Never waits.
    std::optional<EngineEvent> try_receive() { return state_ ? state_->queue.try_pop() : std::nullopt; }

private:
    friend struct EventChannel;
    explicit EventReceiver(std::shared_ptr<detail::EventChannelState> s) : state_(std::move(s)) {}
    void close() {
        if (state_) state_->receiver_alive.store(false, std::memory_order_release);
    }
    std::shared_ptr<detail::EventChannelState> state_;
};

struct EventChannel {
    EventSender sender;
    EventReceiver receiver;
    static EventChannel make() {
        auto state = std::make_shared<detail::EventChannelState>();
        return EventChannel{EventSender(state), EventReceiver(state)};
    }
};

}  // namespace tamberline::audio
