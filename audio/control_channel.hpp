#pragma once
// The control channel of a live output. The device callback hands back what it must not free
// (replaced configurations, wavetables its voices let go of, outgrown scratch buffers) without
// waiting; the output's own thread frees them, and sends emptied wavetable lists back for reuse.
// The handle's end only asks the thread to stop.
//
// The callback never signals the thread (waking a thread is a system call): the thread wakes for
// a stop request at once and otherwise looks at the returned items every few milliseconds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "audio/lock_free_queue.hpp"
#include "engine/core/config.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/retired_tables.hpp"

namespace tamberline::audio {

using ReturnedItem = std::variant<std::unique_ptr<engine::EngineConfig>, engine::RetiredTables, std::vector<float>>;

// Each SetConfig event comes back once; this is as many as the event channel holds.
inline constexpr std::size_t control_channel_capacity = 16384;
// Empty wavetable lists going round between the callback and the output's thread.
inline constexpr std::size_t spare_table_lists = 2;

namespace detail {
struct ControlChannelState {
    ControlChannelState() {
        for (std::size_t i = 0; i < spare_table_lists; ++i) {
            engine::RetiredTables spare(engine::retired_table_capacity);
            spare_tables.try_push(spare);
        }
    }
    LockFreeQueue<ReturnedItem> returned{control_channel_capacity};
    LockFreeQueue<engine::RetiredTables> spare_tables{spare_table_lists};
    std::atomic<bool> receiver_alive{true};
    std::mutex mutex;  // never taken by the device callback
    std::condition_variable wake;
    bool stop_requested = false;
};
}  // namespace detail

// The handle's end: asks the thread to stop, at the latest when it is dropped.
class ControlStopSender {
public:
    ControlStopSender() = default;
    ControlStopSender(ControlStopSender&&) noexcept = default;
    ControlStopSender& operator=(ControlStopSender&& other) noexcept {
        send_stop();
        state_ = std::move(other.state_);
        return *this;
    }
    ~ControlStopSender() { send_stop(); }
    void send_stop() {
        if (!state_) return;
        {
            std::lock_guard held(state_->mutex);
            state_->stop_requested = true;
        }
        state_->wake.notify_all();
        state_.reset();
    }

private:
    friend struct ControlChannel;
    explicit ControlStopSender(std::shared_ptr<detail::ControlChannelState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::ControlChannelState> state_;
};

// The device callback's end. Never waits, never allocates.
class CallbackControlSender {
public:
    CallbackControlSender() = default;
    // False when the thread is gone or the channel is full; the item then stays with the caller.
    bool send(ReturnedItem& item) const {
        if (!state_ || !state_->receiver_alive.load(std::memory_order_acquire)) return false;
        return state_->returned.try_push(item);
    }
    // An empty list to trade for the engine's full one, when one is back from the thread.
    std::optional<engine::RetiredTables> take_spare_tables() const {
        return state_ ? state_->spare_tables.try_pop() : std::nullopt;
    }

private:
    friend struct ControlChannel;
    explicit CallbackControlSender(std::shared_ptr<detail::ControlChannelState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::ControlChannelState> state_;
};

// The output thread's end.
class ControlReceiver {
public:
    ControlReceiver() = default;
    ControlReceiver(ControlReceiver&&) noexcept = default;
    ControlReceiver& operator=(ControlReceiver&&) = delete;
    ~ControlReceiver() {
        if (state_) state_->receiver_alive.store(false, std::memory_order_release);
    }
    // Waits until a stop is asked for or `timeout` passes; true once a stop was asked for.
    bool wait_for_stop(std::chrono::milliseconds timeout) {
        std::unique_lock held(state_->mutex);
        return state_->wake.wait_for(held, timeout, [&] { return state_->stop_requested; });
    }
    std::optional<ReturnedItem> try_receive() { return state_->returned.try_pop(); }
    // An emptied list goes back to the callback.
    void recycle(engine::RetiredTables&& tables) {
        tables.drop_all();
        state_->spare_tables.try_push(tables);
    }

private:
    friend struct ControlChannel;
    explicit ControlReceiver(std::shared_ptr<detail::ControlChannelState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::ControlChannelState> state_;
};

struct ControlChannel {
    ControlStopSender stop_tx;
    CallbackControlSender callback_tx;
    ControlReceiver receiver;
    static ControlChannel make() {
        auto state = std::make_shared<detail::ControlChannelState>();
        return ControlChannel{ControlStopSender(state), CallbackControlSender(state), ControlReceiver(state)};
    }
};

}  // namespace tamberline::audio
