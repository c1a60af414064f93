/*
 * Fills one device buffer: it applies waiting events, renders into two float blocks, publishes
 * meter values and converts the blocks to the device's sample type. Events are drained before
 * rendering, so they take effect in the same buffer. Memory that is no longer needed is sent back
 * through the control channel, which keeps freeing it off this thread while the channel accepts
 * it. Readers share the meters through try-locks and atomics, so the callback does not wait for
 * them.
 */
#include "audio/audio_callback.hpp"

#include <algorithm>

#include "audio/apply_engine_event.hpp"
#include "audio/sample_conversion.hpp"
#include "engine/numeric/denormals.hpp"

namespace tamberline::audio {

namespace {

void drain_events(AudioCallbackState& state) {
    while (auto event = state.event_rx.try_receive()) apply_engine_event(state.engine, state.control_tx, *event);
}

// The one allocation the callback may make: a device buffer longer than any before it. The
// outgrown blocks go back to the output's thread, which frees them.
void grow_scratch(AudioCallbackState& state, std::size_t frames) {
    // The blocks only grow; a shorter buffer later uses just their first `frames` samples.
    if (state.scratch_left.size() >= frames) return;
    for (std::vector<float>* scratch : {&state.scratch_left, &state.scratch_right}) {
        ReturnedItem outgrown = std::exchange(*scratch, std::vector<float>(frames, 0.0f));
        state.control_tx.send(outgrown);
    }
}

// Wavetables the voices let go of: their last reference must not be dropped on this thread.
void hand_back_retired_tables(AudioCallbackState& state) {
    // The spare list stays in the state until the exchange succeeds, so a callback without retired
    // tables does not ask for another.
    if (!state.spare_tables) state.spare_tables = state.control_tx.take_spare_tables();
    if (!state.spare_tables || !engine::exchange_retired_tables(state.engine, *state.spare_tables)) return;
    ReturnedItem full = std::move(*state.spare_tables);
    state.spare_tables.reset();
    state.control_tx.send(full);
}

// Packs one byte per lane, lane 0 lowest, with 255 for a lane that has no step. Step 3 in lane 0
// and none in lane 1 give 0xFF03 in the low 16 bits.
std::uint64_t sequencer_step_word(const engine::Engine& engine) {
    const auto steps = engine::sequencer_lane_steps(engine);
    static_assert(std::tuple_size_v<decltype(steps)> == 8, "one byte per lane");
    std::uint64_t word = 0;
    for (std::size_t lane = 0; lane < steps.size(); ++lane)
        word |= std::uint64_t{steps[lane].value_or(255)} << (8 * lane);
    return word;
}

// Each buffer is only tried: one a reader holds right now keeps its last content.
void publish(AudioCallbackState& state, std::span<const float> left, std::span<const float> right) {
    MeterBuffers& meters = *state.meters;
    const engine::Engine& engine = state.engine;
    if (!engine.layers.empty()) meters.seq_steps.store(sequencer_step_word(engine), std::memory_order_relaxed);
    if (auto peaks = meters.peak_pair.try_lock()) **peaks = {engine.peak_left, engine.peak_right};
    if (auto ring = meters.scope_ring.try_lock()) {
        // The running frame count tells the ring where to write, and it advances only when the
        // ring was written.
        const std::uint64_t written = meters.scope_frames.load(std::memory_order_relaxed);
        meters.scope_frames.fetch_add(write_scope_ring(**ring, written, left, right), std::memory_order_relaxed);
    }
    if (auto osc = meters.osc_meter.try_lock()) {
        const auto levels = engine::collect_osc_meter(engine.layers);
        std::copy_n(levels.begin(), std::min(levels.size(), (*osc)->size()), (*osc)->begin());
    }
    if (auto voices = meters.voice_meter.try_lock()) {
        const auto levels = engine::voice_levels(engine);
        const std::size_t shown = std::min(levels.size(), (*voices)->size());
        // Clears the slots past `shown`, which would otherwise keep levels from an earlier block.
        std::fill((*voices)->begin(), (*voices)->end(), 0.0f);
        std::copy_n(levels.begin(), shown, (*voices)->begin());
        meters.voice_meter_len.store(shown, std::memory_order_relaxed);
    }
}

template <class Sample>
void run_callback(AudioCallbackState& state, std::span<Sample> device) {
    // A lost device gets silence; the output's thread closes the stream.
    if (state.meters->stream_lost.load(std::memory_order_acquire)) {
        std::fill(device.begin(), device.end(), silent_sample<Sample>());
        return;
    }
    // Set before events and rendering so that the float work below runs with denormals flushed to
    // zero, until this scope ends.
    const engine::ScopedFlushToZero flush_to_zero;
    drain_events(state);
    // The buffer is interleaved: 512 samples on 2 channels are 256 frames. A channel count of 0 is
    // taken as 1 to avoid dividing by zero.
    const std::size_t frames = device.size() / std::max<std::size_t>(state.channel_count, 1);
    grow_scratch(state, frames);
    const std::span<float> left(state.scratch_left.data(), frames);
    const std::span<float> right(state.scratch_right.data(), frames);
    engine::render_block(state.engine, left, right);
    publish(state, left, right);
    hand_back_retired_tables(state);
    write_device_frames(device, state.channel_count, left, right);
}

}  // namespace

// The three overloads differ only in sample type, which selects the silence value and the final
// conversion; rendering is in float for each.
void audio_output_callback(AudioCallbackState& state, std::span<float> device) { run_callback(state, device); }
void audio_output_callback(AudioCallbackState& state, std::span<std::int16_t> device) { run_callback(state, device); }
void audio_output_callback(AudioCallbackState& state, std::span<std::uint16_t> device) { run_callback(state, device); }

}  // namespace tamberline::audio
