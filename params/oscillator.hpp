#pragma once
// The settings of one of the eight oscillators.
#include <cstdint>
#include <string>
#include <vector>

#include "params/envelope.hpp"
#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct OscDto {
    std::string source = "sine";
    std::string wtName;
    std::int32_t octave = 0;
    float tune = 0.0f;
    float ratio = 0.0f;
    float level = 0.0f;
    bool on = true;
    float pan = 0.5f;
    std::string mode = "freq";
    float width = 64.0f;
    std::string pitchMode = "semitone";
    bool invert = false;
    float phase = 0.0f;
    float feedback = 0.0f;
    float keytrack = 100.0f;
    float initialLevel = 128.0f;
    float envLevel = 0.0f;
    std::string envSource = "self";
    float velocity = 0.0f;
    float polyat = 0.0f;
    EnvDto env{.attack = 0.005f, .sustain = 0.7f};
    float superDetune = 0.5f;
    float superMix = 0.6f;
    float ksDamping = 0.3f;
    float ksBrightness = 0.5f;
    float ksDispersion = 0.3f;
    float ksDecay = 0.5f;
    std::string ksExcite = "guitar";
    float dx7Algorithm = 0.0f;
    float dx7Feedback = 0.3f;
    std::vector<float> dx7Ratios = std::vector<float>(6, 1.0f);
    std::vector<float> dx7Levels = std::vector<float>(6, 0.8f);
    float dx7Decay = 0.5f;

    bool operator==(const OscDto&) const = default;
};

OscDto default_osc();
OscDto clone_osc_dto(const OscDto& osc);

// `source`, `octave`, `tune`, `ratio` and `level` are required. Other missing keys take the
// reader's own values, which differ from default_osc for the super, string and FM decay
// settings and for `env` (default_env); "superSpread" and "superMangle" are read as
// `superDetune` and `superMix`.
std::expected<OscDto, std::string> osc_from_json(const nlohmann::json& value);
std::expected<std::vector<OscDto>, std::string> osc_list_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const OscDto& osc);
Status read_into(const nlohmann::json& value, std::vector<OscDto>& out);

}  // namespace tamberline::params
