#pragma once
// The whole sound: every setting of a patch in one plain value record. A default-constructed
// record is the init patch.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "params/arp.hpp"
#include "params/envelope.hpp"
#include "params/filter_amp.hpp"
#include "params/fx.hpp"
#include "params/json_reader.hpp"
#include "params/lfo.hpp"
#include "params/mod_route.hpp"
#include "params/noise.hpp"
#include "params/oscillator.hpp"
#include "params/particle.hpp"
#include "params/sequencer.hpp"

namespace tamberline::params {

// The pieces of the init patch that differ from their records' defaults.
std::vector<ModDto> default_mod_routes();
std::vector<OscDto> default_osc_list();
std::vector<LfoDto> default_lfo_list();
std::vector<EnvDto> default_env_list();

struct SynthParams {
    std::vector<ModDto> mods = default_mod_routes();
    std::vector<OscDto> oscs = default_osc_list();
    std::vector<NoiseDto> noise = default_noise_list();
    std::uint8_t algorithm = 1;
    float modIndex = 1.0f;
    float ringAmount = 0.0f;
    bool fmOn = true;
    bool ringOn = true;
    std::uint8_t voices = 8;
    bool mono = false;
    float glide = 0.0f;
    std::string midiChannel = "omni";
    bool mpe = false;
    float bendRange = 2.0f;
    float globalPitch = 0.0f;
    std::string tuning = "equal";
    std::uint8_t tuningRoot = 0;
    std::vector<float> tuningCents = std::vector<float>(12, 0.0f);
    float level = 64.0f;
    float pan = 0.5f;
    float analog = 0.0f;
    bool analogOn = true;
    DFilterDto dfilter;
    AFilterDto afilter;
    VcaDto vca;
    FxDto fx;
    ParticleDto particle;
    float finalGain = 1.0f;
    ArpDto arp;
    SeqDto seq;
    std::vector<LfoDto> lfos = default_lfo_list();
    std::vector<EnvDto> envs = default_env_list();

    bool operator==(const SynthParams&) const = default;
};

// A fresh, independent init patch.
SynthParams default_synth_params();
// An independent copy: every list and text copied, nothing shared.
SynthParams clone_synth_params(const SynthParams& params);

// The compact JSON text of the record. Writing cannot fail.
std::string write_synth_params_json(const SynthParams& params);
// The record as one object inside a larger document.
void write_value(JsonWriter& w, const SynthParams& params);

// No key is required: a missing one keeps the init patch's value, a supplied list replaces the
// init list whole.
std::expected<SynthParams, std::string> params_from_json(const nlohmann::json& value);
// Text to record in one step: parse_json_text, then params_from_json.
std::expected<SynthParams, std::string> params_from_json_text(std::string_view text);

}  // namespace tamberline::params
