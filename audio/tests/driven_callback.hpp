/*
 * Wires an event channel, a control channel, meters and an engine into one callback state, so that
 * a test can queue events and render buffers on its own thread. The test keeps the opposite
 * channel ends and a share of the meters to see what the callback did.
 */
#pragma once
// A device callback state built as an output builds it, driven directly by the test.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_callback.hpp"
#include "audio/open_output.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/tests/config_fixture.hpp"

namespace tamberline::audio::testing {

inline engine::Engine init_patch_engine(float rate) {
    engine::prepare_basic_tables(rate);
    engine::Engine engine = engine::new_engine(engine::testing::init_patch_config(rate));
    engine.master_gain = live_master_gain;
    return engine;
}

struct DrivenCallback {
    explicit DrivenCallback(std::size_t channels = 2, float rate = 48000.0f) {
        state.event_rx = std::move(events.receiver);
        state.control_tx = control.callback_tx;
        state.meters = meters;
        state.engine = init_patch_engine(rate);
        state.channel_count = channels;
    }
    template <class Sample = float>
    std::vector<Sample> run(std::size_t frames) {
        // Samples are interleaved: 64 frames on 2 channels make 128. Zero frames make an empty
        // span, and the callback is still called.
        std::vector<Sample> device(frames * state.channel_count);
        audio_output_callback(state, std::span<Sample>(device));
        return device;
    }
    // ASSERT_TRUE needs a function returning void; a failed send marks the test as failed but
    // leaves only this function.
    void send(EngineEvent event) { ASSERT_TRUE(events.sender.send(std::move(event))); }

    EventChannel events = EventChannel::make();
    ControlChannel control = ControlChannel::make();
    SharedMeterBuffers meters = std::make_shared<MeterBuffers>();
    AudioCallbackState state;
};

}  // namespace tamberline::audio::testing
