/*
 * Holds the table that ties each effect setting to its JSON key, and the functions that read and
 * write the settings with it. The same rows are handed out by fx_fields, from which the flat names
 * of the effect numbers and switches are built. A change to a row therefore reaches the stored
 * patches and the flat names alike. Reading starts from a default FxDto and replaces what the
 * object names.
 */
#include "params/fx.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// Keep the rows in the order of the members of FxDto, because fx_fields promises that order to its
// callers. Each key must begin with a lower-case letter: the name lookup turns chorusRate into
// fxChorusRate and compares on that assumption. The rows are optional fields, so an object holding
// just {"chorusOn": true} is valid and leaves chorusRate at 0.5 and chorusMix at 50. Renaming a
// key has two effects: patches stored with the old key no longer supply that value, and the flat
// name changes with it.
constexpr auto fx_shape = record_shape<FxDto>(
    "struct FxDto",
    field<&FxDto::chorusOn>("chorusOn"),
    field<&FxDto::chorusRate>("chorusRate"),
    field<&FxDto::chorusDepth>("chorusDepth"),
    field<&FxDto::chorusOffset>("chorusOffset"),
    field<&FxDto::chorusFeedback>("chorusFeedback"),
    field<&FxDto::chorusMix>("chorusMix"),
    field<&FxDto::flangerOn>("flangerOn"),
    field<&FxDto::flangerRate>("flangerRate"),
    field<&FxDto::flangerDepth>("flangerDepth"),
    field<&FxDto::flangerOffset>("flangerOffset"),
    field<&FxDto::flangerFeedback>("flangerFeedback"),
    field<&FxDto::flangerMix>("flangerMix"),
    field<&FxDto::phaserOn>("phaserOn"),
    field<&FxDto::phaserRate>("phaserRate"),
    field<&FxDto::phaserDepth>("phaserDepth"),
    field<&FxDto::phaserOffset>("phaserOffset"),
    field<&FxDto::phaserFeedback>("phaserFeedback"),
    field<&FxDto::phaserStages>("phaserStages"),
    field<&FxDto::phaserMix>("phaserMix"),
    field<&FxDto::distOn>("distOn"),
    field<&FxDto::distDrive>("distDrive"),
    field<&FxDto::distTone>("distTone"),
    field<&FxDto::distAsym>("distAsym"),
    field<&FxDto::distCurve>("distCurve"),
    field<&FxDto::distOutput>("distOutput"),
    field<&FxDto::distMix>("distMix"),
    field<&FxDto::lofiOn>("lofiOn"),
    field<&FxDto::lofiBits>("lofiBits"),
    field<&FxDto::lofiRate>("lofiRate"),
    field<&FxDto::lofiTone>("lofiTone"),
    field<&FxDto::lofiMix>("lofiMix"),
    field<&FxDto::delayOn>("delayOn"),
    field<&FxDto::delayTime>("delayTime"),
    field<&FxDto::delayFeedback>("delayFeedback"),
    field<&FxDto::delayWetTone>("delayWetTone"),
    field<&FxDto::delayFeedbackTone>("delayFeedbackTone"),
    field<&FxDto::delayTaps>("delayTaps"),
    field<&FxDto::delayMix>("delayMix"),
    field<&FxDto::delayPan>("delayPan"),
    field<&FxDto::delayPanSpeed>("delayPanSpeed"),
    field<&FxDto::reverbOn>("reverbOn"),
    field<&FxDto::reverbType>("reverbType"),
    field<&FxDto::reverbPredelay>("reverbPredelay"),
    field<&FxDto::reverbTime>("reverbTime"),
    field<&FxDto::reverbSize>("reverbSize"),
    field<&FxDto::reverbDiffusion>("reverbDiffusion"),
    field<&FxDto::reverbDensity>("reverbDensity"),
    field<&FxDto::reverbErLevel>("reverbErLevel"),
    field<&FxDto::reverbModDepth>("reverbModDepth"),
    field<&FxDto::reverbModRate>("reverbModRate"),
    field<&FxDto::reverbWidth>("reverbWidth"),
    field<&FxDto::reverbTone>("reverbTone"),
    field<&FxDto::reverbHiDamp>("reverbHiDamp"),
    field<&FxDto::reverbLoDamp>("reverbLoDamp"),
    field<&FxDto::reverbMix>("reverbMix"),
    field<&FxDto::rotaryOn>("rotaryOn"),
    field<&FxDto::rotarySpeed>("rotarySpeed"),
    field<&FxDto::rotaryCrossover>("rotaryCrossover"),
    field<&FxDto::rotaryDepth>("rotaryDepth"),
    field<&FxDto::rotaryInertia>("rotaryInertia"),
    field<&FxDto::rotarySpread>("rotarySpread"),
    field<&FxDto::rotaryMix>("rotaryMix"),
    field<&FxDto::tremoloOn>("tremoloOn"),
    field<&FxDto::tremoloRate>("tremoloRate"),
    field<&FxDto::tremoloDepth>("tremoloDepth"),
    field<&FxDto::tremoloMix>("tremoloMix"),
    field<&FxDto::vibratoOn>("vibratoOn"),
    field<&FxDto::vibratoRate>("vibratoRate"),
    field<&FxDto::vibratoDepth>("vibratoDepth"),
    field<&FxDto::vibratoMix>("vibratoMix"),
    field<&FxDto::eqOn>("eqOn"),
    field<&FxDto::eqLowGain>("eqLowGain"),
    field<&FxDto::eqLowFreq>("eqLowFreq"),
    field<&FxDto::eqP1Gain>("eqP1Gain"),
    field<&FxDto::eqP1Freq>("eqP1Freq"),
    field<&FxDto::eqP1Q>("eqP1Q"),
    field<&FxDto::eqP2Gain>("eqP2Gain"),
    field<&FxDto::eqP2Freq>("eqP2Freq"),
    field<&FxDto::eqP2Q>("eqP2Q"),
    field<&FxDto::eqP3Gain>("eqP3Gain"),
    field<&FxDto::eqP3Freq>("eqP3Freq"),
    field<&FxDto::eqP3Q>("eqP3Q"),
    field<&FxDto::eqHighGain>("eqHighGain"),
    field<&FxDto::eqHighFreq>("eqHighFreq"),
    field<&FxDto::eqMix>("eqMix"),
    field<&FxDto::wahOn>("wahOn"),
    field<&FxDto::wahMode>("wahMode"),
    field<&FxDto::wahRate>("wahRate"),
    field<&FxDto::wahDepth>("wahDepth"),
    field<&FxDto::wahCutoff>("wahCutoff"),
    field<&FxDto::wahQ>("wahQ"),
    field<&FxDto::wahMix>("wahMix")
);

}  // namespace

// Builds a new record on each call, so a caller may change its copy freely. It must match the
// FxDto{} used in fx_from_json, as the header describes missing keys in terms of this function.
FxDto default_fx() { return FxDto{}; }

// The span looks into a constant with static storage, so it stays valid for the whole run and
// callers need not copy the rows.
std::span<const Field<FxDto>> fx_fields() { return fx_shape.fields; }

// Must be called while an object is open, since it writes a name and then the value belonging to
// it. Callers that have already placed the name, or want the record by itself, use write_value.
void write_fx_json(JsonWriter& w, const FxDto& fx) {
    w.key("fx");
    write_value(w, fx);
}

// The FxDto{} given here is what makes a partial object work: its values remain wherever the
// object has no key. An empty object therefore yields the default effects, all switched off.
std::expected<FxDto, std::string> fx_from_json(const nlohmann::json& value) { return read_record(value, fx_shape, FxDto{}); }

void write_value(JsonWriter& w, const FxDto& fx) { write_record(w, fx, fx_shape); }

// Missing keys fall back to the defaults and not to what `out` held before, because the parse
// starts from a fresh record. Reading a partial object is thus no way to patch existing settings.
Status read_into(const nlohmann::json& value, FxDto& out) { return assign_result(fx_from_json(value), out); }

}  // namespace tamberline::params
