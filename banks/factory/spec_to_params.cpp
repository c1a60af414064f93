/*
 * Turns a compact preset into the full parameter record by starting from the defaults and letting
 * a chain of setters overwrite parts of it. The carrier mask and the level figures are worked out
 * first, because the oscillator, noise, master level and FM steps draw on them. Order matters
 * after that: the spread and FM steps read oscillator levels already written, the base modulation
 * list is assigned before later setters append to it, and the sequencer copies the arpeggiator's
 * timing. Two further functions build the list of wavetable reference names.
 */
#include "banks/factory/spec_to_params.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <string_view>

#include "engine/voice/slot_sets.hpp"
#include "host/wavetable_source.hpp"
#include "library/data_dir.hpp"

namespace tamberline::banks {
namespace {

using params::SynthParams;

// Sizes the carrier mask and caps how many preset oscillators are read; slots past the eighth are
// ignored.
constexpr std::size_t oscillator_slots = 8;

// A NaN input comes out as `lo`, because the comparison inside std::max fails and keeps its first
// argument.
float clampf(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// The oscillators 1..8 that the carrier table's row lists, for the carrier test.
std::array<bool, oscillator_slots> carriers_of(const std::optional<FmBetween>& fm) {
    // Without FM the mask is all false, and heard() does not consult it because it tests `fm`
    // first. The cap of 143 is repeated in set_fm, so the mask and the stored algorithm belong to
    // the same row.
    if (!fm) return {};
    return engine::carrier_slots(std::min<std::uint64_t>(fm->algorithm, 143));
}

// The starting values are also the result for a preset without oscillators: gain 1, no noise boost
// and the full shared level of 128.
struct LevelShape {
    float gain = 1.0f;       // G: brings a list's summed level towards one
    float loudest = 0.0f;    // maxL: among the heard slots
    float noise_factor = 1.0f;  // m
    float oscs_level = 128.0f;  // OSCS
};

// With FM on, the first three slots count only if the algorithm makes them carriers; a modulator
// there shapes the sound without being heard itself. Slots from index 3 up count whatever the
// algorithm, and a level of zero or below does not count.
bool heard(const std::optional<OscSpec>& slot, std::size_t i, const std::optional<FmBetween>& fm,
           const std::array<bool, oscillator_slots>& carriers) {
    return slot && slot->level > 0.0f && (i >= 3 || !fm || carriers[i]);
}

// Raising quiet oscillators to at least half the loudest makes a thin list louder; the shared
// oscillator level takes back what goes beyond 1.6 times the plain normalised sum.
LevelShape level_shape(const PresetSettings& s, const std::array<bool, oscillator_slots>& carriers) {
    const std::size_t n = std::min(s.oscs.size(), oscillator_slots);
    LevelShape shape;
    float sum = 0.0f;
    // Modulators are included in this sum although they are not heard, so they lower the gain too.
    for (std::size_t i = 0; i < n; ++i)
        if (s.oscs[i]) sum += std::max(s.oscs[i]->level, 0.0f);
    // The limits stop extreme lists from being fully normalised: a sum above about 1.82 stays at
    // 0.55 and one below about 0.69 stays at 1.45. The 0.01 test avoids dividing by a sum near
    // zero.
    shape.gain = sum > 0.01f ? clampf(1.0f / sum, 0.55f, 1.45f) : 1.0f;
    for (std::size_t i = 0; i < n; ++i)
        if (heard(s.oscs[i], i, s.fm, carriers)) shape.loudest = std::max(shape.loudest, s.oscs[i]->level);
    // s1 adds up the plainly normalised levels and s2 the raised ones that set_oscillators writes.
    // For levels 0.7, 0.65 and 0.35 the gain is 1 / 1.7, so s1 is 1.0, while s2 is 1.0 + 0.964 +
    // 0.75 = 2.714.
    float s1 = 0.0f;
    float s2 = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        if (!heard(s.oscs[i], i, s.fm, carriers)) continue;
        const float level = s.oscs[i]->level;
        const float plain = clampf(shape.gain * level, 0.0f, 1.0f);
        s1 += plain;
        s2 += shape.loudest > 0.0f ? 0.5f + 0.5f * std::min(1.0f, level / shape.loudest) : plain;
    }
    // The example gives r = 2.714, so the noise factor stops at 1.6 and the shared level becomes
    // 128 * 1.6 / 2.714, about 75. Up to r = 1.6 the shared level stays at 128 and noise rises by
    // the full ratio. With nothing heard, r is 1.
    const float r = s1 > 0.0001f ? s2 / s1 : 1.0f;
    shape.noise_factor = std::min(r, 1.6f);
    shape.oscs_level = 128.0f * clampf(shape.noise_factor / r, 0.05f, 1.0f);
    return shape;
}

void set_oscillators(SynthParams& p, const PresetSettings& s, const std::array<bool, oscillator_slots>& carriers,
                     const LevelShape& shape, const host::WavetableCatalog& catalog) {
    const std::size_t n = std::min({s.oscs.size(), oscillator_slots, p.oscs.size()});
    for (std::size_t i = 0; i < n; ++i) {
        // An empty slot keeps its place and stays in the off state that spec_to_params gave it, so
        // later slots do not move down.
        if (!s.oscs[i]) continue;
        const OscSpec& spec = *s.oscs[i];
        params::OscDto osc = params::default_osc();
        osc.source = std::string(spec.source);
        osc.mode = std::string(spec.mode);
        osc.octave = spec.octave;
        osc.tune = spec.tune;
        osc.ratio = spec.ratio;
        osc.width = spec.width;
        osc.pan = spec.pan;
        osc.on = true;
        // Must use the same formula as s2 in level_shape, or the shared level would compensate for
        // the wrong sum. With a loudest level of 0.7, a slot at 0.35 becomes 0.5 + 0.5 * 0.5 =
        // 0.75. Modulators skip the lift and keep their plain scaled level, since raising them
        // would alter the FM depth.
        osc.level = heard(s.oscs[i], i, s.fm, carriers) && shape.loudest > 0.0f
                        ? 0.5f + 0.5f * std::min(1.0f, spec.level / shape.loudest)
                        : clampf(spec.level * shape.gain, 0.0f, 1.0f);
        // Only sources that parse as a wavetable reference get a name; an index without a catalog
        // entry gets an empty one.
        if (const auto index = host::parse_wavetable_source(spec.source)) {
            const host::CatalogEntry* entry = catalog.entry(*index);
            osc.wtName = entry != nullptr ? entry->name : std::string();
        }
        // A plain oscillator matches none of these branches and keeps the default values for the
        // kind-specific fields.
        if (const auto* super = std::get_if<Super>(&spec.kind)) {
            osc.superDetune = super->detune;
            osc.superMix = super->mix;
        } else if (const auto* string = std::get_if<Plucked>(&spec.kind)) {
            osc.ksDamping = string->damping;
            osc.ksBrightness = string->brightness;
            osc.ksDecay = string->decay;
            osc.ksDispersion = string->dispersion;
            osc.ksExcite = std::string(string->excite);
        } else if (const auto* fm = std::get_if<Fm>(&spec.kind)) {
            osc.dx7Algorithm = static_cast<float>(fm->algorithm);
            osc.dx7Feedback = fm->feedback;
            osc.dx7Decay = fm->decay;
            osc.dx7Ratios.assign(fm->ratios.begin(), fm->ratios.end());
            osc.dx7Levels.assign(fm->levels.begin(), fm->levels.end());
        }
        p.oscs[i] = std::move(osc);
    }
}

void set_noise(SynthParams& p, const PresetSettings& s, float noise_factor) {
    // Both entries are indexed below, so a shorter default list is replaced first.
    if (p.noise.size() < 2) p.noise = params::default_noise_list();
    for (std::size_t j = 0; j < 2; ++j) {
        if (!s.noise[j]) continue;
        const NoiseSpec& spec = *s.noise[j];
        params::NoiseDto noise = params::default_noise_osc();
        noise.kind = std::string(spec.kind);
        // Noise follows the lift given to the oscillators, keeping the balance between them: at a
        // factor of 1.6, a level of 0.16 becomes 0.256.
        noise.level = clampf(spec.level * noise_factor, 0.0f, 1.0f);
        noise.pan = clampf(spec.pan, 0.0f, 1.0f);
        noise.on = spec.level > 0.001f;
        // With a decay time the noise gets an envelope of its own: the resting level drops to 0
        // and the envelope supplies everything. Sustain 0 makes it a burst that dies away while
        // the key is still held. The release is half the decay but at least 0.005, so a decay of
        // 0.015 gives 0.0075.
        if (const float d = s.noise_decay[j]; d > 0.0f) {
            noise.initialLevel = 0.0f;
            noise.envLevel = 128.0f;
            noise.envSource = "self";
            noise.env = params::EnvDto{};
            noise.env.delay = 0.0f;
            noise.env.attack = 0.0005f;
            noise.env.hold = 0.0f;
            noise.env.decay = d;
            noise.env.sustain = 0.0f;
            noise.env.release = std::max(0.5f * d, 0.005f);
        }
        p.noise[j] = std::move(noise);
    }
}

// Centred oscillators other than the loudest fan out left and right, a little wider each pair.
void spread_oscillators(SynthParams& p, float w) {
    // Written as a negated comparison so that a NaN width also leaves the pans alone.
    if (!(w > 0.0f) || p.oscs.empty()) return;
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < p.oscs.size(); ++i) {
        const auto& osc = p.oscs[i];
        // The strict comparison lets the first of several equally loud oscillators stay in the
        // centre.
        if (osc.on && osc.level > 0.01f && (!best || osc.level > p.oscs[*best].level)) best = i;
    }
    float sign = 1.0f;
    int count = 0;
    for (std::size_t i = 0; i < p.oscs.size(); ++i) {
        auto& osc = p.oscs[i];
        // An oscillator the preset has already panned is left where it is and does not use up a
        // place in the fan.
        if (!osc.on || !(osc.level > 0.01f) || best == i || !(std::fabs(osc.pan - 0.5f) <= 0.001f)) continue;
        // The integer division gives both members of a pair the same width. At w = 1 the first
        // pair lands on 0.62 and 0.38 and the second on 0.67 and 0.33; at w = 0.4 the first pair
        // moves only about 0.09 from the centre.
        const float width = (0.12f + 0.05f * static_cast<float>(count / 2)) * (0.6f + 0.4f * w);
        osc.pan = clampf(0.5f + sign * std::min(0.3f, width), 0.2f, 0.8f);
        sign = -sign;
        ++count;
    }
}

// substr shortens to what is there, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Ignores ASCII case without using the locale. The length test comes first because the loop reads
// five characters.
bool is_vowel(std::string_view kind) {
    if (kind.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        const char c = kind[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != "vowel"[i]) return false;
    }
    return true;
}

// The mix sits in `c` for chorus, rotary and flanger but in `b` for drive, matching how set_mod_fx
// reads the same fields. Tremolo and phaser get no makeup.
float wet_share(const ModFx& fx) {
    switch (fx.kind) {
    case ModFxKind::Chorus:
    case ModFxKind::Rotary:
    case ModFxKind::Flanger: return clampf(fx.c / 100.0f, 0.0f, 0.9f);
    case ModFxKind::Drive: return clampf(fx.b / 100.0f, 0.0f, 0.9f);
    default: return 0.0f;
    }
}

// A closed filter, a narrow band or vowel filter and a wet effect all sound quieter than the
// same patch open and dry; the master level makes that up.
void set_levels(SynthParams& p, const PresetSettings& s, float oscs_level) {
    const float k = is_vowel(s.filter_kind) ? 1.75f : starts_with(s.filter_kind, "bp") ? 1.45f : 1.0f;
    const float c = clampf(s.cutoff / 128.0f, 0.0f, 1.0f);
    const float x = wet_share(s.mod_fx);
    const float closed = 1.0f - c;
    // For an "lp" filter at cutoff 46 with drive mixed at 40 percent, the cutoff factor is 1 +
    // 0.45 * 0.41 = 1.185 and the wet factor 1 / 0.6 = 1.667. A level of 64 then becomes about
    // 126. The wet factor tops out at 2.2.
    const float a = k * (1.0f + 0.45f * (closed * closed)) * clampf(1.0f / std::max(0.35f, 1.0f - x), 1.0f, 2.2f) *
                    s.level;
    const float v = a * std::pow(10.0f, s.trim_db / 20.0f);
    // The level field stops at 128 and the final gain carries the excess: v = 192 gives level 128
    // and gain 1.5. Beyond 256 further makeup is lost, and values below 8 are raised to 8.
    p.level = clampf(v, 8.0f, 128.0f);
    p.finalGain = clampf(v / 128.0f, 1.0f, 2.0f);
    p.vca.oscsLevel = oscs_level;
    p.vca.vcaLevel = 128.0f;
    p.vca.initialLevel = 0.0f;
    p.vca.velocityEnv = clampf(s.velocity_env, 0.0f, 64.0f);
}

void set_voice(SynthParams& p, const PresetSettings& s) {
    p.mono = s.mono;
    // An explicit glide wins. Otherwise a mono patch that sustains at 0.25 or more gets a short
    // slide of 0.04, and the rest get none.
    if (s.glide > 0.0f) p.glide = s.glide;
    else p.glide = s.mono && s.amp_env.sustain >= 0.25f ? 0.04f : 0.0f;
    // Long releases overlap, so a polyphonic patch releasing for 1 or more gets at least 12
    // voices: a request for 8 becomes 12. Elsewhere the request stands, held between 1 and 16.
    if (s.amp_env.release >= 1.0f && !s.mono) p.voices = std::clamp<std::uint8_t>(s.voices, 12, 16);
    else if (s.voices == 0) p.voices = 1;
    else p.voices = std::min<std::uint8_t>(s.voices, 16);
    p.pan = 0.5f;
}

void set_fm(SynthParams& p, const PresetSettings& s, const std::array<bool, oscillator_slots>& carriers) {
    p.algorithm = 0;
    p.modIndex = 0.0f;
    p.fmOn = false;
    if (!s.fm) return;
    // Reads the levels written by set_oscillators, so it has to run after it. The algorithm is
    // switched on only if a carrier, or a slot from index 3 up, is on and above 0.01; otherwise FM
    // stays off.
    bool carrier_sounds = false;
    for (std::size_t k = 0; k < p.oscs.size(); ++k) {
        const auto& osc = p.oscs[k];
        if (osc.on && osc.level > 0.01f && (k >= 3 || (k < oscillator_slots && carriers[k]))) carrier_sounds = true;
    }
    if (!carrier_sounds) return;
    p.algorithm = static_cast<std::uint8_t>(std::min<std::uint8_t>(s.fm->algorithm, 143));
    p.modIndex = s.fm->index;
    p.fmOn = true;
}

// Fields not listed here, such as delay, hold and invert, keep the defaults of EnvDto.
params::EnvDto envelope(float attack, float decay, float sustain, float release) {
    params::EnvDto env;
    env.attack = attack;
    env.decay = decay;
    env.sustain = sustain;
    env.release = release;
    return env;
}

void set_envelopes(SynthParams& p, const PresetSettings& s) {
    const AdsrSpec& a = s.amp_env;
    const params::EnvDto amp = envelope(a.attack, a.decay, a.sustain, a.release);
    params::EnvDto filter;
    if (s.filter_env) {
        const AdsrSpec& f = *s.filter_env;
        filter = envelope(std::max(f.attack, 0.001f), std::max(f.decay, 0.01f), clampf(f.sustain, 0.0f, 1.0f),
                          std::max(f.release, 0.01f));
    } else {
        // Without a filter envelope of its own, the filter follows a slightly quicker, lower copy
        // of the amp envelope: attack 1.2, decay 2.5, sustain 0.85 and release 3 become 1.08,
        // 1.75, 0.51 and 2.4.
        filter = envelope(std::max(0.9f * a.attack, 0.001f), std::max(0.7f * a.decay, 0.01f),
                          clampf(0.6f * a.sustain, 0.0f, 1.0f), std::max(0.8f * a.release, 0.01f));
    }
    // Inversion is applied after these copies are made, so it reaches the first two envelopes and
    // leaves the other three upright.
    p.envs = {amp, filter, amp, amp, amp};
    if (s.invert_env) {
        p.envs[0].invert = true;
        p.envs[1].invert = true;
    }
    if (s.pitch_env) {
        const PitchEnvSpec& e = *s.pitch_env;
        // Index 2 is the envelope the route calls "env3". The release of 20 makes a remaining
        // pitch offset drain away slowly after the key is let go instead of snapping back.
        p.envs[2] = envelope(std::max(e.attack, 0.001f), std::max(e.decay, 0.001f), clampf(e.sustain, 0.0f, 1.0f), 20.0f);
        p.mods.push_back(params::new_mod_route("env3", "pitch", e.amount));
    }
}

// `index` counts from zero and `source` from one, so the caller must pass matching pairs such as 3
// and "lfo4". The LFO list must already hold that index.
void set_lfo_target(SynthParams& p, std::size_t index, const std::optional<LfoModSpec>& mod, std::string source) {
    if (!mod) return;
    auto& lfo = p.lfos[index];
    lfo.rate = clampf(mod->rate, 0.001f, 20.0f);
    lfo.wave = "Triangle";
    p.mods.push_back(params::new_mod_route(std::move(source), std::string(mod->dest), mod->amount));
}

void set_lfos(SynthParams& p, const PresetSettings& s, float spread, std::string_view cutoff_dest) {
    params::LfoDto plain = params::default_lfo();
    plain.wave = "Sine";
    plain.dest = "off";
    plain.rate = 4.0f;
    plain.amount = 0.0f;
    // All five start with their own destination off and amount 0; movement comes from the routes
    // appended to p.mods below.
    p.lfos.assign(5, plain);

    auto& vibrato = p.lfos[0];
    // An explicit pitch LFO replaces the vibrato and acts at once. Plain vibrato waits, fades in
    // and is capped at 0.4.
    if (s.pitch_lfo) {
        vibrato.rate = clampf(s.pitch_lfo->rate, 0.05f, 80.0f);
        vibrato.wave = std::string(s.pitch_lfo->wave);
        vibrato.delay = 0.0f;
        vibrato.fadeIn = 0.0f;
        vibrato.level = 1.0f;
        p.mods.push_back(params::new_mod_route("lfo1", "pitch", s.pitch_lfo->amount));
    } else if (s.vibrato > 0.0f) {
        vibrato.rate = 5.4f;
        vibrato.delay = 0.18f;
        vibrato.fadeIn = 0.6f;
        vibrato.level = 0.7f;
        p.mods.push_back(params::new_mod_route("lfo1", "pitch", std::min(s.vibrato, 0.4f)));
    }

    if (s.filter_lfo > 0.0f) {
        p.lfos[1].rate = s.filter_lfo_rate > 0.0f ? s.filter_lfo_rate : 0.07f;
        p.mods.push_back(params::new_mod_route("lfo2", std::string(cutoff_dest), s.filter_lfo));
    }

    // Slow pads without a pan of their own drift gently across the field.
    std::optional<float> pan_amount;
    // Drift needs an attack of at least 1.2, a polyphonic patch, an auto_pan of exactly 0 and some
    // stereo spread. A negative auto_pan therefore turns panning off altogether.
    if (s.amp_env.attack < 1.2f || s.auto_pan != 0.0f || s.mono) {
        if (s.auto_pan > 0.0f) pan_amount = s.auto_pan;
    } else if (spread > 0.0f) {
        pan_amount = 0.22f;
    }
    if (pan_amount) {
        p.lfos[2].rate = s.auto_pan_rate > 0.0f ? s.auto_pan_rate : 0.11f;
        p.mods.push_back(params::new_mod_route("lfo3", "pan", *pan_amount));
    }

    set_lfo_target(p, 3, s.lfo4_mod, "lfo4");
    set_lfo_target(p, 4, s.lfo5_mod, "lfo5");

    // Comes last because the branches above set delays of their own. It only lengthens them: a
    // vibrato delay of 0.18 survives an lfo_delay of 0.1.
    if (const float x = s.lfo_delay; x > 0.0f) {
        for (auto& lfo : p.lfos) {
            lfo.delay = std::max(lfo.delay, x);
            lfo.fadeIn = std::max(lfo.fadeIn, 0.8f);
        }
    }
}

void set_expression_routes(SynthParams& p, const PresetSettings& s, std::string_view cutoff_dest,
                           std::string_view reso_dest) {
    for (const auto& route : s.routes)
        if (route) p.mods.push_back(params::new_mod_route(std::string(route->source), std::string(route->dest), route->amount));
    p.mods.push_back(params::new_mod_route("velocity", std::string(cutoff_dest), 12.0f));
    // Pressure arrives after the note has started, when a patch with little sustain has mostly
    // died away, so such patches get no aftertouch routes.
    if (s.amp_env.sustain < 0.2f) return;
    for (const char* source : {"polyat", "monoat"}) {
        p.mods.push_back(params::new_mod_route(source, std::string(cutoff_dest), 22.0f));
        p.mods.push_back(params::new_mod_route(source, std::string(reso_dest), 14.0f));
        // With the digital filter bypassed, cutoff_dest is already "aCutoff"; the test avoids
        // routing the same pressure there twice.
        if (s.analog_model && !s.filter_bypass) p.mods.push_back(params::new_mod_route(source, "aCutoff", 18.0f));
    }
}

// The meaning of `a`, `b` and `c` depends on the kind, and the phaser uses none of them. Effects
// other than the chosen one keep their default state.
void set_mod_fx(params::FxDto& fx, const ModFx& m) {
    switch (m.kind) {
    case ModFxKind::None: break;
    case ModFxKind::Chorus:
        fx.chorusOn = true;
        fx.chorusRate = m.a;
        fx.chorusDepth = m.b;
        fx.chorusMix = m.c;
        fx.chorusFeedback = 6.0f;
        break;
    case ModFxKind::Rotary:
        fx.rotaryOn = true;
        fx.rotarySpeed = m.a;
        fx.rotaryDepth = m.b;
        fx.rotarySpread = 78.0f;
        fx.rotaryMix = m.c;
        break;
    case ModFxKind::Tremolo:
        fx.tremoloOn = true;
        fx.tremoloRate = m.a;
        fx.tremoloDepth = m.b;
        fx.tremoloMix = 100.0f;
        break;
    case ModFxKind::Flanger:
        fx.flangerOn = true;
        fx.flangerRate = m.a;
        fx.flangerDepth = m.b;
        fx.flangerFeedback = 28.0f;
        fx.flangerMix = m.c;
        break;
    case ModFxKind::Drive:
        fx.distOn = true;
        fx.distDrive = m.a;
        fx.distMix = m.b;
        fx.distTone = 4.0f;
        fx.distCurve = 36.0f;
        fx.distOutput = -2.0f;
        break;
    case ModFxKind::Phaser:
        fx.phaserOn = true;
        fx.phaserRate = 0.25f;
        fx.phaserDepth = 90.0f;
        fx.phaserOffset = 90.0f;
        fx.phaserFeedback = 34.0f;
        fx.phaserStages = 6.0f;
        fx.phaserMix = 45.0f;
        break;
    }
}

void set_effects(SynthParams& p, const PresetSettings& s) {
    p.analog = clampf(s.analog, 0.0f, 1.0f);
    p.ringAmount = s.ring;
    p.ringOn = s.ring > 0.001f;
    set_mod_fx(p.fx, s.mod_fx);

    // A dry preset switches the reverb off here and also blocks the delay below.
    p.fx.reverbOn = !s.dry;
    p.fx.reverbType = std::string(s.reverb_type);
    p.fx.reverbTime = s.reverb_time;
    p.fx.reverbMix = s.reverb_mix;
    // Longer reverbs get a larger room: a time of 6.5 gives 83, and growth stops at 102 from a
    // time of 16.
    p.fx.reverbSize = 70.0f + 2.0f * std::min(s.reverb_time, 16.0f);
    p.fx.reverbPredelay = 20.0f;
    p.fx.reverbDiffusion = 70.0f;
    p.fx.reverbWidth = 100.0f;
    p.fx.reverbHiDamp = 60.0f;
    p.fx.reverbLoDamp = 30.0f;

    if (s.delay_time > 0.0f && !s.dry) {
        p.fx.delayOn = true;
        p.fx.delayTime = s.delay_time;
        p.fx.delayMix = s.delay_mix;
        p.fx.delayFeedback = s.delay_feedback;
        // Taps are whole numbers from 1 to 4, so 2.6 becomes 3.
        p.fx.delayTaps = std::round(clampf(s.delay_taps, 1.0f, 4.0f));
        p.fx.delayPan = "bounce";
    }

    if (s.particle) {
        p.particle.on = true;
        p.particle.mix = s.particle->mix;
        p.particle.size = s.particle->size;
        p.particle.density = s.particle->density;
        p.particle.spread = s.particle->spread;
        p.particle.pitch = s.particle->pitch;
    } else {
        p.particle.on = false;
        p.particle.mix = 0.0f;
    }
}

void set_arpeggiator(SynthParams& p, const PresetSettings& s) {
    if (!s.arp) return;
    p.arp.enabled = true;
    p.arp.mode = std::string(s.arp_mode);
    p.arp.division = std::min<std::uint64_t>(s.arp_division, 17);
    p.arp.gate = 55.0f;
    // A range of 0 is taken as one octave, and more than 6 is cut to 6.
    p.arp.octaveRange = s.arp_octaves == 0 ? 1 : std::min<std::uint8_t>(s.arp_octaves, 6);
}

// `length` says how many of the eight entries play. A `second` made up of zeros means there is no
// second track.
struct SeqPattern {
    std::string_view word;
    std::size_t length;
    std::array<float, 8> lead;
    std::array<float, 8> second;
};

constexpr std::array<SeqPattern, 6> seq_patterns{{
    {"repeat", 8, {0, 0, 0, 0, 0, 0, 0, 0}, {}},
    {"glitch", 8, {0, 1, 0, 6, 0, -1, 13, 0}, {0, 0, 12, 0, 0, 0, 0, 12}},
    {"pulse", 8, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 7, 0, 0, 0, 7, 0}},
    {"chord", 8, {0, 4, 7, 12, 7, 4, 0, -5}, {}},
    {"bass", 8, {0, 0, 12, 0, 7, 0, 12, 0}, {}},
    {"rise", 8, {0, 2, 4, 7, 9, 7, 4, 2}, {12, 0, 12, 0, 12, 0, 12, 0}},
}};
// Stands in for a word missing from the table: four steps of 0, 7, 12 and 7.
constexpr SeqPattern default_pattern{"", 4, {0, 7, 12, 7}, {}};

void fill_track(params::SeqTrackDto& track, std::size_t length, const std::array<float, 8>& notes, float velocity,
                float gate) {
    track.on = true;
    track.length = length;
    // Stops at the shorter of the pattern and the track. `notes` holds eight values, so `length`
    // must not exceed 8.
    for (std::size_t i = 0; i < length && i < track.steps.size(); ++i) {
        auto& step = track.steps[i];
        step.note = notes[i];
        step.velocity = velocity;
        step.gate = gate;
        step.chance = 100.0f;
        step.ratchet = 1.0f;
        step.nudge = 0.0f;
        step.modValue = 0.0f;
        // A note of 0 is played like any other and is not a rest.
        step.on = true;
    }
}

void set_sequencer(SynthParams& p, const PresetSettings& s) {
    if (!s.seq_pattern) return;
    p.seq = params::default_seq();
    p.seq.enabled = true;
    const SeqPattern* pattern = &default_pattern;
    for (const auto& candidate : seq_patterns)
        if (candidate.word == *s.seq_pattern) pattern = &candidate;
    const std::size_t n = pattern->length;
    fill_track(p.seq.tracks[0], n, pattern->lead, 0.85f, 55.0f);
    // Once one note differs from 0 the whole second line plays, zeros included: "pulse" sounds 0
    // on six steps and 7 on two, more softly than the lead.
    if (std::any_of(pattern->second.begin(), pattern->second.begin() + static_cast<std::ptrdiff_t>(n),
                    [](float note) { return note != 0.0f; }))
        fill_track(p.seq.tracks[1], n, pattern->second, 0.6f, 40.0f);
    // Takes over the arpeggiator's timing, so set_arpeggiator must have run, even when the
    // arpeggiator itself stays disabled.
    p.seq.division = p.arp.division;
    p.seq.swing = p.arp.swing;
}

}  // namespace

params::SynthParams spec_to_params(const PresetSettings& s, const host::WavetableCatalog& catalog) {
    SynthParams p = params::default_synth_params();
    // Silences the default oscillators so that only slots named by the preset sound.
    for (auto& osc : p.oscs) {
        osc.on = false;
        osc.level = 0.0f;
    }
    const auto carriers = carriers_of(s.fm);
    const LevelShape shape = level_shape(s, carriers);
    set_oscillators(p, s, carriers, shape, catalog);
    set_noise(p, s, shape.noise_factor);
    spread_oscillators(p, s.stereo_spread.value_or(1.0f));

    p.dfilter.kind = std::string(s.filter_kind);
    p.dfilter.cutoff = s.cutoff;
    // A filter this low would swallow higher notes, so its cutoff follows the keyboard fully.
    if (s.cutoff < 48.0f) p.dfilter.keytrack = 100.0f;
    p.dfilter.reso = s.resonance;
    p.dfilter.envAmt = s.env_amount;
    p.dfilter.level = 64.0f;
    p.dfilter.morphDrive = s.morph;
    p.dfilter.on = !s.filter_bypass;
    p.afilter.on = s.analog_model.has_value();
    p.afilter.model = std::string(s.analog_model.value_or("mini"));
    p.afilter.cutoff = s.analog_cutoff;
    p.afilter.reso = s.analog_reso > 0.0f ? s.analog_reso : 10.0f;
    p.afilter.keytrack = 100.0f;
    p.afilter.envAmt = s.analog_model ? s.env_amount : 0.0f;
    // With the digital filter bypassed, the shared cutoff and resonance routes are aimed at the
    // analog one.
    const std::string_view cutoff_dest = s.filter_bypass ? "aCutoff" : "cutoff";
    const std::string_view reso_dest = s.filter_bypass ? "aReso" : "dReso";

    // This assignment replaces the default routes, so it has to come before the setters that
    // append to the list.
    p.mods = {params::new_mod_route("env1", "level", 1.0f), params::new_mod_route("pitchbend", "pitch", 1.0f)};
    set_levels(p, s, shape.oscs_level);
    set_voice(p, s);
    set_fm(p, s, carriers);
    set_envelopes(p, s);
    set_lfos(p, s, s.stereo_spread.value_or(1.0f), cutoff_dest);
    set_expression_routes(p, s, cutoff_dest, reso_dest);
    set_effects(p, s);
    set_arpeggiator(p, s);
    set_sequencer(p, s);
    return p;
}

params::SynthParams spec_to_params(const PresetSettings& settings) {
    return spec_to_params(settings, host::wavetable_catalog(library::data_dir()));
}

std::vector<std::string> wavetable_ref_names_for(std::uint64_t catalog_size) {
    std::vector<std::string> names;
    // An empty catalog still yields "wt:0", so callers can count on a first entry.
    const std::uint64_t n = std::max<std::uint64_t>(catalog_size, 1);
    names.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) names.push_back("wt:" + std::to_string(i));
    return names;
}

const std::vector<std::string>& wavetable_ref_names() {
    // Initialised on the first call, even with several threads; the list does not follow later
    // changes in the catalog's size.
    static const std::vector<std::string> names =
        wavetable_ref_names_for(host::wavetable_catalog(library::data_dir()).size());
    return names;
}

}  // namespace tamberline::banks
