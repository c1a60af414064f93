/*
 * Reads and writes the particle settings as JSON, using one table of keys for both directions.
 */
#include "params/particle.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// No key is required, so an object may give any subset of the six and ParticleDto{} supplies the
// others.
constexpr auto particle_shape = record_shape<ParticleDto>("struct ParticleDto",                     //
                                                          field<&ParticleDto::on>("on"),            //
                                                          field<&ParticleDto::mix>("mix"),          //
                                                          field<&ParticleDto::size>("size"),        //
                                                          field<&ParticleDto::density>("density"),  //
                                                          field<&ParticleDto::spread>("spread"),    //
                                                          field<&ParticleDto::pitch>("pitch"));

}  // namespace

void write_value(JsonWriter& w, const ParticleDto& particle) { write_record(w, particle, particle_shape); }

// Writes a key followed by its value, so the caller must already have an object open in the
// writer. Use write_value where the bare record is wanted, such as after a key written by the
// caller.
void write_particle_json(JsonWriter& w, const ParticleDto& particle) {
    w.key("particle");
    write_value(w, particle);
}

std::expected<ParticleDto, std::string> particle_from_json(const nlohmann::json& value) {
    return read_record(value, particle_shape, ParticleDto{});
}

// Parsing finishes before assign_result is given `out`, so particle_from_json never writes into
// the caller's record.
Status read_into(const nlohmann::json& value, ParticleDto& out) { return assign_result(particle_from_json(value), out); }

}  // namespace tamberline::params
