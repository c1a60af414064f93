#include "engine/core/switch_fade.hpp"

#include <array>
#include <cmath>

#include "engine/core/layer.hpp"
#include "engine/voice/voice_render.hpp"

namespace tamberline::engine {

std::uint32_t switch_fade_frames(float sample_rate) {
    const float frames = std::round(switch_fade_seconds * sample_rate);
    return frames >= 1.0f && frames < 1e7f ? static_cast<std::uint32_t>(frames) : 1;
}

float sounding_level(const Voice& voice, float level) {
    const VoiceSettingRamps& r = voice.setting_ramps;
    return r.level_known ? r.level.value() : level;
}

namespace {

void start_fade_out(Voice& voice, float level) {
    VoiceSettingRamps& r = voice.setting_ramps;
    r.level = SettingRamp{level, 0.0f, 0, switch_fade_frames(voice.sample_rate)};
    r.level_known = true;
}

}  // namespace

bool fade_out_copy(Layer& layer, const Voice& voice, float level) {
    if (layer.switch_fades.size() >= switch_fade_capacity || layer.spare_voices.empty()) return false;
    const std::uint8_t storage = take_spare_voice(layer);
    Voice& copy = layer.voice_storage[storage];
    // The storage's own references go to the host; the copy takes the voice's.
    for (OscillatorState& osc : copy.oscs) layer.retired.retire(osc.table);
    copy = voice;  // equal storage on both sides: the string's lines are copied, not allocated
    start_fade_out(copy, level);
    layer.switch_fades.push_back(storage);
    return true;
}

bool fade_out_voice(Layer& layer, std::uint8_t storage, float level) {
    if (layer.switch_fades.size() >= switch_fade_capacity) return false;
    start_fade_out(layer.voice_storage[storage], level);
    layer.switch_fades.push_back(storage);
    return true;
}

void fade_in(Voice& voice, float level) {
    VoiceSettingRamps& r = voice.setting_ramps;
    r.total = 0;  // no setting glides on from an earlier swap
    r.level = SettingRamp{0.0f, level, 0, switch_fade_frames(voice.sample_rate)};
    r.level_known = true;
}

void render_switch_fades(Layer& layer, std::span<float> left, std::span<float> right) {
    if (layer.switch_fades.empty()) return;
    FixedVector<Voice*, switch_fade_capacity> voices;
    for (const std::uint8_t i : layer.switch_fades) voices.push_back(&layer.voice_storage[i]);
    std::array<bool, switch_fade_capacity> bad{};
    render_voices_guarded(std::span<Voice* const>(voices.begin(), voices.size()), left, right, 0.0f, bad);
    std::size_t k = 0;
    layer.switch_fades.erase_if([&](std::uint8_t i) {
        const Voice& v = layer.voice_storage[i];
        const bool done = bad[k++] || !v.setting_ramps.level.running() || voice_finished(v);
        if (!done) return false;
        // The old sound's wavetables go to the host now rather than whenever the storage plays again.
        for (OscillatorState& osc : layer.voice_storage[i].oscs) layer.retired.retire(osc.table);
        layer.spare_voices.push_back(i);
        return true;
    });
}

}  // namespace tamberline::engine
