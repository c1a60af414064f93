#pragma once
// The settings of one envelope: the five free envelopes and the own envelope of every
// oscillator and noise oscillator.
#include <string>
#include <vector>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct EnvDto {
    float delay = 0.0f;
    float attack = 0.01f;
    float hold = 0.0f;
    float decay = 0.1f;
    float sustain = 0.8f;
    float release = 0.2f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    float quantize = 0.0f;
    bool legato = false;
    bool reset = false;
    bool freerun = false;
    bool invert = false;
    std::string envLoop = "off";
    std::string stageLoop = "delayAttack";
    float level = 128.0f;
    float velCurve = 0.0f;
    float velEnv = 0.0f;

    bool operator==(const EnvDto&) const = default;
};

EnvDto default_env();

// Every key optional; a missing key takes its default_env value.
std::expected<EnvDto, std::string> env_from_json(const nlohmann::json& value);
std::expected<std::vector<EnvDto>, std::string> env_list_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const EnvDto& env);
Status read_into(const nlohmann::json& value, EnvDto& out);
Status read_into(const nlohmann::json& value, std::vector<EnvDto>& out);

}  // namespace tamberline::params
