/*
 * Declares the record that holds the effect settings, with its defaults, and the functions that
 * carry it to and from JSON. The member initialisers are the single source of the defaults:
 * default_fx and the reader both start from them. The field list offered by fx_fields lets other
 * code, such as the flat-name lookup, walk the members without naming them again.
 */
#pragma once
// The settings of the twelve effects of the effect chain, each with its own switch.
#include <span>
#include <string>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"
#include "params/record_fields.hpp"

namespace tamberline::params {

// A new member also needs a row in fx_shape, at the same position, to be stored and read. Changing
// an initialiser alters more than new patches: a stored patch that lacks the key loads with the
// new value too. Numeric members are all float, even counts such as phaserStages and delayTaps.
struct FxDto {
    // Like the other eleven switches this starts off, while the effects' mixes start above zero,
    // so switching an effect on does not leave it at a mix of 0.
    bool chorusOn = false;
    float chorusRate = 0.5f;
    float chorusDepth = 64.0f;
    float chorusOffset = 180.0f;
    float chorusFeedback = 0.0f;
    float chorusMix = 50.0f;
    bool flangerOn = false;
    float flangerRate = 0.25f;
    float flangerDepth = 72.0f;
    float flangerOffset = 90.0f;
    float flangerFeedback = 30.0f;
    float flangerMix = 50.0f;
    bool phaserOn = false;
    float phaserRate = 0.3f;
    float phaserDepth = 80.0f;
    float phaserOffset = 90.0f;
    float phaserFeedback = 30.0f;
    float phaserStages = 6.0f;
    float phaserMix = 50.0f;
    bool distOn = false;
    float distDrive = 32.0f;
    float distTone = 0.0f;
    float distAsym = 0.0f;
    float distCurve = 24.0f;
    float distOutput = 0.0f;
    float distMix = 100.0f;
    bool lofiOn = false;
    float lofiBits = 8.0f;
    float lofiRate = 11025.0f;
    float lofiTone = 6000.0f;
    float lofiMix = 100.0f;
    bool delayOn = false;
    float delayTime = 0.35f;
    float delayFeedback = 64.0f;
    float delayWetTone = 0.0f;
    float delayFeedbackTone = 64.0f;
    float delayTaps = 3.0f;
    float delayMix = 30.0f;
    std::string delayPan = "off";
    // Kept within 0 to 128 when reached by its flat name, so the default is the lower end.
    float delayPanSpeed = 0.0f;
    bool reverbOn = false;
    std::string reverbType = "hall";
    float reverbPredelay = 20.0f;
    float reverbTime = 2.0f;
    float reverbSize = 64.0f;
    float reverbDiffusion = 64.0f;
    float reverbDensity = 64.0f;
    float reverbErLevel = 64.0f;
    float reverbModDepth = 32.0f;
    float reverbModRate = 0.6f;
    float reverbWidth = 96.0f;
    float reverbTone = 0.0f;
    float reverbHiDamp = 64.0f;
    float reverbLoDamp = 32.0f;
    float reverbMix = 25.0f;
    bool rotaryOn = false;
    float rotarySpeed = 64.0f;
    float rotaryCrossover = 800.0f;
    float rotaryDepth = 64.0f;
    float rotaryInertia = 40.0f;
    float rotarySpread = 64.0f;
    float rotaryMix = 80.0f;
    bool tremoloOn = false;
    float tremoloRate = 5.0f;
    float tremoloDepth = 64.0f;
    float tremoloMix = 100.0f;
    bool vibratoOn = false;
    float vibratoRate = 5.0f;
    float vibratoDepth = 64.0f;
    float vibratoMix = 100.0f;
    bool eqOn = false;
    // The five gains have the range -24 to 24 in the flat-name table, which puts the default in
    // the middle.
    float eqLowGain = 0.0f;
    // Each band has its own frequency range there, and a new default should lie inside it: 120
    // fits this band's 20 to 1000.
    float eqLowFreq = 120.0f;
    float eqP1Gain = 0.0f;
    float eqP1Freq = 320.0f;
    float eqP1Q = 1.0f;
    float eqP2Gain = 0.0f;
    float eqP2Freq = 1200.0f;
    float eqP2Q = 1.0f;
    float eqP3Gain = 0.0f;
    float eqP3Freq = 3200.0f;
    float eqP3Q = 1.0f;
    float eqHighGain = 0.0f;
    float eqHighFreq = 8000.0f;
    float eqMix = 100.0f;
    bool wahOn = false;
    std::string wahMode = "auto";
    float wahRate = 1.5f;
    float wahDepth = 0.8f;
    float wahCutoff = 1000.0f;
    float wahQ = 5.0f;
    float wahMix = 100.0f;

    // Compares member by member and floats exactly, so two records differ even when an effect that
    // is switched off has another rate.
    bool operator==(const FxDto&) const = default;
};

FxDto default_fx();

// The fields of FxDto in declaration order, as the writer and reader walk them.
std::span<const Field<FxDto>> fx_fields();

// Writes the member "fx" of the enclosing object.
void write_fx_json(JsonWriter& w, const FxDto& fx);
// Every key optional, a missing one taken from default_fx.
std::expected<FxDto, std::string> fx_from_json(const nlohmann::json& value);

// Writes the bare object, without the "fx" name that write_fx_json adds.
void write_value(JsonWriter& w, const FxDto& fx);
Status read_into(const nlohmann::json& value, FxDto& out);

}  // namespace tamberline::params
