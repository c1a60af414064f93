/*
 * Merges bursts of parameter changes into spaced posts made by one worker thread. request() sets a
 * flag under the mutex and wakes the worker, which waits out the interval, clears the flag and
 * posts the sound as it then stands to the engine and the page.
 */
#include "audio/midi_param_push.hpp"

#include <memory>
#include <utility>

#include "audio/thread_name.hpp"
#include "host/engine_config_builder.hpp"
#include "host/sound_wavetables.hpp"

namespace tamberline::audio {

MidiParamPush::MidiParamPush(MidiSlots slots, std::chrono::milliseconds interval)
    : slots_(std::move(slots)), interval_(interval), worker_([this](std::stop_token stop) { run(stop); }) {}

// The worker uses the other members, so it must end before they go. A request still waiting is
// dropped.
MidiParamPush::~MidiParamPush() {
    worker_.request_stop();
    worker_.join();
}

void MidiParamPush::request() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pending_ = true;
    }
    wake_.notify_all();
}

void MidiParamPush::settle() {
    std::unique_lock<std::mutex> hold(mutex_);
    // `pending_` is already cleared while a post is under way, so `posting_` is needed to cover
    // that time.
    wake_.wait(hold, [this] { return !pending_ && !posting_; });
}

void MidiParamPush::run(std::stop_token stop) {
    set_current_thread_name("tamberline-cc");
    // Dated one interval back so that the first request is posted without delay.
    auto last_post = std::chrono::steady_clock::now() - interval_;
    std::unique_lock<std::mutex> hold(mutex_);
    while (true) {
        if (!wake_.wait(hold, stop, [this] { return pending_; })) return;
        // Changes arriving until the interval is up join this post.
        wake_.wait_until(hold, stop, last_post + interval_, [] { return false; });
        if (stop.stop_requested()) return;
        // Cleared before the sound is read: a change made during the post sets it again and gets a
        // post of its own. With an interval of 20 ms and a post at 0, requests at 3 and 12 share
        // the post at 20.
        pending_ = false;
        posting_ = true;
        last_post = std::chrono::steady_clock::now();
        // Released during the post so that request() need not wait for it.
        hold.unlock();
        post_current_sound();
        hold.lock();
        posting_ = false;
        wake_.notify_all();
    }
}

void post_sound_config(MidiSlots& slots, const params::SynthParams& sound) {
    bool linked = false;
    if (const auto link = slots.engine_link->lock()) linked = (*link)->has_value();
    // Without an output the configuration would only be freed again.
    if (!linked) return;
    const auto tables = host::copy_wavetable_map(*slots.wavetable_cache);
    const float rate = static_cast<float>(slots.sample_rate->load());
    auto config = std::make_unique<engine::EngineConfig>(host::build_engine_config(sound, rate, tables));
    push_engine_event(*slots.engine_link, SetConfig{std::move(config)});
}

void MidiParamPush::post_current_sound() {
    std::optional<params::SynthParams> sound;
    {
        // Held from reading the sound until it is queued, so another poster holding it cannot slip
        // a newer configuration in ahead of this older one.
        std::lock_guard<std::mutex> serial(*slots_.sound_change);
        if (const auto held = slots_.current_params->lock()) sound = **held;
        if (!sound) return;
        post_sound_config(slots_, *sound);
    }
    emit_frontend_event(*slots_.app_handle_slot, "midi-params", params::write_synth_params_json(*sound));
}

}  // namespace tamberline::audio
