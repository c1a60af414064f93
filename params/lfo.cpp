/*
 * Converts LFO settings between LfoDto and JSON. One constant table pairs the members with their
 * keys and serves both directions, so a key is spelled once for reading and writing. A single
 * object is read over a default-built LfoDto, the list reader applies that step to its elements,
 * and read_into passes the list result on to the caller's vector.
 */
#include "params/lfo.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// A member added to LfoDto needs a row here as well; without one it is neither read nor written,
// although operator== still compares it.
constexpr auto lfo_shape = record_shape<LfoDto>("struct LfoDto",                           //
                                                required_field<&LfoDto::rate>("rate"),        //
                                                required_field<&LfoDto::wave>("wave"),        //
                                                required_field<&LfoDto::dest>("dest"),        //
                                                required_field<&LfoDto::amount>("amount"),    //
                                                field<&LfoDto::delay>("delay"),               //
                                                field<&LfoDto::fadeIn>("fadeIn"),             //
                                                field<&LfoDto::phase>("phase"),               //
                                                field<&LfoDto::level>("level"),               //
                                                field<&LfoDto::trigSync>("trigSync"),         //
                                                field<&LfoDto::oneShot>("oneShot"),           //
                                                field<&LfoDto::quantize>("quantize"),         //
                                                field<&LfoDto::smooth>("smooth"),             //
                                                field<&LfoDto::steps>("steps"),               //
                                                field<&LfoDto::semiLock>("semiLock"),         //
                                                field<&LfoDto::stepValues>("stepValues"));

}  // namespace

LfoDto default_lfo() { return LfoDto{}; }

LfoDto clone_lfo_dto(const LfoDto& lfo) { return lfo; }

// LfoDto{} supplies what the object leaves out: with just the four required keys present, level
// reads as 1, steps as 8 and stepValues as an empty list.
std::expected<LfoDto, std::string> lfo_from_json(const nlohmann::json& value) { return read_record(value, lfo_shape, LfoDto{}); }

std::expected<std::vector<LfoDto>, std::string> lfo_list_from_json(const nlohmann::json& value) {
    return list_from_json<LfoDto>(value, lfo_from_json);
}

void write_value(JsonWriter& w, const LfoDto& lfo) { write_record(w, lfo, lfo_shape); }

// The list is parsed into a temporary first, so parsing itself never touches `out`.
Status read_into(const nlohmann::json& value, std::vector<LfoDto>& out) {
    return assign_result(lfo_list_from_json(value), out);
}

}  // namespace tamberline::params
