#pragma once
// One route of the modulation matrix. Names are kept as given and interpreted only where the
// sound becomes an engine configuration.
#include <string>
#include <vector>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct ModDto {
    std::string source;
    std::string dest;
    float amount = 0.0f;

    bool operator==(const ModDto&) const = default;
};

ModDto new_mod_route(std::string source, std::string dest, float amount);

// The route list: every route needs all three keys; the list keeps its length and order.
std::expected<std::vector<ModDto>, std::string> mods_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const ModDto& route);
Status read_into(const nlohmann::json& value, std::vector<ModDto>& out);

}  // namespace tamberline::params
