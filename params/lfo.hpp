#pragma once
// The settings of one of the five LFOs.
#include <string>
#include <vector>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct LfoDto {
    float rate = 4.0f;
    std::string wave = "Sine";
    std::string dest = "off";
    float amount = 0.0f;
    float delay = 0.0f;
    float fadeIn = 0.0f;
    float phase = 0.0f;
    float level = 1.0f;
    std::string trigSync = "poly";
    bool oneShot = false;
    float quantize = 0.0f;
    float smooth = 0.0f;
    float steps = 8.0f;
    bool semiLock = false;
    std::vector<float> stepValues;

    bool operator==(const LfoDto&) const = default;
};

LfoDto default_lfo();
LfoDto clone_lfo_dto(const LfoDto& lfo);

// `rate`, `wave`, `dest` and `amount` are required; other missing keys take default_lfo values.
std::expected<LfoDto, std::string> lfo_from_json(const nlohmann::json& value);
std::expected<std::vector<LfoDto>, std::string> lfo_list_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const LfoDto& lfo);
Status read_into(const nlohmann::json& value, std::vector<LfoDto>& out);

}  // namespace tamberline::params
