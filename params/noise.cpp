/*
 * Supplies the default noise oscillators and converts noise settings to and from JSON. The reader
 * and the writer share one table of keys, so the two directions agree on the names. A list is read
 * by applying the single-object reader to its elements, and read_into passes that result on to the
 * caller's vector.
 */
#include "params/noise.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// No row is required, so an empty object is accepted and reads as default_noise_osc.
constexpr auto noise_shape = record_shape<NoiseDto>("struct NoiseDto",                            //
                                                    field<&NoiseDto::on>("on"),                      //
                                                    field<&NoiseDto::kind>("kind"),                  //
                                                    field<&NoiseDto::level>("level"),                //
                                                    field<&NoiseDto::pan>("pan"),                    //
                                                    field<&NoiseDto::invert>("invert"),              //
                                                    field<&NoiseDto::initialLevel>("initialLevel"),  //
                                                    field<&NoiseDto::envLevel>("envLevel"),          //
                                                    field<&NoiseDto::envSource>("envSource"),        //
                                                    field<&NoiseDto::velocity>("velocity"),          //
                                                    field<&NoiseDto::polyat>("polyat"),              //
                                                    field<&NoiseDto::env>("env"));

}  // namespace

NoiseDto default_noise_osc() { return NoiseDto{}; }

// Both elements are value-initialised, which runs the member initialisers of NoiseDto, so each
// equals default_noise_osc: switched off, pan 0.5. The 2 has to agree with noise_osc_count.
std::vector<NoiseDto> default_noise_list() { return std::vector<NoiseDto>(2); }

NoiseDto clone_noise_dto(const NoiseDto& noise) { return noise; }

std::expected<NoiseDto, std::string> noise_from_json(const nlohmann::json& value) {
    // With `env` left out, the envelope of NoiseDto{} stays, with attack 0.005 and sustain 0.7.
    return read_record(value, noise_shape, NoiseDto{});
}

std::expected<std::vector<NoiseDto>, std::string> noise_list_from_json(const nlohmann::json& value) {
    // Nothing here extends a short list to two oscillators; that happens in grow_noise_list when a
    // field is set by name.
    return list_from_json<NoiseDto>(value, noise_from_json);
}

void write_value(JsonWriter& w, const NoiseDto& noise) { write_record(w, noise, noise_shape); }

Status read_into(const nlohmann::json& value, std::vector<NoiseDto>& out) {
    return assign_result(noise_list_from_json(value), out);
}

}  // namespace tamberline::params
