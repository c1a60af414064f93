/*
 * Converts envelopes to and from JSON, singly or as a list, using one table of keys for both
 * directions. A single envelope is read over a fresh EnvDto, and the list reader applies that same
 * function to its elements. The read_into overloads add no parsing of their own: they pass the
 * finished result, value or error, on to the caller's variable.
 */
#include "params/envelope.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// The rows are optional fields, so an object may name just what differs from the defaults:
// {"attack": 0.5} gives attack 0.5 while decay stays 0.1 and sustain 0.8.
constexpr auto env_shape = record_shape<EnvDto>("struct EnvDto",                            //
                                                field<&EnvDto::delay>("delay"),                //
                                                field<&EnvDto::attack>("attack"),              //
                                                field<&EnvDto::hold>("hold"),                  //
                                                field<&EnvDto::decay>("decay"),                //
                                                field<&EnvDto::sustain>("sustain"),            //
                                                field<&EnvDto::release>("release"),            //
                                                field<&EnvDto::attackCurve>("attackCurve"),    //
                                                field<&EnvDto::decayCurve>("decayCurve"),      //
                                                field<&EnvDto::releaseCurve>("releaseCurve"),  //
                                                field<&EnvDto::quantize>("quantize"),          //
                                                field<&EnvDto::legato>("legato"),              //
                                                field<&EnvDto::reset>("reset"),                //
                                                field<&EnvDto::freerun>("freerun"),            //
                                                field<&EnvDto::invert>("invert"),              //
                                                field<&EnvDto::envLoop>("envLoop"),            //
                                                field<&EnvDto::stageLoop>("stageLoop"),        //
                                                field<&EnvDto::level>("level"),                //
                                                field<&EnvDto::velCurve>("velCurve"),          //
                                                field<&EnvDto::velEnv>("velEnv"));

}  // namespace

// Must stay equal to the EnvDto{} that env_from_json starts from, since the header promises that
// missing keys take these values.
EnvDto default_env() { return EnvDto{}; }

std::expected<EnvDto, std::string> env_from_json(const nlohmann::json& value) { return read_record(value, env_shape, EnvDto{}); }

std::expected<std::vector<EnvDto>, std::string> env_list_from_json(const nlohmann::json& value) {
    // Each call of env_from_json starts from its own EnvDto{}, so a key missing in one element
    // takes the default and not the value of the element before it.
    return list_from_json<EnvDto>(value, env_from_json);
}

void write_value(JsonWriter& w, const EnvDto& env) { write_record(w, env, env_shape); }

Status read_into(const nlohmann::json& value, EnvDto& out) { return assign_result(env_from_json(value), out); }

// The whole list is parsed before `out` is handed over, so the parser does not append to what the
// vector already holds.
Status read_into(const nlohmann::json& value, std::vector<EnvDto>& out) {
    return assign_result(env_list_from_json(value), out);
}

}  // namespace tamberline::params
