#pragma once
// The settings of the particle cloud. The struct starts at its init-patch values.
#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct ParticleDto {
    bool on = true;
    float mix = 0.0f;
    float size = 0.5f;
    float density = 0.5f;
    float spread = 0.5f;
    float pitch = 0.5f;

    bool operator==(const ParticleDto&) const = default;
};

// Writes the member "particle" of the enclosing object.
void write_particle_json(JsonWriter& w, const ParticleDto& particle);
// Every key optional, a missing one taking its init value.
std::expected<ParticleDto, std::string> particle_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const ParticleDto& particle);
Status read_into(const nlohmann::json& value, ParticleDto& out);

}  // namespace tamberline::params
