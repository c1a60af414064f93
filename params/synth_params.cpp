/*
 * Builds the init patch and converts a whole patch to and from JSON through one field table. The
 * four list builders are the member initializers of SynthParams, so default construction runs
 * them. Reading begins with such an init record and overwrites the fields the input supplies; the
 * text form only adds a parse in front.
 */
#include "params/synth_params.hpp"

#include "params/json_text.hpp"
#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

using P = SynthParams;

// The table decides what is saved: a member left out of it would be neither written nor read,
// though equality would still compare it. All 32 fields are optional. The order gives both the
// written key order and the array positions, so inserting a field in the middle shifts every later
// position; algorithm, for instance, is position 3.
constexpr auto synth_params_shape = record_shape<P>("struct SynthParams",                 //
                                                    field<&P::mods>("mods"),                //
                                                    field<&P::oscs>("oscs"),                //
                                                    field<&P::noise>("noise"),              //
                                                    field<&P::algorithm>("algorithm"),      //
                                                    field<&P::modIndex>("modIndex"),        //
                                                    field<&P::ringAmount>("ringAmount"),    //
                                                    field<&P::fmOn>("fmOn"),                //
                                                    field<&P::ringOn>("ringOn"),            //
                                                    field<&P::voices>("voices"),            //
                                                    field<&P::mono>("mono"),                //
                                                    field<&P::glide>("glide"),              //
                                                    field<&P::midiChannel>("midiChannel"),  //
                                                    field<&P::mpe>("mpe"),                  //
                                                    field<&P::bendRange>("bendRange"),      //
                                                    field<&P::globalPitch>("globalPitch"),  //
                                                    field<&P::tuning>("tuning"),            //
                                                    field<&P::tuningRoot>("tuningRoot"),    //
                                                    field<&P::tuningCents>("tuningCents"),  //
                                                    field<&P::level>("level"),              //
                                                    field<&P::pan>("pan"),                  //
                                                    field<&P::analog>("analog"),            //
                                                    field<&P::analogOn>("analogOn"),        //
                                                    field<&P::dfilter>("dfilter"),          //
                                                    field<&P::afilter>("afilter"),          //
                                                    field<&P::vca>("vca"),                  //
                                                    field<&P::fx>("fx"),                    //
                                                    field<&P::particle>("particle"),        //
                                                    field<&P::finalGain>("finalGain"),      //
                                                    field<&P::arp>("arp"),                  //
                                                    field<&P::seq>("seq"),                  //
                                                    field<&P::lfos>("lfos"),                //
                                                    field<&P::envs>("envs"));

}  // namespace

// These routes belong to the init patch only. Input with an empty "mods" list yields a patch with
// none of them, while input without the key keeps all six.
std::vector<ModDto> default_mod_routes() {
    return {
        new_mod_route("env2", "cutoff", 40.0f),    new_mod_route("modwheel", "lfo1Rate", 8.0f),
        new_mod_route("pitchbend", "pitch", 1.0f), new_mod_route("polyat", "cutoff", 32.0f),
        new_mod_route("mpex", "cutoff", 32.0f),    new_mod_route("mpey", "cutoff", 32.0f),
    };
}

// Only oscillators 1 and 2 sound in the init patch.
std::vector<OscDto> default_osc_list() {
    std::vector<OscDto> oscs(8);
    oscs[0].source = "saw";
    oscs[0].level = 1.0f;
    oscs[1].source = "sine";
    oscs[1].octave = 1;
    oscs[1].level = 0.5f;
    // Switches off indexes 2 to 7, which are oscillators 3 to 8. The first two keep the record's
    // own default for the switch.
    for (std::size_t i = 2; i < oscs.size(); ++i) oscs[i].on = false;
    return oscs;
}

// Five entries, of which only the first is changed; the other four keep the record's defaults.
std::vector<LfoDto> default_lfo_list() {
    std::vector<LfoDto> lfos(5);
    // LFO 1 is routed to the cutoff but silent: the cutoff scale is 0..128, and any large amount
    // would shut the filter on every cycle of the first sound a user hears.
    lfos[0].dest = "cutoff";
    lfos[0].amount = 0.0f;
    return lfos;
}

std::vector<EnvDto> default_env_list() {
    // Index 1 is the second of five envelopes. It gets its own attack and decay and a sustain of
    // zero, and the others keep the record's defaults.
    std::vector<EnvDto> envs(5);
    envs[1].attack = 0.005f;
    envs[1].decay = 0.15f;
    envs[1].sustain = 0.0f;
    return envs;
}

SynthParams default_synth_params() { return SynthParams{}; }

SynthParams clone_synth_params(const SynthParams& params) { return params; }

void write_value(JsonWriter& w, const SynthParams& params) { write_record(w, params, synth_params_shape); }

// Each call uses its own writer, and the text is taken only after the record's outermost object
// has been closed.
std::string write_synth_params_json(const SynthParams& params) {
    JsonWriter w;
    write_value(w, params);
    return w.take();
}

// The init patch is passed by value and filled in as fields are read. {"glide": 0.5} therefore
// gives the init patch with that one change. On failure only the message comes back, so a caller's
// current patch is untouched until it assigns the result.
std::expected<SynthParams, std::string> params_from_json(const nlohmann::json& value) {
    return read_record(value, synth_params_shape, default_synth_params());
}

std::expected<SynthParams, std::string> params_from_json_text(std::string_view text) {
    auto tree = parse_json_text(text);
    // A parse error is passed on as it stands, before any record is built, so callers receive
    // syntax errors and field errors through the same string.
    if (!tree) return std::unexpected(std::move(tree.error()));
    return params_from_json(*tree);
}

}  // namespace tamberline::params
