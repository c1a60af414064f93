#include "audio/output_restart.hpp"

#include <utility>

#include "audio/live_output.hpp"
#include "host/engine_config_builder.hpp"
#include "host/sound_wavetables.hpp"

namespace tamberline::audio {

OutputSound sound_for_output(params::SynthParams params, engine::WavetableMap wavetables) {
    const float final_gain = params.finalGain;
    return OutputSound{[params = std::move(params), wavetables = std::move(wavetables)](float rate) {
                           return host::build_engine_config(params, rate, wavetables);
                       },
                       final_gain};
}

std::expected<void, std::string> restart_audio(const SoundLinks& links, std::optional<std::string> device) {
    host::fill_wavetable_cache(links.current_params, links.wavetable_cache, links.catalog());
    std::optional<AudioHandle> replaced;  // stopped after every lock is released
    {
        // Pushes wait from the parameter copy to the swap, so none is lost to the old output
        // and none built at the old rate reaches the new one.
        std::lock_guard<std::mutex> serial(links.sound_change);
        params::SynthParams sound;
        if (const auto held = links.current_params.lock()) {
            sound = params::clone_synth_params(**held);
        } else {
            return std::unexpected(std::string(host::poisoned_lock_message));
        }
        auto started = start_audio(device, sound_for_output(std::move(sound), host::copy_wavetable_map(links.wavetable_cache)));
        if (!started) return std::unexpected(started.error());

        links.sample_rate.store(started->stream_rate);
        if (const auto link = links.engine_link.lock()) **link = started->event_tx;
        if (const auto live = links.live_audio.lock()) {
            replaced = std::exchange(**live, std::move(*started));
        } else {
            replaced = std::move(*started);  // nowhere to keep it: the new output stops again
        }
        if (const auto chosen = links.output_device.lock()) **chosen = std::move(device);
    }
    replaced.reset();
    return {};
}

}  // namespace tamberline::audio
