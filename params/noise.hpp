#pragma once
// The settings of one of the two noise oscillators.
#include <string>
#include <vector>

#include "params/envelope.hpp"
#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct NoiseDto {
    bool on = false;
    std::string kind = "white";
    float level = 0.0f;
    float pan = 0.5f;
    bool invert = false;
    float initialLevel = 128.0f;
    float envLevel = 0.0f;
    std::string envSource = "self";
    float velocity = 0.0f;
    float polyat = 0.0f;
    EnvDto env{.attack = 0.005f, .sustain = 0.7f};

    bool operator==(const NoiseDto&) const = default;
};

NoiseDto default_noise_osc();
// The two noise oscillators of the init patch.
std::vector<NoiseDto> default_noise_list();
NoiseDto clone_noise_dto(const NoiseDto& noise);

// Every key optional, a missing one taken from default_noise_osc; an `env` that is present is
// completed by env_from_json with the default_env values.
std::expected<NoiseDto, std::string> noise_from_json(const nlohmann::json& value);
std::expected<std::vector<NoiseDto>, std::string> noise_list_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const NoiseDto& noise);
Status read_into(const nlohmann::json& value, std::vector<NoiseDto>& out);

}  // namespace tamberline::params
