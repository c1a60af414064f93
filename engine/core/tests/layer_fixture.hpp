#pragma once
// Small helpers for the layer tests: a layer from the hand-filled configuration, the voices it
// sounds, and a block render into scratch buffers.
#include <cstddef>
#include <vector>

#include "engine/core/layer.hpp"
#include "engine/core/layer_render.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/core/tests/config_fixture.hpp"

namespace tamberline::engine::testing {

inline EngineConfig layer_config(std::uint64_t polyphony = 8, float rate = 48000.0f) {
    EngineConfig config = init_patch_config(rate);
    config.polyphony = polyphony;
    return config;
}

inline Layer test_layer(EngineConfig config) {
    reset_seed_counters_for_testing();
    return new_layer(std::move(config));
}

// The notes of the pool's slots, −1 for a free slot.
inline std::vector<int> slot_notes(const Layer& layer) {
    std::vector<int> notes;
    for (std::size_t s = 0; s < layer.voices.size(); ++s) {
        const Voice* v = slot_voice(layer, s);
        notes.push_back(v ? v->note : -1);
    }
    return notes;
}

inline std::vector<int> tail_notes(const Layer& layer) {
    std::vector<int> notes;
    for (auto i : layer.release_tails) notes.push_back(layer.voice_storage[i].note);
    return notes;
}

inline void render_frames(Layer& layer, std::size_t frames) {
    std::vector<float> left(frames), right(frames);
    render_layer(layer, left, right);
}

}  // namespace tamberline::engine::testing
