/*
 * Builds the filter, amplifier, effect, particle, arpeggiator and sequencer sections of the engine
 * configuration from the matching parameter records. The section functions don't depend on one
 * another: each takes one record, limits its numbers to fixed ranges and returns a new settings
 * value. Words become codes on the way, and an unknown word gets a fixed fallback code, so no
 * section can be refused. Lists of unequal length are copied up to the shorter one.
 */
#include <algorithm>

#include "engine/core/names.hpp"
#include "engine/numeric/safe_math.hpp"
#include "host/config_builder_parts.hpp"

namespace tamberline::host::config_parts {

namespace {

// Keeps the parsers' unknown_code marker out of the settings by putting the caller's fallback in
// its place.
std::uint8_t or_default(std::uint8_t code, std::uint8_t fallback) {
    return code == engine::unknown_code ? fallback : code;
}

// Equal lengths are settled first, so one index serves both texts. Just A to Z are folded, without
// regard to the locale; other bytes, such as those of UTF-8 letters, must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The code is the row number in DIGITAL_FILTER_KINDS, so moving or inserting a row there changes
// the codes, and the fallback at the end has to follow. Surrounding white space and letter case
// don't matter.
std::uint8_t digital_filter_kind_code(std::string_view text) {
    const std::string_view t = engine::trim_white_space(text);
    // Longer text skips the search, so a key of more than 15 characters would never be found.
    if (t.size() <= 15)
        for (std::size_t row = 0; row < params::DIGITAL_FILTER_KINDS.size(); ++row)
            if (equals_ignoring_ascii_case(t, params::DIGITAL_FILTER_KINDS[row].key)) return static_cast<std::uint8_t>(row);
    return 14;  // lpStn12
}

}  // namespace

// Levels and positions run from 0 to 128, modulation amounts from -64 to 64. keytrack keeps its
// scale of -200 to 200 here, whereas patch_oscillator divides its own by 100.
engine::DigitalFilterSettings digital_filter_settings(const params::DFilterDto& f) {
    engine::DigitalFilterSettings s{};
    s.morph_drive = clamp_value(f.morphDrive, 0.0f, 128.0f);
    s.cutoff = clamp_value(f.cutoff, 0.0f, 128.0f);
    s.reso = clamp_value(f.reso, 0.0f, 128.0f);
    s.env_amt = clamp_value(f.envAmt, -64.0f, 64.0f);
    s.lfo_amt = clamp_value(f.lfoAmt, -64.0f, 64.0f);
    s.keytrack = clamp_value(f.keytrack, -200.0f, 200.0f);
    s.level = clamp_value(f.level, 0.0f, 128.0f);
    s.kind = digital_filter_kind_code(f.kind);
    // This word is compared without trimming, unlike the kind above: "POST" matches, but "post "
    // with a space doesn't. Other words leave drive_post false.
    s.drive_post = equals_ignoring_ascii_case(f.drivePos, "post");
    // The record says whether the filter is on and the engine whether it is bypassed, so the value
    // is inverted.
    s.bypass = !f.on;
    return s;
}

engine::AnalogFilterSettings analog_filter_settings(const params::AFilterDto& f) {
    engine::AnalogFilterSettings s{};
    s.pre_drive = clamp_value(f.preDrive, 0.0f, 128.0f);
    s.cutoff = clamp_value(f.cutoff, 0.0f, 128.0f);
    s.reso = clamp_value(f.reso, 0.0f, 128.0f);
    s.env_amt = clamp_value(f.envAmt, -64.0f, 64.0f);
    s.lfo_amt = clamp_value(f.lfoAmt, -64.0f, 64.0f);
    s.keytrack = clamp_value(f.keytrack, -200.0f, 200.0f);
    // An unknown model word selects model 0.
    s.model = or_default(engine::parse_filter_model(f.model), 0);
    s.bypass = !f.on;
    return s;
}

engine::VcaSettings vca_settings(const params::VcaDto& v) {
    // Designated initializers must follow the order in which VcaSettings declares its fields, so
    // reordering that struct means reordering this list.
    return engine::VcaSettings{
        .oscs_level = clamp_value(v.oscsLevel, 0.0f, 128.0f),
        .vca_level = clamp_value(v.vcaLevel, 0.0f, 128.0f),
        .initial_level = clamp_value(v.initialLevel, 0.0f, 128.0f),
        .lfo3_amount = clamp_value(v.lfo3Amount, -64.0f, 64.0f),
        .velocity_env = clamp_value(v.velocityEnv, -64.0f, 64.0f),
        .polyat = clamp_value(v.polyat, -64.0f, 64.0f),
    };
}

// Every effect number with its range; the record and the settings share the field names.
#define TAMBERLINE_EFFECT_RANGES(X)                                                                              \
    X(chorusRate, 0.02f, 10.0f) X(chorusDepth, 0.0f, 128.0f) X(chorusOffset, -180.0f, 180.0f)                    \
    X(chorusFeedback, -63.0f, 63.0f) X(chorusMix, 0.0f, 100.0f) X(flangerRate, 0.02f, 10.0f)                    \
    X(flangerDepth, 0.0f, 128.0f) X(flangerOffset, -180.0f, 180.0f) X(flangerFeedback, -63.0f, 63.0f)           \
    X(flangerMix, 0.0f, 100.0f) X(phaserRate, 0.02f, 10.0f) X(phaserDepth, 0.0f, 128.0f)                        \
    X(phaserOffset, -180.0f, 180.0f) X(phaserFeedback, -63.0f, 63.0f) X(phaserStages, 2.0f, 12.0f)              \
    X(phaserMix, 0.0f, 100.0f) X(distDrive, 0.0f, 128.0f) X(distTone, -63.0f, 63.0f) X(distAsym, 0.0f, 128.0f)  \
    X(distCurve, 0.0f, 128.0f) X(distOutput, -36.0f, 24.0f) X(distMix, 0.0f, 100.0f) X(lofiBits, 1.0f, 16.0f)   \
    X(lofiRate, 500.0f, 48000.0f) X(lofiTone, 500.0f, 20000.0f) X(lofiMix, 0.0f, 100.0f)                        \
    X(delayTime, 0.001f, 3.0f) X(delayFeedback, 0.0f, 128.0f) X(delayWetTone, -64.0f, 64.0f)                    \
    X(delayFeedbackTone, 0.0f, 128.0f) X(delayTaps, 1.0f, 4.0f) X(delayMix, 0.0f, 100.0f)                       \
    X(delayPanSpeed, 0.0f, 128.0f) X(reverbPredelay, 0.5f, 250.0f) X(reverbTime, 0.12f, 90.0f)                  \
    X(reverbSize, 0.0f, 128.0f) X(reverbDiffusion, 0.0f, 128.0f) X(reverbDensity, 0.0f, 128.0f)                 \
    X(reverbErLevel, 0.0f, 128.0f) X(reverbModDepth, 0.0f, 128.0f) X(reverbModRate, 0.05f, 8.0f)                \
    X(reverbWidth, 0.0f, 128.0f) X(reverbTone, -64.0f, 64.0f) X(reverbHiDamp, 0.0f, 128.0f)                     \
    X(reverbLoDamp, 0.0f, 128.0f) X(reverbMix, 0.0f, 100.0f) X(rotarySpeed, 0.0f, 128.0f)                       \
    X(rotaryCrossover, 100.0f, 4000.0f) X(rotaryDepth, 0.0f, 128.0f) X(rotaryInertia, 0.0f, 128.0f)             \
    X(rotarySpread, 0.0f, 128.0f) X(rotaryMix, 0.0f, 100.0f) X(tremoloRate, 0.05f, 15.0f)                       \
    X(tremoloDepth, 0.0f, 128.0f) X(tremoloMix, 0.0f, 100.0f) X(vibratoRate, 0.05f, 15.0f)                      \
    X(vibratoDepth, 0.0f, 128.0f) X(vibratoMix, 0.0f, 100.0f) X(eqLowGain, -24.0f, 24.0f)                       \
    X(eqLowFreq, 20.0f, 1000.0f) X(eqP1Gain, -24.0f, 24.0f) X(eqP1Freq, 20.0f, 20000.0f) X(eqP1Q, 0.1f, 10.0f)  \
    X(eqP2Gain, -24.0f, 24.0f) X(eqP2Freq, 20.0f, 20000.0f) X(eqP2Q, 0.1f, 10.0f) X(eqP3Gain, -24.0f, 24.0f)    \
    X(eqP3Freq, 20.0f, 20000.0f) X(eqP3Q, 0.1f, 10.0f) X(eqHighGain, -24.0f, 24.0f)                             \
    X(eqHighFreq, 1000.0f, 20000.0f) X(eqMix, 0.0f, 100.0f) X(wahRate, 0.05f, 10.0f) X(wahDepth, 0.0f, 3.0f)    \
    X(wahCutoff, 100.0f, 8000.0f) X(wahQ, 0.5f, 10.0f) X(wahMix, 0.0f, 100.0f)

// A new switch needs a field of the same name in FxDto and EffectSettings plus an entry here.
// Without the entry the setting would keep its initial value whatever the patch says.
#define TAMBERLINE_EFFECT_SWITCHES(X) \
    X(chorusOn) X(flangerOn) X(phaserOn) X(distOn) X(lofiOn) X(delayOn) X(reverbOn) X(rotaryOn) X(tremoloOn) \
    X(vibratoOn) X(eqOn) X(wahOn)

// The numbers and switches come from the two lists above, and the three words are resolved by hand
// at the end because they need a parser and a fallback.
engine::EffectSettings effect_settings(const params::FxDto& fx) {
    engine::EffectSettings s{};
// One list entry becomes one assignment: X(delayTime, 0.001f, 3.0f) turns into s.delayTime =
// clamp_value(fx.delayTime, 0.001f, 3.0f). The helper macros are undefined right after use so that
// they don't reach later code.
#define TAMBERLINE_CLAMP_EFFECT(field, lo, hi) s.field = clamp_value(fx.field, lo, hi);
    TAMBERLINE_EFFECT_RANGES(TAMBERLINE_CLAMP_EFFECT)
#undef TAMBERLINE_CLAMP_EFFECT
#define TAMBERLINE_COPY_SWITCH(field) s.field = fx.field;
    TAMBERLINE_EFFECT_SWITCHES(TAMBERLINE_COPY_SWITCH)
#undef TAMBERLINE_COPY_SWITCH
    s.reverb_type = or_default(engine::parse_reverb_type(fx.reverbType), 1);
    // An unknown pan word selects 0, while an unknown reverb type selects 1.
    s.delay_pan = or_default(engine::parse_delay_pan(fx.delayPan), 0);
    // The wah parser reports an unknown word with a marker of its own, so or_default, which looks
    // for unknown_code, isn't used here.
    const std::uint8_t wah = engine::parse_wah_mode(fx.wahMode);
    s.wah_mode = wah == engine::unknown_wah_mode ? 0 : wah;
    return s;
}

// These amounts are fractions from 0 to 1, unlike the 0 to 128 scale of the filters.
engine::ParticleSettings particle_settings(const params::ParticleDto& p) {
    return engine::ParticleSettings{
        .mix = clamp_value(p.mix, 0.0f, 1.0f),
        .size = clamp_value(p.size, 0.0f, 1.0f),
        .density = clamp_value(p.density, 0.0f, 1.0f),
        .spread = clamp_value(p.spread, 0.0f, 1.0f),
        .pitch = clamp_value(p.pitch, 0.0f, 1.0f),
        .on = p.on,
    };
}

engine::ArpSettings arp_settings(const params::ArpDto& a) {
    engine::ArpSettings s{};
    // Divisions are numbered 0 to 17. The value is unsigned, so an upper limit is enough.
    s.division = std::min<std::uint64_t>(a.division, 17);
    s.gate = clamp_value(a.gate, 5.0f, 150.0f);
    s.tempo = clamp_value(a.tempo, 30.0f, 240.0f);
    s.swing = clamp_value(a.swing, 25.0f, 75.0f);
    s.ratchet = clamp_value(a.ratchet, 0.0f, 127.0f);
    s.chance = clamp_value(a.chance, 0.0f, 100.0f);
    // At least one octave is kept: 0 becomes 1, and 9 becomes 6.
    s.octave_range = a.octaveRange == 0 ? 1 : std::min<std::uint8_t>(a.octaveRange, 6);
    // A length of 0 passes through unchanged, in contrast to octave_range and to the track length
    // in sequencer_settings, which are raised to 1.
    s.length = std::min<std::uint8_t>(a.length, 32);
    s.mode = or_default(engine::parse_arp_mode(a.mode), 0);
    s.octave_mode = or_default(engine::parse_arp_octave_mode(a.octaveMode), 0);
    s.enabled = a.enabled;
    s.latch = a.latch;
    return s;
}

// Copies the patch's tracks and steps into the fixed grid of the settings, limiting values on the
// way. Surplus tracks or steps in the patch are ignored, and places the patch doesn't fill keep
// their initial values.
engine::SequencerSettings sequencer_settings(const params::SeqDto& seq) {
    engine::SequencerSettings s{};
    s.division = std::min<std::uint64_t>(seq.division, 17);
    s.swing = clamp_value(seq.swing, 25.0f, 75.0f);
    for (std::size_t t = 0; t < s.tracks.size() && t < seq.tracks.size(); ++t) {
        const params::SeqTrackDto& from = seq.tracks[t];
        engine::SequencerTrack& track = s.tracks[t];
        track = engine::SequencerTrack{};
        track.on = from.on;
        // The limit is applied before the value is narrowed: 300 becomes 64, whereas cutting it to
        // eight bits first would leave 44. A track has at least one step, so 0 becomes 1.
        track.length = from.length == 0 ? 1 : static_cast<std::uint8_t>(std::min<std::uint64_t>(from.length, 64));
        // Steps are copied whether or not they lie within the track's length, so the ones beyond
        // it keep their contents.
        for (std::size_t i = 0; i < track.steps.size() && i < from.steps.size(); ++i) {
            const params::SeqStepDto& step = from.steps[i];
            // note and ratchet arrive as floats. Clamping them to -24 to 24 and 1 to 4 first
            // brings them well inside the range of their eight-bit types.
            track.steps[i] = engine::SequencerStep{
                .velocity = clamp_value(step.velocity, 0.0f, 1.0f),
                .gate = clamp_value(step.gate, 5.0f, 150.0f),
                .chance = clamp_value(step.chance, 0.0f, 100.0f),
                .nudge = clamp_value(step.nudge, 0.0f, 50.0f),
                .mod_value = clamp_value(step.modValue, -1.0f, 1.0f),
                .note = engine::saturating_cast<std::int8_t>(clamp_value(step.note, -24.0f, 24.0f)),
                .ratchet = engine::saturating_cast<std::uint8_t>(clamp_value(step.ratchet, 1.0f, 4.0f)),
                .on = step.on,
            };
        }
    }
    // An unknown direction word selects 0.
    s.direction = or_default(engine::parse_seq_direction(seq.direction), 0);
    s.enabled = seq.enabled;
    s.latch = seq.latch;
    return s;
}

}  // namespace tamberline::host::config_parts
