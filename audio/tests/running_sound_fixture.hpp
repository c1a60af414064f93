/*
 * Gives tests a set of application slots they can drive and watch with neither a real output nor a
 * page. RunningSoundSlots puts a channel's sender in the engine link and keeps the receiver, so
 * what the tested code posts through the link comes out of drain, and describe turns it into text
 * that can be compared. Messages for the page land in FrontendRecorder, whose list the emitting
 * threads and the test share under one mutex. Conditions that nothing signals are polled with
 * eventually.
 */
#pragma once
// What the tests of the sound push, MIDI input and watchdog share: the application's slots
// with a real event channel, a recorder in the application-handle slot, and readable events.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "audio/engine_event.hpp"
#include "audio/event_channel.hpp"
#include "audio/frontend_events.hpp"
#include "audio/midi_slots.hpp"
#include "params/json_writer.hpp"

namespace tamberline::audio::testing {

// Stands in for the desktop shell's handle: keeps every event sent to the page.
class FrontendRecorder : public FrontendEvents {
public:
    struct Event {
        std::string name;
        std::string json;
        bool operator==(const Event&) const = default;
    };

    void emit(std::string event, std::string json) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            events_.push_back({std::move(event), std::move(json)});
        }
        // Notified after the lock is released, so a woken wait_for does not run straight into a
        // mutex still held here.
        changed_.notify_all();
    }
    // Returns a copy, so the caller can walk it while other threads go on emitting; unlike take,
    // it leaves the list as it is.
    std::vector<Event> events() {
        std::lock_guard<std::mutex> hold(mutex_);
        return events_;
    }
    // Copies out and empties the list in one step under the lock: an event emitted meanwhile lands
    // in this batch or in the next, never in both.
    std::vector<Event> take() {
        std::lock_guard<std::mutex> hold(mutex_);
        return std::exchange(events_, {});
    }
    std::vector<std::string> payloads_of(const std::string& name) {
        std::vector<std::string> out;
        // Goes through the copy from events() and takes no lock itself; mutex_ is not recursive,
        // so holding it around this call would deadlock.
        for (const auto& e : events())
            if (e.name == name) out.push_back(e.json);
        return out;
    }
    // Waits (bounded) until `count` events of that name have arrived.
    bool wait_for(const std::string& name, std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(mutex_);
        // The condition is tested before the first wait, so events that came earlier count too.
        // After one "audio-error" has been seen, waiting for the next one takes a count of 2,
        // unless take() has emptied the list in between.
        return changed_.wait_for(hold, limit, [&] {
            std::size_t n = 0;
            for (const auto& e : events_) n += e.name == name;
            return n >= count;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // In order of arrival; guarded by mutex_.
    std::vector<Event> events_;
};

// Fresh application slots, the link holding the sender of a channel whose receiver the test reads.
struct RunningSoundSlots {
    // The initialisers go by position, so they must follow the order MidiSlots expects.
    MidiSlots slots{std::make_shared<host::Guarded<params::SynthParams>>(),
                    std::make_shared<EngineLink>(),
                    std::make_shared<host::Guarded<std::optional<std::string>>>(),
                    std::make_shared<host::Guarded<host::WavetableCache>>(),
                    std::make_shared<std::atomic<std::uint32_t>>(48000),
                    std::make_shared<FrontendSlot>(),
                    std::make_shared<std::mutex>()};
    EventReceiver receiver;
    std::shared_ptr<FrontendRecorder> frontend = std::make_shared<FrontendRecorder>();

    // With `linked` false no channel is made and the link keeps its initial value; the recorder is
    // installed either way.
    explicit RunningSoundSlots(bool linked = true) {
        if (linked) {
            auto channel = EventChannel::make();
            **slots.engine_link->lock() = channel.sender;
            receiver = std::move(channel.receiver);
        }
        **slots.app_handle_slot->lock() = frontend;
    }
    // The lock is held for as long as `change` runs, so the callback must not call sound() or
    // edit() itself.
    void edit(const std::function<void(params::SynthParams&)>& change) { change(**slots.current_params->lock()); }
    params::SynthParams sound() { return **slots.current_params->lock(); }
    // Stops at the first empty answer from the channel, so a second call returns just what was
    // posted since.
    std::vector<EngineEvent> drain() {
        std::vector<EngineEvent> out;
        while (auto e = receiver.try_receive()) out.push_back(std::move(*e));
        return out;
    }
};

// Polls `done` until it holds or `limit` has passed.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Tested only after `done` has failed, so `done` is asked at least once even with a limit
        // of zero, and once more after the last sleep.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string f32(float v) { return params::f32_text(v); }
inline std::string f32(std::optional<float> v) { return v ? params::f32_text(*v) : "none"; }

// One line per event, all fields, so a table of expectations reads like the events.
inline std::string describe(const EngineEvent& event) {
    // The closing else takes any type not named above and reads its `play`, so a new event type
    // without that member fails to compile here. SetConfig shows just the sample rate, -1 standing
    // for a null config: two configs at one rate read alike.
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            auto n = [](unsigned v) { return std::to_string(v); };
            auto b = [](bool v) { return std::string(v ? "true" : "false"); };
            if constexpr (std::is_same_v<T, NoteOn>) return "NoteOn " + n(e.note) + " " + f32(e.velocity);
            else if constexpr (std::is_same_v<T, NoteOff>) return "NoteOff " + n(e.note);
            else if constexpr (std::is_same_v<T, AllNotesOff>) return "AllNotesOff";
            else if constexpr (std::is_same_v<T, SustainPedal>) return "SustainPedal " + b(e.down);
            else if constexpr (std::is_same_v<T, PolyPressure>) return "PolyPressure " + n(e.note) + " " + f32(e.pressure);
            else if constexpr (std::is_same_v<T, ChannelNoteOff>)
                return "ChannelNoteOff " + n(e.note) + " ch" + n(e.channel) + " unison " + b(e.unison);
            else if constexpr (std::is_same_v<T, ChannelNoteOn>)
                return "ChannelNoteOn " + n(e.note) + " " + f32(e.velocity) + " ch" + n(e.channel) + " unison " + b(e.unison);
            else if constexpr (std::is_same_v<T, ChannelExpression>)
                return "ChannelExpression bend " + f32(e.bend) + " timbre " + f32(e.timbre) + " ch" + n(e.channel);
            else if constexpr (std::is_same_v<T, ControlChange>) return "ControlChange " + n(e.controller) + " " + n(e.value);
            else if constexpr (std::is_same_v<T, PitchWheel>) return "PitchWheel " + f32(e.bend);
            else if constexpr (std::is_same_v<T, ChannelPressure>) return "ChannelPressure " + f32(e.pressure);
            else if constexpr (std::is_same_v<T, SetConfig>) return "SetConfig " + f32(e.config ? e.config->sample_rate : -1.0f);
            else if constexpr (std::is_same_v<T, SetFinalGain>) return "SetFinalGain " + f32(e.gain);
            else return "SeqTransport " + b(e.play);
        },
        event);
}

inline std::vector<std::string> describe(const std::vector<EngineEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(describe(e));
    return out;
}

}  // namespace tamberline::audio::testing
