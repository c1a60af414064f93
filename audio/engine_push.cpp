/*
 * Turns the current parameters into an engine configuration and posts it. Wavetables are loaded
 * before the sound_change lock is taken; under that lock the rate is read, the configuration built
 * and both events posted, the configuration ahead of the gain.
 */
#include "audio/engine_push.hpp"

#include <memory>
#include <utility>

#include "audio/live_output.hpp"
#include "host/engine_config_builder.hpp"
#include "host/sound_wavetables.hpp"

namespace tamberline::audio {
namespace {

std::optional<std::uint32_t> running_output_rate(LiveAudio& live_audio) {
    const auto live = live_audio.lock();
    if (!live || !**live) return std::nullopt;
    return (**live)->stream_rate;
}

}  // namespace

void push_state_to_engine(const SoundLinks& links) {
    if (!running_output_rate(links.live_audio)) return;
    host::fill_wavetable_cache(links.current_params, links.wavetable_cache, links.catalog());

    // From here to the last post no restart can swap the output: the configuration is built at
    // the rate of the engine that receives it.
    std::lock_guard<std::mutex> serial(links.sound_change);
    // Asked again because the output may have stopped, or restarted at another rate, while the
    // tables loaded.
    const auto rate = running_output_rate(links.live_audio);
    if (!rate) return;
    params::SynthParams sound;
    if (const auto held = links.current_params.lock()) {
        sound = params::clone_synth_params(**held);
    } else {
        // A poisoned parameter lock still yields a configuration, made from the default sound; the
        // gain below is skipped while the lock stays poisoned.
        sound = params::default_synth_params();
    }
    std::unique_ptr<engine::EngineConfig> config;
    {
        const engine::WavetableMap tables = host::copy_wavetable_map(links.wavetable_cache);
        config = std::make_unique<engine::EngineConfig>(host::build_engine_config(sound, static_cast<float>(*rate), tables));
    }
    push_engine_event(links.engine_link, SetConfig{std::move(config)});
    if (const auto held = links.current_params.lock()) {
        push_engine_event(links.engine_link, SetFinalGain{(*held)->finalGain});
    }
}

}  // namespace tamberline::audio
