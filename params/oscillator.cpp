/*
 * Supplies default oscillators and converts oscillator settings to and from JSON through one
 * shared table of keys. Two sets of defaults exist side by side: default_osc describes a newly
 * made oscillator, while missing_key_values fills the gaps in an object being read. The list
 * reader applies the single-object reader to its elements, and read_into passes the outcome on to
 * the caller's vector.
 */
#include "params/oscillator.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// Five rows are required, and the rest fall back on missing_key_values. A new OscDto member needs
// a row here to be stored, and if its fallback should differ from its member initialiser, a line
// in missing_key_values too. The two super rows name a second key that is read into the same
// member.
constexpr auto osc_shape = record_shape<OscDto>("struct OscDto",                                   //
                                                required_field<&OscDto::source>("source"),            //
                                                field<&OscDto::wtName>("wtName"),                     //
                                                required_field<&OscDto::octave>("octave"),            //
                                                required_field<&OscDto::tune>("tune"),                //
                                                required_field<&OscDto::ratio>("ratio"),              //
                                                required_field<&OscDto::level>("level"),              //
                                                field<&OscDto::on>("on"),                             //
                                                field<&OscDto::pan>("pan"),                           //
                                                field<&OscDto::mode>("mode"),                         //
                                                field<&OscDto::width>("width"),                       //
                                                field<&OscDto::pitchMode>("pitchMode"),               //
                                                field<&OscDto::invert>("invert"),                     //
                                                field<&OscDto::phase>("phase"),                       //
                                                field<&OscDto::feedback>("feedback"),                 //
                                                field<&OscDto::keytrack>("keytrack"),                 //
                                                field<&OscDto::initialLevel>("initialLevel"),         //
                                                field<&OscDto::envLevel>("envLevel"),                 //
                                                field<&OscDto::envSource>("envSource"),               //
                                                field<&OscDto::velocity>("velocity"),                 //
                                                field<&OscDto::polyat>("polyat"),                     //
                                                field<&OscDto::env>("env"),                           //
                                                field<&OscDto::superDetune>("superDetune", false, "superSpread"),  //
                                                field<&OscDto::superMix>("superMix", false, "superMangle"),        //
                                                field<&OscDto::ksDamping>("ksDamping"),               //
                                                field<&OscDto::ksBrightness>("ksBrightness"),         //
                                                field<&OscDto::ksDispersion>("ksDispersion"),         //
                                                field<&OscDto::ksDecay>("ksDecay"),                   //
                                                field<&OscDto::ksExcite>("ksExcite"),                 //
                                                field<&OscDto::dx7Algorithm>("dx7Algorithm"),         //
                                                field<&OscDto::dx7Feedback>("dx7Feedback"),           //
                                                field<&OscDto::dx7Ratios>("dx7Ratios"),               //
                                                field<&OscDto::dx7Levels>("dx7Levels"),               //
                                                field<&OscDto::dx7Decay>("dx7Decay"));

// What a key left out of an oscillator object reads as. It differs from default_osc in the
// super, string and FM decay settings and in `env`; patches stored without those keys sound
// with these values, so they stay as they are.
OscDto missing_key_values() {
    // Starts from the member initialisers, so whatever is not assigned below matches default_osc,
    // for example ksDamping at 0.3 and six FM ratios of 1.0.
    OscDto osc;
    // Replaces the initialiser of OscDto, which sets attack 0.005 and sustain 0.7, with the plain
    // envelope defaults.
    osc.env = default_env();
    osc.superDetune = 64.0f;
    osc.superMix = 0.3f;
    osc.ksBrightness = 64.0f;
    osc.ksDecay = 64.0f;
    osc.dx7Decay = 64.0f;
    return osc;
}

}  // namespace

// Not interchangeable with missing_key_values: superMix is 0.6 here but 0.3 for an object that
// leaves it out.
OscDto default_osc() { return OscDto{}; }

OscDto clone_osc_dto(const OscDto& osc) { return osc; }

std::expected<OscDto, std::string> osc_from_json(const nlohmann::json& value) {
    // An object with just the five required keys therefore reads with superDetune 64, where
    // default_osc has 0.5. Passing OscDto{} here instead would change how such stored patches
    // load.
    return read_record(value, osc_shape, missing_key_values());
}

std::expected<std::vector<OscDto>, std::string> osc_list_from_json(const nlohmann::json& value) {
    // Every element goes through osc_from_json, so the same required keys and fallback values
    // apply inside a list.
    return list_from_json<OscDto>(value, osc_from_json);
}

void write_value(JsonWriter& w, const OscDto& osc) { write_record(w, osc, osc_shape); }

// Parsing works on a temporary list and does not touch `out`; assign_result then receives both the
// outcome and the destination.
Status read_into(const nlohmann::json& value, std::vector<OscDto>& out) {
    return assign_result(osc_list_from_json(value), out);
}

}  // namespace tamberline::params
