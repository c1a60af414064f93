/*
 * Renders synthesizer voices through GoogleTest cases and checks the samples and the state they
 * leave behind. A case starts from the init patch, changes some settings, starts a voice from the
 * result and renders it in blocks. One group of tests drives settings far out of range and asks
 * only for finite output; a second compares levels, spectra and fades with figures worked out by
 * hand. The rest render the same configuration twice, in chunks or as a group and then with
 * frame_by_frame set, and demand equal bits or equal state. Such pairs need the same starting
 * seeds, the same block lengths and the same events at the same frames. Rendering adds to the
 * output buffers, so they are cleared before a block whose samples are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/voice_setting_glide.hpp"
#include "engine/voice/tests/voice_rig.hpp"
#include "engine/voice/tests/voice_signal_analysis.hpp"
#include "engine/voice/voice_modulation.hpp"

namespace tamberline::engine {
namespace {

using testing::VoiceRig;

// These are finite inputs, so an infinity or NaN in a render that uses them was produced on the
// way. They hold both signs of each magnitude apart from 0.5, with 0 among them for divisions and
// silent levels.
const float extremes[] = {-1e5f, -128.0f, -64.0f, -2.0f, -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, 64.0f, 128.0f, 1e5f};

// Looks at the rig's buffers, which hold the latest render call only, and at the voice's meters.
// An earlier call has to be checked before the next one replaces it. The right buffer is indexed
// by the left one's size, so the two must be equally long, and empty buffers count as finite.
bool all_finite(const VoiceRig& rig) {
    for (std::size_t i = 0; i < rig.left.size(); ++i) {
        if (!std::isfinite(rig.left[i]) || !std::isfinite(rig.right[i])) return false;
    }
    for (float m : rig.voice->meters) {
        if (!std::isfinite(m)) return false;
    }
    return true;
}

// One sample that is not exactly zero is enough, however quiet. NaN also compares unequal to zero
// and would count as sound, so call this after all_finite has passed.
bool audible(const VoiceRig& rig) {
    for (std::size_t i = 0; i < rig.left.size(); ++i) {
        if (rig.left[i] != 0.0f || rig.right[i] != 0.0f) return true;
    }
    return false;
}

// Every source on at a moderate level, both filters, the analog stage and a few modulators.
EngineConfig sounding_config() {
    EngineConfig c = testing::init_patch_config();
    // Slot 0 keeps the init patch's settings and the loop changes the others. The remainders
    // spread waves and modulation modes over them: slot 5 gets wave 1 and mode 5, slot 7 wave 3
    // and mode 7.
    for (std::size_t i = 1; i < oscillator_count; ++i) {
        c.oscillators[i].on = true;
        c.oscillators[i].level = 0.4f;
        c.oscillators[i].basic_wave = static_cast<std::uint8_t>(i % 4);
        c.oscillators[i].mode = static_cast<std::uint8_t>(i % 8);
    }
    for (auto& n : c.noise) {
        n.on = true;
        n.level = 0.2f;
    }
    c.digital_filter.bypass = false;
    c.digital_filter.cutoff = 100.0f;
    c.analog_filter.bypass = false;
    c.analog_filter.cutoff = 100.0f;
    c.analog_amount = 0.2f;
    c.fm_index = 0.3f;
    c.fm_algorithm = 50;
    c.lfos[0].dest = 1;
    c.lfos[0].amount = 0.3f;
    c.lfos[1].dest = 2;
    c.lfos[1].amount = 10.0f;
    return c;
}

// A setting, or a group of settings moved together, with the way to write one value into it.
// Several knobs can share a name, as the seven of the digital filter do, so a failure's trace
// gives the group and the value but not the field.
struct Knob {
    const char* name;
    std::function<void(EngineConfig&, float)> set;
};

// Reaches the slots that are switched off too, so a setter needs no knowledge of which ones sound.
void each_osc(EngineConfig& c, const std::function<void(PatchOscillator&)>& f) {
    for (auto& o : c.oscillators) f(o);
}

// Writes the five stage lengths and nothing else. Times are kept apart from envelope_shape because
// a huge time can hold an envelope in its first stage, where the other extremes would hardly be
// reached.
void envelope_times(EnvelopeSettings& e, float v) { e.delay = e.attack = e.hold = e.decay = e.release = v; }
// Covers fields that envelope_times leaves alone, so calling both sets the two groups without
// either undoing the other. Looping, quantizing and inversion are touched by neither.
void envelope_shape(EnvelopeSettings& e, float v) {
    e.sustain = e.attack_curve = e.decay_curve = e.release_curve = e.level = e.vel_curve = e.vel_env = v;
}

// Builds the table that the first test walks: 60 knobs for settings and 34 for route destinations,
// 94 in all. A field added to a settings struct is tried on its own only once it gets an entry
// here.
std::vector<Knob> knobs() {
    std::vector<Knob> k;
    auto osc = [&](const char* name, float PatchOscillator::*field) {
        // The member pointer is captured by value because the stored function outlives this call
        // of the helper. The inner lambda may hold v and field by reference, as each_osc runs it
        // before returning.
        k.push_back({name, [field](EngineConfig& c, float v) { each_osc(c, [&](PatchOscillator& o) { o.*field = v; }); }});
    };
    osc("osc pitch", &PatchOscillator::pitch);
    osc("osc level", &PatchOscillator::level);
    osc("osc pan", &PatchOscillator::pan);
    osc("osc width", &PatchOscillator::width);
    osc("osc feedback", &PatchOscillator::feedback);
    osc("osc keytrack", &PatchOscillator::keytrack);
    osc("osc initial level", &PatchOscillator::initial_level);
    osc("osc env level", &PatchOscillator::env_level);
    osc("osc velocity", &PatchOscillator::velocity);
    osc("osc polyat", &PatchOscillator::polyat);
    osc("osc phase", &PatchOscillator::phase);
    osc("osc table position", &PatchOscillator::table_position);
    k.push_back({"osc special", [](EngineConfig& c, float v) { each_osc(c, [&](PatchOscillator& o) { o.special_params.fill(v); }); }});
    k.push_back({"osc envelope times", [](EngineConfig& c, float v) { each_osc(c, [&](PatchOscillator& o) { envelope_times(o.envelope, v); }); }});
    k.push_back({"osc envelope shape", [](EngineConfig& c, float v) { each_osc(c, [&](PatchOscillator& o) { envelope_shape(o.envelope, v); }); }});
    auto noise = [&](const char* name, float NoiseSettings::*field) {
        k.push_back({name, [field](EngineConfig& c, float v) { for (auto& n : c.noise) n.*field = v; }});
    };
    noise("noise level", &NoiseSettings::level);
    noise("noise pan", &NoiseSettings::pan);
    noise("noise initial level", &NoiseSettings::initial_level);
    noise("noise env level", &NoiseSettings::env_level);
    noise("noise velocity", &NoiseSettings::velocity);
    noise("noise polyat", &NoiseSettings::polyat);
    // One knob for each member pointer in the list, so that each field goes to its extreme while
    // the others keep the moderate values of sounding_config.
    for (float DigitalFilterSettings::*field :
         {&DigitalFilterSettings::morph_drive, &DigitalFilterSettings::cutoff, &DigitalFilterSettings::reso,
          &DigitalFilterSettings::env_amt, &DigitalFilterSettings::lfo_amt, &DigitalFilterSettings::keytrack,
          &DigitalFilterSettings::level}) {
        k.push_back({"digital filter", [field](EngineConfig& c, float v) { c.digital_filter.*field = v; }});
    }
    for (float AnalogFilterSettings::*field :
         {&AnalogFilterSettings::pre_drive, &AnalogFilterSettings::cutoff, &AnalogFilterSettings::reso,
          &AnalogFilterSettings::env_amt, &AnalogFilterSettings::lfo_amt, &AnalogFilterSettings::keytrack}) {
        k.push_back({"analog filter", [field](EngineConfig& c, float v) { c.analog_filter.*field = v; }});
    }
    for (float VcaSettings::*field : {&VcaSettings::oscs_level, &VcaSettings::vca_level, &VcaSettings::initial_level,
                                      &VcaSettings::lfo3_amount, &VcaSettings::velocity_env, &VcaSettings::polyat}) {
        k.push_back({"amplifier", [field](EngineConfig& c, float v) { c.vca.*field = v; }});
    }
    for (float LfoSettings::*field : {&LfoSettings::rate, &LfoSettings::amount, &LfoSettings::delay, &LfoSettings::fade_in,
                                      &LfoSettings::phase, &LfoSettings::level, &LfoSettings::smooth}) {
        // Each LFO also gets a destination of its own, index 0 going to 1, index 1 to 2 and so on.
        // sounding_config sends only the first two anywhere, and an extreme rate or phase on an
        // LFO without a target would put little to the test.
        k.push_back({"lfo", [field](EngineConfig& c, float v) {
                         for (std::size_t i = 0; i < lfo_count; ++i) {
                             c.lfos[i].*field = v;
                             c.lfos[i].dest = static_cast<std::uint8_t>(i + 1);
                         }
                     }});
    }
    k.push_back({"lfo steps", [](EngineConfig& c, float v) { for (auto& l : c.lfos) { l.step_values.fill(v); l.wave = 10; } }});
    // The general envelopes and those of the noise sources move together here, while the slots'
    // envelopes have their own two knobs above.
    k.push_back({"envelope times", [](EngineConfig& c, float v) {
                     for (auto& e : c.envelopes) envelope_times(e, v);
                     for (auto& e : c.noise_envelopes) envelope_times(e, v);
                 }});
    k.push_back({"envelope shape", [](EngineConfig& c, float v) {
                     for (auto& e : c.envelopes) envelope_shape(e, v);
                     for (auto& e : c.noise_envelopes) envelope_shape(e, v);
                 }});
    for (float EngineConfig::*field : {&EngineConfig::fm_index, &EngineConfig::ring_amount, &EngineConfig::master_level,
                                       &EngineConfig::pan, &EngineConfig::global_pitch, &EngineConfig::scan_position,
                                       &EngineConfig::analog_amount, &EngineConfig::glide}) {
        k.push_back({"voice", [field](EngineConfig& c, float v) { c.*field = v; }});
    }
    k.push_back({"tuning", [](EngineConfig& c, float v) { c.tuning_cents.fill(v); }});
    k.push_back({"controllers", [](EngineConfig& c, float v) {
                     c.controllers.cc.fill(v);
                     c.controllers.mod_wheel = c.controllers.pitch_bend = c.controllers.expression = v;
                     c.controllers.sustain = c.controllers.channel_pressure = v;
                 }});
    // One knob for each destination code from 0 to 33. Each adds a route for every source kind
    // while there is room, so a single render combines the destination with many sources at the
    // same amount.
    for (std::uint64_t dest = 0; dest < 34; ++dest) {
        k.push_back({"routes", [dest](EngineConfig& c, float v) {
                         // The counter is a uint8_t compared with <=, so the loop ends only while
                         // source_constant is below 255; at 255 the counter would wrap to 0 and go
                         // on.
                         for (std::uint8_t kind = 0; kind <= source_constant; ++kind) {
                             ModRoute r;
                             r.source_kind = kind;
                             r.source_index = kind % 11;
                             r.source_cc = static_cast<std::uint8_t>(kind * 13);
                             r.dest_code = dest;
                             r.dest_index = kind % 11;
                             r.amount = v;
                             // Routes already in the patch count towards the limit. Once the list
                             // is full the remaining source kinds are dropped, so the later kinds
                             // are the ones lost if the patch gains routes of its own.
                             if (c.routes.size() < max_route_count) c.routes.push_back(r);
                         }
                     }});
    }
    return k;
}

// Tries each of the 94 knobs at each of the 12 extremes, 1128 renders in all, on an otherwise
// moderate sound. With one setting moved at a time, a failure's trace points straight at its
// cause.
TEST(VoiceRender, EachSettingAtItsLimitsKeepsTheOutputFinite) {
    std::size_t renders = 0;
    std::size_t heard = 0;
    for (const Knob& knob : knobs()) {
        for (float v : extremes) {
            SCOPED_TRACE(::testing::Message() << knob.name << " " << v);
            // Built afresh for every value, so no extreme carries over into the next render. The
            // knob must be turned before the rig is made, since the rig takes its sound from this
            // configuration.
            EngineConfig config = sounding_config();
            knob.set(config, v);
            VoiceRig rig(config);
            // The last argument is the pitch to glide from. It lies nine semitones below the note,
            // so the glide knob has a distance to work on.
            rig.start(69, 1.0f, 60.0f);
            rig.render(600, 300);
            ASSERT_TRUE(all_finite(rig));
            ++renders;
            heard += audible(rig);
        }
    }
    // Some values rightly silence the voice, a master level of 0 for one, so not every render can
    // be heard. More than 846 of the 1128 must be, or finite output would prove little.
    EXPECT_GT(heard, renders * 3 / 4);  // the extremes are tried on a sounding voice
}

// The same limits for what arrives with a note and not from the patch: velocity, the pitch before
// the note, pressure, bend and timbre. The values are written straight into the voice after the
// start, and the retune then moves the sounding voice to the top note with the extreme still in
// place.
TEST(VoiceRender, ExpressionAndPressureAtTheirLimitsKeepTheOutputFinite) {
    for (float v : extremes) {
        SCOPED_TRACE(v);
        VoiceRig rig(sounding_config());
        Voice& voice = rig.start(69, v, v);
        voice.poly_pressure = voice.mpe_bend = voice.mpe_timbre = voice.mpe_timbre_raw = voice.step_mod = v;
        rig.render(600, 300);
        // Checked before the retune as well, because the second render call replaces the buffers
        // this one filled.
        ASSERT_TRUE(all_finite(rig));
        retune_voice(voice, 127, v, v);
        rig.render(300);
        ASSERT_TRUE(all_finite(rig));
    }
}

void fill_envelope(EnvelopeSettings& e, float v) {
    envelope_times(e, v);
    envelope_shape(e, v);
}

// Every level, amount, position and route of the configuration at `v`; with `times` the
// envelope and LFO timings too, else they keep the fixture's quick envelopes.
EngineConfig filled(float v, bool times, unsigned variant) {
    // The variant shifts the discrete choices while v fills the continuous ones. Each remainder
    // below is offset by the slot, noise or LFO index, so one render mixes different kinds and the
    // four variants together reach more combinations than any one of them.
    EngineConfig c = testing::init_patch_config();
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        PatchOscillator& o = c.oscillators[i];
        o.on = true;
        o.table_position = o.pitch = o.phase = o.feedback = o.keytrack = o.level = o.pan = o.width = v;
        o.initial_level = o.env_level = o.velocity = o.polyat = v;
        o.special_params.fill(v);
        // Over variants 0 to 3 a slot goes through four waves and four envelope sources. It sees
        // only four of the eight modes: slot 2 gets modes 2, 3, 4 and 5.
        o.basic_wave = static_cast<std::uint8_t>((i + variant) % 4);
        o.pitch_mode = static_cast<std::uint8_t>((i + variant) % 3);
        o.mode = static_cast<std::uint8_t>((i + variant) % 8);
        o.env_source = static_cast<std::uint8_t>((i + variant) % 4);
        o.invert = (i + variant) % 2 == 0;
        // The choice depends on the slot's kind, which comes from the init patch. An FM slot steps
        // through 0, 7, 14 and 21, widely spread over its 32 values; other slots take 0 to 3.
        o.variant = static_cast<std::uint8_t>(o.kind == source_kind_fm ? (7 * variant) % 32 : variant % 4);
        if (times) fill_envelope(o.envelope, v);
    }
    for (std::size_t g = 0; g < noise_count; ++g) {
        NoiseSettings& n = c.noise[g];
        n.on = true;
        n.level = n.pan = n.initial_level = n.env_level = n.velocity = n.polyat = v;
        // The factor 3 keeps the two noise sources on different kinds: with variant 1 the first
        // plays kind 1 and the second kind 4.
        n.kind = static_cast<std::uint8_t>((variant + 3 * g) % 8);
        n.env_source = static_cast<std::uint8_t>(variant % 4);
        if (times) fill_envelope(c.noise_envelopes[g], v);
    }
    if (times) {
        for (auto& e : c.envelopes) fill_envelope(e, v);
    }
    auto& d = c.digital_filter;
    d.morph_drive = d.cutoff = d.reso = d.env_amt = d.lfo_amt = d.keytrack = d.level = v;
    // Steps of five sample the 18 filter kinds across their range: variants 0 to 3 give kinds 0,
    // 5, 10 and 15.
    d.kind = static_cast<std::uint8_t>((variant * 5) % 18);
    d.bypass = false;
    d.drive_post = variant % 2 == 1;
    auto& a = c.analog_filter;
    a.pre_drive = a.cutoff = a.reso = a.env_amt = a.lfo_amt = a.keytrack = v;
    a.model = static_cast<std::uint8_t>(variant % 4);
    a.bypass = false;
    // Aggregate initialization fills the fields in the order they are declared. As all six values
    // are equal that order does not matter, but a field added to the struct would keep its default
    // until it is listed here.
    c.vca = VcaSettings{v, v, v, v, v, v};
    for (std::size_t k = 0; k < lfo_count; ++k) {
        LfoSettings& l = c.lfos[k];
        l.step_values.fill(v);
        l.amount = l.level = l.smooth = l.phase = v;
        if (times) l.rate = l.delay = l.fade_in = v;
        l.dest = static_cast<std::uint8_t>((k + variant) % 7);
        l.wave = static_cast<std::uint8_t>((k + variant) % 11);
    }
    c.fm_index = c.ring_amount = c.master_level = c.pan = c.global_pitch = c.scan_position = c.analog_amount = v;
    c.tuning_cents.fill(v);
    c.glide = v;
    c.controllers.cc.fill(v);
    c.controllers.mod_wheel = c.controllers.pitch_bend = c.controllers.expression = v;
    c.controllers.sustain = c.controllers.channel_pressure = v;
    c.fm_algorithm = static_cast<std::uint8_t>(variant * 37);
    // The init patch's own routes go first, so that the loop can add exactly max_route_count
    // routes without passing the limit.
    c.routes.clear();
    for (std::size_t r = 0; r < max_route_count; ++r) {
        ModRoute route;
        route.source_kind = static_cast<std::uint8_t>((r + variant) % 21);
        route.source_index = r % 11;
        route.source_cc = static_cast<std::uint8_t>(r * 7);
        // As 3 and 32 share no factor, any 32 routes in a row reach 32 different destinations.
        // With variant 0, route 10 goes to 30 and route 11, from 33, to 1.
        route.dest_code = (r * 3 + variant) % 32;
        route.dest_index = r % 11;
        route.amount = v;
        c.routes.push_back(route);
    }
    return c;
}

// Makes 96 rigs, from 12 values, timings kept or moved, and four variants, and plays three notes
// on each. It finds faults that need several settings at their limits together, which the knob by
// knob test cannot reach. Only finiteness is asked for, since many of these patches may well be
// silent.
TEST(VoiceRender, EverySettingAtOnceAtItsLimitsKeepsTheOutputFinite) {
    const float values[] = {-1e5f, 1e5f, -128.0f, 128.0f, -64.0f, 64.0f, -2.0f, 2.0f, -1.0f, 1.0f, 0.0f, 0.5f};
    for (float v : values) {
        for (bool times : {false, true}) {
            for (unsigned variant = 0; variant < 4; ++variant) {
                SCOPED_TRACE(::testing::Message() << v << (times ? " with times " : " ") << variant);
                VoiceRig rig(filled(v, times, variant));
                // The lowest, a middle and the highest MIDI note, started in turn on the same rig.
                for (std::uint8_t note : {0, 69, 127}) {
                    Voice& voice = rig.start(note, variant % 2 ? 1.0f : 0.0f, v);
                    voice.poly_pressure = voice.mpe_bend = voice.mpe_timbre = voice.step_mod = v;
                    voice.mpe_timbre_raw = v;
                    rig.render(1500, 500);
                    release_voice(voice);
                    // Copied because the render after the release replaces the buffers. The joined
                    // vector holds 1500 left frames, 1500 right ones, then 500 of each for the
                    // release, so a reported index of 3100 is left frame 100 after the release.
                    std::vector<float> all = rig.left;
                    all.insert(all.end(), rig.right.begin(), rig.right.end());
                    rig.render(500, 500);
                    all.insert(all.end(), rig.left.begin(), rig.left.end());
                    all.insert(all.end(), rig.right.begin(), rig.right.end());
                    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(std::isfinite(all[i])) << int(note) << " " << i;
                    for (float m : voice.meters) ASSERT_TRUE(std::isfinite(m));
                }
            }
        }
    }
}

// How the host cuts its buffers must not change the sound, so the samples are compared for exact
// equality. The patch switches on extra slots, noise, both filters and a cutoff LFO because each
// carries state from one block into the next.
TEST(VoiceRender, BlockBoundariesMakeNoDifference) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[3].on = true;
    config.oscillators[3].level = 0.5f;
    config.oscillators[6].on = true;
    config.oscillators[6].level = 0.5f;
    config.noise[0].on = true;
    config.noise[0].level = 0.2f;
    config.digital_filter.bypass = false;
    config.digital_filter.cutoff = 80.0f;
    config.analog_filter.bypass = false;
    config.lfos[0].dest = 2;
    config.lfos[0].amount = 20.0f;
    std::vector<float> reference;
    // The whole render as a single block comes first and becomes the reference for the others.
    // Blocks of 7 divide 4410 evenly, while 256 leaves a short last block of 58 frames, so both
    // endings are covered.
    for (std::size_t block : {4410u, 1u, 7u, 256u}) {
        VoiceRig rig(config);
        rig.start(60);
        rig.render(4410, block);
        if (reference.empty()) reference = rig.left;
        else EXPECT_EQ(rig.left, reference) << block;
    }
}

// The init patch gets its loudness through a route, and its initial level adds nothing. With the
// routes gone each sample must be exactly 0, not merely quiet, so a small leak past the amplifier
// would fail here.
TEST(VoiceRender, WithoutALevelRouteOnlyTheInitialLevelSounds) {
    EngineConfig config = testing::init_patch_config();
    config.routes.clear();
    VoiceRig rig(config);
    rig.start(69);
    rig.render(4410);
    for (float x : rig.left) ASSERT_EQ(x, 0.0f);
}

// A steal fade lowers fade_gain by fade_step a frame, and the voice stops when the gain reaches 0.
// The step is a power of two, so 128 subtractions from 1 land on 0 without rounding and the frame
// numbers below can be exact.
TEST(VoiceRender, AFinishedStealFadeLeavesTheRestOfTheBlockAndStopsTheVoice) {
    VoiceRig rig;
    Voice& v = rig.start(69);
    rig.render(1000);
    v.fade_step = 1.0f / 128.0f;  // exact: the fade ends after frame 127
    rig.render(300, 300);
    const std::uint64_t count = v.sample_count;
    // Frame i of the block plays at a gain of 1 - i/128. Frame 127 still plays, takes the gain to
    // 0 and ends the voice before being counted, hence 127 more and not 128.
    EXPECT_EQ(count, 1000u + 127u);
    EXPECT_EQ(v.fade_gain, 0.0f);
    EXPECT_TRUE(voice_finished(v));
    EXPECT_NE(rig.left[127], 0.0f);  // the last frame still sounds at 1/128
    // From here on the voice writes nothing, so the rest of the block keeps the silence it had
    // before the render.
    for (std::size_t i = 128; i < 300; ++i) ASSERT_EQ(rig.left[i], 0.0f) << i;
    EXPECT_NE(rig.left[50], 0.0f);
    rig.render(300, 300);
    EXPECT_EQ(v.sample_count, count);  // each later call ends after its first frame
}

// The same loud pair of slots is rendered twice, with an amount too small to engage the stage and
// then with a real one. The first render shows that the sum does go far over the bound, without
// which the second would prove nothing.
TEST(VoiceRender, TheAnalogStageBoundsLoudSumsAndLeavesItOutBelowItsThreshold) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].level = 2.0f;
    config.oscillators[1].on = true;
    config.oscillators[1].level = 2.0f;
    config.analog_amount = 0.0001f;
    VoiceRig raw(config);
    raw.start(69);
    raw.render(4410);
    // The product is 2 x 0.7071 x 2 x 0.7071 = 2.0, the plain sum of both slots after the gains.
    // The last window is used so that the envelope has settled.
    EXPECT_NEAR(testing::window_peaks(raw.tail(2205), 441).back(), 2.0f * std::sqrt(0.5f) * 2.0f * std::sqrt(0.5f), 0.01f);
    config.analog_amount = 0.5f;
    VoiceRig warm(config);
    warm.start(69);
    warm.render(4410);
    // The stage holds the peak to 0.7071 although the plain sum reaches 2.0. The added 1e-6 allows
    // for float rounding alone.
    EXPECT_LE(testing::window_peaks(warm.left, 441).back(), std::sqrt(0.5f) + 1e-6f);
}

// The product of two sines holds only their difference and their sum. Here 659.26 Hz against 440
// Hz must give peaks at 219.26 Hz and 1099.26 Hz, and next to nothing at 659.26 Hz itself.
TEST(VoiceRender, TheRingModulatorMultipliesByASineAtTheNotesPitch) {
    EngineConfig config = testing::init_patch_config();
    config.oscillators[0].pitch = 7.0f;  // 659 Hz against the ring's 440 Hz
    config.ring_amount = 1.0f;
    VoiceRig rig(config);
    rig.start(69);
    rig.render(1 << 16);
    const auto mag = testing::magnitude_spectrum(rig.left);
    const double carrier = 440.0 * std::pow(2.0, 7.0 / 12.0);
    // A bin is about 0.673 Hz wide, so the nearest bin is at most 0.34 Hz from a true peak. That
    // fits within the tolerance of 0.5 Hz below, and a shorter render would not.
    const double bin = 44100.0 / (1 << 16);
    auto at = [&](double hz) { return mag[static_cast<std::size_t>(std::lround(hz / bin))]; };
    EXPECT_NEAR(testing::peak_frequency(mag, 44100.0, 150.0, 300.0), carrier - 440.0, 0.5);
    EXPECT_NEAR(testing::peak_frequency(mag, 44100.0, 1000.0, 1200.0), carrier + 440.0, 0.5);
    // At full depth the unmodulated tone must be gone. A hundredth of the upper sideband, 40 dB
    // down, leaves room for spectral leakage into that bin.
    EXPECT_LT(at(carrier), 0.01 * at(carrier + 440.0));
}

// Sums in double, so that thousands of small squares do not lose digits. The input must not be
// empty, as 0 divided by 0 would return NaN.
double rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Level of one note through a chosen set of filters. Key tracking is off, so the cutoffs stay
// where they are given, and so is the analog filter's drive, so that only filtering changes the
// level. The second half of the render is measured, past the attack: at 44100 Hz its 4410 frames
// are exactly 44 periods of note 69.
double filtered_rms(float dcutoff, float acutoff, bool digital, bool analog, std::uint8_t note = 69) {
    EngineConfig config = testing::init_patch_config();
    config.digital_filter.bypass = !digital;
    config.digital_filter.cutoff = dcutoff;
    config.digital_filter.keytrack = 0.0f;
    config.analog_filter.bypass = !analog;
    config.analog_filter.cutoff = acutoff;
    config.analog_filter.keytrack = 0.0f;
    config.analog_filter.pre_drive = 0.0f;
    VoiceRig rig(config);
    rig.start(note);
    rig.render(8820);
    return rms(rig.tail(4410));
}

// Each filter is tried alone against the bypassed level. Fully open it must be nearly transparent,
// within 2 percent for the digital one and 5 for the analog one; fully closed it must take the
// note at least 40 dB down.
TEST(VoiceRender, BothFiltersFollowTheirCutoffs) {
    const double open = filtered_rms(128.0f, 128.0f, false, false);
    EXPECT_NEAR(filtered_rms(128.0f, 128.0f, true, false), open, 0.02 * open);
    EXPECT_LT(filtered_rms(0.0f, 128.0f, true, false), 0.01 * open);
    EXPECT_NEAR(filtered_rms(128.0f, 128.0f, false, true), open, 0.05 * open);
    EXPECT_LT(filtered_rms(128.0f, 0.0f, false, true), 0.01 * open);
}

TEST(VoiceRender, FilterKeyTrackingFollowsTheNote) {
    EngineConfig config = testing::init_patch_config();
    config.digital_filter.bypass = false;
    config.digital_filter.cutoff = 40.0f;  // about 173 Hz at note 36
    config.digital_filter.keytrack = 100.0f;
    // Captures config by reference, so the change of keytrack further down applies to the later
    // calls although the lambda is made only once.
    auto level_at = [&](std::uint8_t note) {
        VoiceRig rig(config);
        rig.start(note);
        rig.render(8820);
        return rms(rig.tail(4410));
    };
    // With full tracking the cutoff moves with the note, so the level hardly changes.
    EXPECT_NEAR(level_at(84) / level_at(72), 1.0, 0.05);
    config.digital_filter.keytrack = 0.0f;
    // Without tracking the cutoff stays put while the note goes up an octave. The level must fall
    // to less than half, which is steeper than 6 dB per octave.
    EXPECT_LT(level_at(84) / level_at(72), 0.5);
}


// A note renders the same whether its chunks step their envelopes ahead and keep their first
// frame's controls while the modulators hold still, or every frame steps and works out its own:
// through the attack, the sustain, a level change, a release and a steal fade, in blocks of
// uneven lengths.
struct HeldCase {
    const char* name;
    // Applied to the init patch before the plain envelopes are assigned, so an envelope set here
    // would be overwritten. That is why a case's own envelope changes go into the separate member
    // below.
    std::function<void(EngineConfig&)> shape;
    // Given to the voice's start as the pitch before the note. A case that sets a glide time needs
    // it, because without it there is nothing to glide from.
    std::optional<float> last_pitch = std::nullopt;
    std::function<void(EngineConfig&)> envelopes = nullptr;  // after the plain envelopes are set
};

// One round adds up to 587 frames, so block edges drift against any regular grid from round to
// round. The lengths run from a single frame to several full chunks.
constexpr std::size_t uneven_blocks[] = {256, 100, 64, 37, 1, 129};

// Compares bit patterns and not values: a NaN equals the same NaN, which == would deny, and 0
// differs from -0, which == would hide. It indexes b by a's size, so callers assert equal sizes
// first.
std::size_t differing_bits(const std::vector<float>& a, const std::vector<float>& b) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]) ? 1 : 0;
    return differing;
}

// A case's sound with short envelopes, so a render passes through attack, decay, sustain and release.
EngineConfig held_case_config(const HeldCase& c) {
    EngineConfig config = testing::init_patch_config();
    c.shape(config);
    for (std::size_t k = 0; k < oscillator_count; ++k)
        config.oscillators[k].envelope = envelope_timing(0.004f, 0.03f, 0.7f, 0.05f);
    for (EnvelopeSettings& e : config.envelopes) e = envelope_timing(0.004f, 0.03f, 0.6f, 0.05f);
    // Applies the rate the configuration already has, once more after the envelopes were replaced,
    // so that whatever follows from the rate covers the new ones too. The case's own changes come
    // after this and are laid over the plain envelopes.
    set_sample_rate(config, config.sample_rate);
    if (c.envelopes) c.envelopes(config);
    return config;
}

// Plays one fixed script of note, level change, release and fade, and returns everything
// comparable in a single vector. Called twice with only frame_by_frame changed, it gives the two
// sides of a comparison. Each block adds interleaved samples, then three values for each slot,
// then the meters, so an index does not translate directly into a frame.
std::vector<float> chunked_render(const EngineConfig& config, const HeldCase& c, bool frame_by_frame,
                                  std::span<const std::size_t> blocks = uneven_blocks) {
    VoiceRig rig(config);
    Voice& v = rig.start(57, 0.8f, c.last_pitch);
    v.frame_by_frame = frame_by_frame;
    std::vector<float> out;
    std::vector<float> left(256), right(256);
    for (std::size_t b = 0, at = 0; at < 40000; ++b) {
        const std::size_t n = blocks[b % blocks.size()];
        // True for a block that starts less than its own length past frame 26000. With
        // uneven_blocks that is the 100-frame block at 26084, as 44 rounds of 587 frames plus 256
        // lead there. Other block lengths move the event, but both renders of a pair move it
        // alike.
        if (at >= 26000 && at < 26000 + n) release_voice(v);
        // The same test with a later mark: uneven_blocks give the block at 34046. At 1/3000 a
        // frame the gain needs 3000 frames to reach 0, which fits before the render stops at
        // 40000. Setting the step again in a following block changes nothing.
        if (at >= 34000 && at < 34000 + n) v.fade_step = 1.0f / 3000.0f;
        const float level = at < 20000 ? 1.0f : 0.5f;
        // render_voice adds to what the buffers hold, so without clearing them each block would
        // carry the earlier ones along.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        render_voice(v, std::span<float>(left).first(n), std::span<float>(right).first(n), level);
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(left[i]);
            out.push_back(right[i]);
        }
        for (const OscillatorState& osc : v.oscs) {  // what the slots leave for later, the silent ones' too
            out.push_back(osc.phase);
            out.push_back(osc.prev_out);
            out.push_back(osc.mod_sign);
        }
        for (const float m : v.meters) out.push_back(m);
        at += n;
    }
    return out;
}

// LFOs on both filters' cutoffs and the digital filter's resonance, through the digital kind
// `kind` and the analog ladder, the cutoffs swept past their ends.
std::function<void(EngineConfig&)> filters_moving(std::uint8_t kind) {
    // Returns a function, so that it can stand in a case table as it is or be called from within
    // another shape. The kind is captured by value because the function outlives this call.
    return [=](EngineConfig& c) {
        c.digital_filter.bypass = false;
        c.digital_filter.kind = kind;
        c.digital_filter.cutoff = 70.0f;
        c.digital_filter.reso = 60.0f;
        c.analog_filter.bypass = false;
        c.analog_filter.cutoff = 90.0f;
        c.analog_filter.reso = 50.0f;
        c.analog_filter.lfo_amt = 90.0f;  // LFO 2, past both ends of the scale
        c.lfos[0].dest = 2;               // the digital cutoff
        c.lfos[0].amount = 40.0f;
        c.lfos[0].rate = 3.0f;
        c.lfos[1].rate = 5.0f;
        c.lfos[2].dest = 3;  // the digital resonance
        c.lfos[2].amount = 50.0f;
        c.lfos[2].rate = 7.0f;
    };
}

TEST(VoiceRender, ChunkedModulatorsRenderWhatEveryFrameWorksOut) {
    constexpr std::uint8_t carriers_slot_1_only = 100;
    // Makes a shape in which slots 2 and 3 modulate slot 1, the first slot being a square that
    // also feeds back into itself. As the case names tell, the modes are 0 phase, 1 frequency, 2
    // ring, 3 width, 4 sync and 6 phase distortion.
    const auto modulators = [](std::uint8_t first_mode, std::uint8_t second_mode) {
        return [=](EngineConfig& c) {
            c.fm_algorithm = carriers_slot_1_only;
            c.oscillators[0].basic_wave = 3;
            c.oscillators[0].feedback = 0.3f;
            for (std::size_t k : {1u, 2u}) {
                c.oscillators[k].on = true;
                c.oscillators[k].level = 0.7f;
                c.oscillators[k].basic_wave = static_cast<std::uint8_t>(k);
                c.oscillators[k].pitch = 7.0f * static_cast<float>(k);
            }
            c.oscillators[1].mode = first_mode;
            c.oscillators[2].mode = second_mode;
            c.fm_index = 0.4f;
        };
    };
    const HeldCase cases[] = {
        {"one sine", [](EngineConfig&) {}},
        {"width and sync modulators", modulators(3, 4)},
        {"ring and phase distortion modulators", modulators(2, 6)},
        {"phase and frequency modulators", modulators(0, 1)},
        {"ring and phase modulators", modulators(2, 0)},
        {"a modulator of carriers that are off",
         [](EngineConfig& c) {
             c.fm_algorithm = 1;  // every slot but the second a carrier
             c.fm_index = 1.0f;
             c.oscillators[0].basic_wave = 2;
             c.oscillators[1].on = true;
             c.oscillators[1].level = 0.5f;
         }},
        {"every slot, noise, ring, analog stage and both filters",
         [](EngineConfig& c) {
             for (std::size_t k = 0; k < oscillator_count; ++k) {
                 c.oscillators[k].on = true;
                 c.oscillators[k].level = 0.3f;
                 c.oscillators[k].basic_wave = static_cast<std::uint8_t>(k % 4);
                 // Pans of -0.25, 0 and 0.25 in turn, so that left and right get different mixes
                 // and a swapped or shared gain shows.
                 c.oscillators[k].pan = 0.25f * static_cast<float>(k % 3) - 0.25f;
             }
             c.noise[0].on = true;
             c.noise[0].level = 0.2f;
             c.ring_amount = 0.5f;
             c.analog_amount = 0.6f;
             c.digital_filter.bypass = false;
             c.digital_filter.cutoff = 80.0f;
             c.digital_filter.reso = 50.0f;
             c.analog_filter.bypass = false;
             c.analog_filter.cutoff = 90.0f;
             c.analog_filter.reso = 40.0f;
             c.pan = 0.3f;
         }},
        {"squares of a pulse width of a half and of another",
         [](EngineConfig& c) {
             for (std::size_t k = 0; k < 3; ++k) {
                 c.oscillators[k].on = true;
                 c.oscillators[k].level = 0.3f;
                 c.oscillators[k].basic_wave = 3;
             }
             c.oscillators[1].width = 0.3f;
         }},
        {"a glide into the note", [](EngineConfig& c) { c.glide = 0.2f; }, 40.0f},
        {"LFOs on the cutoffs and the digital resonance alone, a ladder kind", filters_moving(10)},
        {"LFOs on the cutoffs and the digital resonance alone, a state-variable kind of scaled damping",
         filters_moving(2)},
        {"LFOs on the cutoffs and the digital resonance alone, the one-pole kind", filters_moving(15)},
        {"LFOs on the pitch, the cutoff and a route, one delayed and fading in",
         [](EngineConfig& c) {
             c.lfos[0].dest = 1;
             c.lfos[0].amount = 0.3f;
             c.lfos[0].rate = 5.0f;
             c.lfos[1].dest = 2;
             c.lfos[1].amount = 20.0f;
             c.lfos[1].wave = 3;
             c.lfos[1].delay = 0.05f;
             c.lfos[1].fade_in = 0.2f;
             c.lfos[3].wave = 10;
             c.lfos[3].rate = 11.0f;
             // Route indices count from 0, so this source is lfos[3], the LFO given wave 10 just
             // above. The designated members must follow the order of their declaration.
             c.routes.push_back(ModRoute{.dest_code = dest_pan, .source_kind = source_lfo, .source_index = 3,
                                         .amount = 0.4f});
             c.analog_filter.bypass = false;
             c.analog_filter.cutoff = 70.0f;
         }},
        {"delayed, curved, looping and stepped envelopes", modulators(0, 1), std::nullopt,
         [](EngineConfig& c) {
             // Gives the general envelope a delay and a curve for each of three stages, while the
             // slots' envelopes below loop endlessly, loop three times or move in steps. All of
             // these break up the straight runs that stepping ahead relies on.
             c.envelopes[0].delay = 0.01f;
             c.envelopes[0].attack_curve = 30.0f;
             c.envelopes[0].decay_curve = -20.0f;
             c.envelopes[0].release_curve = 64.0f;
             c.oscillators[1].envelope.hold = 0.02f;
             c.oscillators[1].envelope.loop_count = envelope_loop_endless;
             c.oscillators[1].envelope.stage_loop = 2;
             c.oscillators[2].envelope.quantize = 6;
             c.oscillators[2].envelope.loop_count = 3;
             c.oscillators[2].envelope.stage_loop = 0;
             c.oscillators[0].env_level = 64.0f;
             c.oscillators[0].initial_level = 32.0f;
         }},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineConfig config = held_case_config(c);
        // Both renders start from the same configuration on rigs of their own, so the
        // frame_by_frame flag is the only difference between them.
        const std::vector<float> held = chunked_render(config, c, false);
        const std::vector<float> fresh = chunked_render(config, c, true);
        ASSERT_EQ(held.size(), fresh.size());
        EXPECT_EQ(differing_bits(held, fresh), 0u);
        EXPECT_GT(*std::max_element(held.begin(), held.end()), 0.01f);
    }
}

// A held chunk runs each stage over all its frames, the level and float conversion in vector
// lanes, the slots' rows and mix too, and adds the output under one set of gains: it renders
// what every frame worked out on its own renders, through noise, ring, the analog stage, both
// filters, an FM slot alone and inverted, sums beyond the float range and NaN, a release and a
// steal fade, in chunks of one, two, three frames and around a full one.
TEST(VoiceRender, HeldChunksInLanesRenderWhatEveryFrameWorksOut) {
    // Turns the first slot off and leaves the FM slot as the only source. Other cases call it
    // first and then add to it, so what they set afterwards wins.
    const auto fm_alone = [](EngineConfig& c) {
        c.oscillators[0].on = false;
        PatchOscillator& fm = c.oscillators[7];
        fm.on = true;
        fm.level = 0.6f;
        fm.invert = true;
        fm.pan = 0.2f;
        fm.variant = 5;
        fm.special_params[0] = 0.5f;
    };
    const HeldCase cases[] = {
        {"one saw", [](EngineConfig& c) { c.oscillators[0].basic_wave = 1; }},
        {"an inverted FM slot alone", fm_alone},
        {"an FM slot with a plain slot ringing it",
         [&](EngineConfig& c) {
             fm_alone(c);
             c.fm_algorithm = 1;  // every slot but the second a carrier
             c.oscillators[1].on = true;
             c.oscillators[1].mode = 2;
             c.oscillators[1].level = 0.5f;
             c.oscillators[2].on = true;
             c.oscillators[2].level = 0.4f;
             c.oscillators[2].pan = -0.3f;
         }},
        {"both noises", [](EngineConfig& c) {
             for (NoiseSettings& n : c.noise) {
                 n.on = true;
                 n.level = 0.3f;
             }
             c.noise[1].kind = 1;
         }},
        {"the ring", [](EngineConfig& c) { c.ring_amount = 0.7f; }},
        {"the analog stage and the digital filter",
         [](EngineConfig& c) {
             c.analog_amount = 0.8f;
             c.digital_filter.bypass = false;
             c.digital_filter.cutoff = 70.0f;
             c.digital_filter.reso = 60.0f;
         }},
        {"the analog filter", [](EngineConfig& c) {
             c.analog_filter.bypass = false;
             c.analog_filter.cutoff = 80.0f;
             c.analog_filter.reso = 70.0f;
         }},
        {"an FM slot whose operators are infinitely loud: infinities and NaN in its output",
         [&](EngineConfig& c) {
             fm_alone(c);
             for (std::size_t k = 0; k < fm_operator_count; ++k)
                 c.oscillators[7].special_params[fm_operator_param(k, 2)] = std::numeric_limits<float>::infinity();
         }},
        {"sums beyond the float range", [&](EngineConfig& c) {
             fm_alone(c);
             // The largest float is about 3.4e38, so a few such terms of the same sign already
             // overflow to infinity.
             c.vca.oscs_level = 1e38f;
         }},
        {"an infinite level: infinities clamped and NaN where the mix is 0, the right of a slot panned left",
         [](EngineConfig& c) {
             c.vca.oscs_level = std::numeric_limits<float>::infinity();
             c.oscillators[0].pan = -1.0f;
         }},
    };
    // Lengths of 63, 64 and 65 sit around a full chunk of 64 frames; 130 leaves a remainder of two
    // after two full chunks, and 256 is four of them.
    constexpr std::size_t short_blocks[] = {1, 2, 3, 63, 64, 65, 130, 256};
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EngineConfig config = held_case_config(c);
        // Spans let one loop cover two arrays of different lengths, and each case is compared
        // under both patterns.
        for (const std::span<const std::size_t> blocks :
             {std::span<const std::size_t>(uneven_blocks), std::span<const std::size_t>(short_blocks)}) {
            const std::vector<float> held = chunked_render(config, c, false, blocks);
            const std::vector<float> fresh = chunked_render(config, c, true, blocks);
            ASSERT_EQ(held.size(), fresh.size());
            EXPECT_EQ(differing_bits(held, fresh), 0u);
            // A search for one large value copes with the NaN cases, whose comparisons are simply
            // false. A maximum would have no proper order to work with there.
            EXPECT_TRUE(std::any_of(held.begin(), held.end(), [](float x) { return std::fabs(x) > 0.01f; }));
        }
    }
}

// Chunks whose controls move run their slots slot by slot under each frame's own controls; a
// voice renders the same as when every frame works out its own and runs its slots together:
// every kind of slot through attack, decay, release and a steal fade that ends the voice within
// a chunk, with LFOs read, a setting gliding, cross-modulation, values that are not finite, and
// chunks of 1, 2, 63, 64 and 65 frames.
struct MovingCase {
    const char* name;
    std::function<void(EngineConfig&)> shape;
    std::function<void(Voice&)> at_glide = nullptr;  // a settings change that glides, 6000 frames in
    std::optional<float> last_pitch = std::nullopt;  // the pitch a portamento glides from
    float later_level = 0.9f;                        // the output level from 4000 frames in
};

// The counterpart of chunked_render for settings that move. Each block adds the whole left side,
// then the whole right side, then the slots' state and the meters, so here too an index is not a
// frame number.
std::vector<float> moving_render(const EngineConfig& config, const MovingCase& c, bool frame_by_frame) {
    VoiceRig rig(config);
    Voice& v = rig.start(50, 0.7f, c.last_pitch);
    v.frame_by_frame = frame_by_frame;
    std::vector<float> out;
    std::vector<float> left(256), right(256);
    // One round is 768 frames. A block of 127 splits into 64 and 63, one of 190 into 64, 64 and
    // 62, and 65 leaves a single frame over, so short chunks follow full ones.
    const std::size_t blocks[] = {63, 1, 64, 127, 2, 256, 65, 190};
    for (std::size_t b = 0, at = 0; at < 16000; ++b) {
        const std::size_t n = blocks[b % std::size(blocks)];
        if (c.at_glide && at >= 6000 && at < 6000 + n) {
            SmoothedSettings before;
            capture_smoothed_settings(v, before);
            c.at_glide(v);
            start_setting_ramps(v, before);
        }
        // Fires in the 190-frame block at 9026, the first to start less than its own length past
        // frame 9000.
        if (at >= 9000 && at < 9000 + n) release_voice(v);
        if (at >= 12000 && at < 12000 + n) v.fade_step = 1.0f / 1777.0f;  // ends the voice within a chunk
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // The output level changes at a block's start, from the first one at or past frame 4000,
        // which is the block at 4095. A case that keeps the default of 0.9 sees no change.
        render_voice(v, std::span<float>(left).first(n), std::span<float>(right).first(n), at >= 4000 ? c.later_level : 0.9f);
        out.insert(out.end(), left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n));
        out.insert(out.end(), right.begin(), right.begin() + static_cast<std::ptrdiff_t>(n));
        for (const OscillatorState& osc : v.oscs) {
            out.push_back(osc.phase);
            out.push_back(osc.prev_out);
            out.push_back(osc.mod_sign);
        }
        out.insert(out.end(), v.meters.begin(), v.meters.end());
        at += n;
    }
    return out;
}

TEST(VoiceRender, MovingChunksRunSlotBySlotAsEveryFrameRendersThem) {
    // The common ground of the moving cases: every slot on, with both filters running. Shapes call
    // it first and then override single settings, so a change here reaches nearly the whole table.
    const auto all_slots = [](EngineConfig& c) {
        for (std::size_t k = 0; k < oscillator_count; ++k) {
            c.oscillators[k].on = true;
            c.oscillators[k].level = 0.3f;
            c.oscillators[k].basic_wave = static_cast<std::uint8_t>(1 + k % 3);
            c.oscillators[k].pan = 0.2f * static_cast<float>(k % 3) - 0.2f;
            if (k % 2 == 0) {  // their amplitudes follow their envelopes frame by frame
                c.oscillators[k].env_level = 48.0f;
                c.oscillators[k].initial_level = 64.0f;
            }
        }
        c.oscillators[6].variant = 1;
        c.digital_filter.bypass = false;
        c.digital_filter.cutoff = 90.0f;
        c.digital_filter.reso = 40.0f;
        c.analog_filter.bypass = false;
        c.analog_filter.cutoff = 100.0f;
        c.analog_filter.reso = 30.0f;
    };
    const auto route = [](std::uint8_t dest, std::uint64_t index, std::uint8_t source, std::uint64_t source_index,
                          float amount) {
        // Names the members because the helper takes destination and source in the order in which
        // a route is read. Members not listed keep their defaults.
        return ModRoute{.dest_code = dest, .dest_index = index, .source_kind = source, .source_index = source_index,
                        .amount = amount};
    };
    const MovingCase cases[] = {
        {"all eight slots, noise, ring, analog stage and both filters",
         [&](EngineConfig& c) {
             all_slots(c);
             c.oscillators[2].width = 0.3f;  // a square the lanes do not read
             c.noise[1].on = true;
             c.noise[1].level = 0.1f;
             c.ring_amount = 0.3f;
             c.analog_amount = 0.4f;
         }},
        {"phase, frequency and ring modulators beside the stacks, the string and FM",
         [&](EngineConfig& c) {
             all_slots(c);
             c.fm_algorithm = 100;  // slot 1 the only carrier
             c.oscillators[1].mode = 0;
             c.oscillators[2].mode = 2;
             c.oscillators[2].pitch = 7.0f;
             c.fm_index = 0.6f;
             c.oscillators[0].feedback = 0.4f;
         }},
        {"frequency and ring modulators, one of them off",
         [&](EngineConfig& c) {
             all_slots(c);
             c.fm_algorithm = 100;
             c.oscillators[1].mode = 1;
             c.oscillators[2].mode = 2;
             // Switching off indices 2 and 4 leaves gaps among the running slots, and one of the
             // two is a modulator that its carrier would otherwise read.
             c.oscillators[2].on = false;
             c.oscillators[4].on = false;
             c.fm_index = 0.5f;
         }},
        {"width and sync modulators, frame by frame",
         [&](EngineConfig& c) {
             all_slots(c);
             c.fm_algorithm = 100;
             c.oscillators[0].basic_wave = 3;
             c.oscillators[1].mode = 3;
             c.oscillators[2].mode = 4;
             c.fm_index = 0.5f;
         }},
        {"LFOs read on the pitch, a stack's detune, a width, the scan and the cutoff",
         [&](EngineConfig& c) {
             all_slots(c);
             c.lfos[0].dest = 1;
             c.lfos[0].amount = 0.5f;
             c.lfos[0].rate = 6.0f;
             c.lfos[1].dest = 2;
             c.lfos[1].amount = 20.0f;
             c.lfos[1].delay = 0.03f;
             c.lfos[1].fade_in = 0.1f;
             c.lfos[2].rate = 9.0f;
             c.lfos[2].wave = 3;
             c.routes.push_back(route(dest_osc_detune, 4, source_lfo, 2, 0.4f));
             c.routes.push_back(route(dest_osc_width, 2, source_lfo, 2, 0.3f));  // slot 3's square
             c.routes.push_back(route(dest_scan, 0, source_lfo, 0, 30.0f));
             // The LFO at index 2 is the source of two routes above while its own rate follows an
             // envelope, so its values cannot be foretold from a constant step.
             c.routes.push_back(route(dest_lfo_rate, 2, source_envelope, 1, 4.0f));
         }},
        {"envelope routes on a ratio, a feedback and every slot's level, a sine and an unknown shape",
         [&](EngineConfig& c) {
             all_slots(c);
             c.oscillators[0].basic_wave = 0;
             c.oscillators[1].basic_wave = 9;
             c.routes.push_back(route(dest_osc_ratio, 3, source_osc_envelope, 3, 5.0f));
             c.routes.push_back(route(dest_osc_feedback, 2, source_envelope, 1, 0.5f));
             c.routes.push_back(route(dest_all_osc_level, 0, source_envelope, 2, -0.5f));
             c.routes.push_back(route(dest_osc_env_level, 6, source_envelope, 0, 40.0f));
         }},
        {"wavetables in a plain slot and a stack, their scan moved by an LFO and an envelope",
         [&](EngineConfig& c) {
             all_slots(c);
             auto table = std::make_shared<LoadedWavetable>();
             table->frame_count = 3;
             for (const std::uint64_t length : {256u, 64u}) {
                 MipLevel level;
                 level.table_length = length;
                 level.samples.resize(3 * length);
                 // Each level holds three frames of `length` samples, one after another. The sine
                 // does not repeat from frame to frame and the ramp starts again with each one, so
                 // reading a wrong frame or position gives another value.
                 for (std::size_t i = 0; i < level.samples.size(); ++i)
                     level.samples[i] = std::sin(0.1f * static_cast<float>(i)) + 0.01f * static_cast<float>(i % length);
                 level.top_ratio = length == 256u ? 0.01f : 0.5f;
                 table->levels.push_back(level);
             }
             for (const std::size_t k : {1u, 4u}) {
                 c.oscillators[k].has_table = true;
                 c.oscillators[k].table = table;
             }
             c.lfos[1].rate = 7.0f;
             c.scan_position = 0.3f;  // the scan moves across the table's three frames
             c.routes.push_back(route(dest_scan, 0, source_lfo, 1, 0.8f));
             c.routes.push_back(route(dest_scan, 0, source_envelope, 1, 1.5f));
         }},
        {"a glide into a new level, pitch and stack detune",
         all_slots,
         [](Voice& v) {
             v.oscs[0].level = 0.9f;
             v.oscs[2].phase_inc *= 1.5f;
             v.oscs[3].source.stack.detune = 0.8f;
         }},
        {"LFOs on both filters alone, one's rate routed from another, through the ladder",
         [&](EngineConfig& c) {
             all_slots(c);
             c.lfos[0].dest = 2;  // the digital cutoff
             c.lfos[0].amount = 12.0f;
             c.lfos[0].rate = 0.3f;
             c.analog_filter.lfo_amt = 20.0f;  // LFO 2 on the analog cutoff
             c.lfos[1].rate = 0.2f;
             c.lfos[2].rate = 5.0f;  // read by a route, not by the amplifier
             c.routes.push_back(route(dest_lfo_rate, 1, source_lfo, 3, 0.05f));
             c.routes.push_back(route(dest_d_reso, 0, source_lfo, 4, 8.0f));
             c.routes.push_back(route(dest_a_reso, 0, source_lfo_unipolar, 2, 10.0f));
             c.routes.push_back(route(dest_a_cutoff, 0, source_envelope, 1, 15.0f));
             c.noise[0].on = true;
             c.noise[0].level = 0.05f;
             c.analog_amount = 0.3f;
         }},
        {"LFO levels and rates routed from LFOs on the filters, the pan and the amplifier",
         [&](EngineConfig& c) {
             all_slots(c);
             c.lfos[0].dest = 2;
             c.lfos[0].amount = 30.0f;
             c.lfos[0].rate = 2.0f;
             c.lfos[2].dest = 4;  // the amplifier
             c.lfos[2].amount = 0.5f;
             c.lfos[2].rate = 3.0f;
             c.lfos[3].rate = 0.7f;
             c.lfos[4].rate = 1.3f;
             c.lfos[4].wave = 1;
             c.routes.push_back(route(dest_lfo_level, 0, source_lfo, 4, -0.6f));  // LFO 1's depth from LFO 5
             // This and the next route share a destination, one from a moving source and one from
             // a constant, so their contributions have to be combined for the rate.
             c.routes.push_back(route(dest_lfo_rate, 2, source_lfo_unipolar, 3, 4.0f));
             c.routes.push_back(route(dest_lfo_rate, 2, source_constant, 0, 0.5f));
             c.routes.push_back(route(dest_pan, 0, source_lfo, 2, 0.3f));
             c.routes.push_back(route(dest_a_cutoff, 0, source_envelope, 1, 20.0f));
         }},
        {"an LFO whose rate follows an LFO whose level follows it",
         [&](EngineConfig& c) {
             all_slots(c);
             c.lfos[1].rate = 0.5f;
             c.lfos[3].rate = 2.0f;
             c.analog_filter.lfo_amt = 25.0f;
             // Closes a circle with the next route: the rate of index 1 depends on index 3, whose
             // level depends on index 1. Neither LFO can run a whole chunk ahead of the other, so
             // they have to advance together.
             c.routes.push_back(route(dest_lfo_rate, 1, source_lfo, 3, 3.0f));
             c.routes.push_back(route(dest_lfo_level, 3, source_lfo, 1, -0.5f));
             c.routes.push_back(route(dest_d_cutoff, 0, source_lfo, 3, 10.0f));
         }},
        {"an LFO on the digital cutoff alone, its controls held, a state-variable analog filter",
         [&](EngineConfig& c) {
             all_slots(c);
             c.analog_filter.model = 1;
             c.digital_filter.kind = 4;
             c.lfos[0].dest = 3;  // the digital resonance
             c.lfos[0].amount = 30.0f;
             c.lfos[0].rate = 3.0f;
             c.digital_filter.lfo_amt = 25.0f;
             c.ring_amount = 0.2f;
         }},
        {"an inverted envelope on the pan and a slot's level, LFO rates and a level routed, a smoothing LFO "
         "nobody reads, noise and ring, under a portamento and a moving output level",
         [&](EngineConfig& c) {
             all_slots(c);
             // Works together with the 38 given at the end of this case as the earlier pitch: the
             // note, 50, is approached from twelve semitones below.
             c.glide = 0.15f;
             c.envelopes[2].invert = true;
             c.lfos[0].dest = 1;  // the pitch, its rate from LFO 3
             c.lfos[0].amount = 0.3f;
             c.lfos[0].rate = 4.0f;
             c.analog_filter.lfo_amt = 18.0f;  // LFO 2, its level from an envelope
             c.lfos[1].rate = 1.5f;
             c.lfos[2].rate = 0.8f;
             c.lfos[3].rate = 2.5f;  // nobody reads it; its rate follows LFO 3
             c.lfos[4].rate = 3.0f;  // nobody reads it
             c.lfos[4].wave = 7;
             c.lfos[4].smooth = 0.5f;
             c.routes.push_back(route(dest_lfo_rate, 0, source_lfo, 2, 2.0f));
             c.routes.push_back(route(dest_lfo_level, 1, source_envelope, 1, -0.5f));
             c.routes.push_back(route(dest_lfo_rate, 3, source_lfo_unipolar, 2, 1.0f));
             c.routes.push_back(route(dest_pan, 0, source_envelope, 2, 0.4f));
             c.routes.push_back(route(dest_osc_initial_level, 3, source_envelope, 2, 30.0f));
             c.routes.push_back(route(dest_d_morph, 0, source_osc_envelope, 8, 20.0f));
             c.routes.push_back(route(dest_vca_lfo3, 0, source_lfo, 2, 10.0f));
             c.noise[0].on = true;
             c.noise[0].level = 0.1f;
             c.ring_amount = 0.25f;
         },
         nullptr, 38.0f, 0.55f},
        {"both cutoffs and the digital resonance moving under a moving pitch, a ladder kind",
         [&](EngineConfig& c) {
             all_slots(c);
             // Called after all_slots so that its filter settings win, the digital cutoff going
             // from 90 to 70, for instance. It uses the LFOs at indices 0 to 2, which is why the
             // pitch gets index 3.
             filters_moving(8)(c);
             c.lfos[3].dest = 1;  // the pitch
             c.lfos[3].amount = 0.4f;
             c.lfos[3].rate = 4.0f;
         }},
        {"both cutoffs and the digital resonance moving under a moving pitch, a state-variable kind",
         [&](EngineConfig& c) {
             all_slots(c);
             filters_moving(14)(c);
             c.lfos[3].dest = 1;
             c.lfos[3].amount = 0.4f;
             c.lfos[3].rate = 4.0f;
         }},
        {"an infinite route amount and a NaN LFO amount",
         [&](EngineConfig& c) {
             all_slots(c);
             // Infinity times an envelope value of 0 is NaN, and times a positive one infinity, so
             // the two kinds can follow each other within one render. Both paths must produce them
             // at the same places with the same bits.
             c.routes.push_back(route(dest_osc_ratio, 1, source_envelope, 1, std::numeric_limits<float>::infinity()));
             c.routes.push_back(route(dest_osc_env_level, 5, source_envelope, 0, -std::numeric_limits<float>::infinity()));
             c.lfos[0].dest = 6;
             c.lfos[0].amount = std::numeric_limits<float>::quiet_NaN();
         }},
    };
    for (const MovingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig config = testing::init_patch_config();
        c.shape(config);
        for (std::size_t k = 0; k < oscillator_count; ++k)
            config.oscillators[k].envelope = envelope_timing(0.01f, 0.08f, 0.6f, 0.04f);
        for (EnvelopeSettings& e : config.envelopes) e = envelope_timing(0.005f, 0.1f, 0.5f, 0.05f);
        set_sample_rate(config, config.sample_rate);
        const std::vector<float> moving = moving_render(config, c, false);
        const std::vector<float> fresh = moving_render(config, c, true);
        ASSERT_EQ(moving.size(), fresh.size());
        std::size_t differing = 0;
        // The size stands for no difference found. The loop is written out, in place of
        // differing_bits, to report also where the two renders part; that place is an index into
        // the joined vector.
        std::size_t first = moving.size();
        for (std::size_t i = 0; i < moving.size(); ++i) {
            if (std::bit_cast<std::uint32_t>(moving[i]) == std::bit_cast<std::uint32_t>(fresh[i])) continue;
            differing += 1;
            first = std::min(first, i);
        }
        EXPECT_EQ(differing, 0u) << "first at " << first;
        EXPECT_TRUE(std::any_of(moving.begin(), moving.end(), [](float x) { return std::fabs(x) > 0.01f; }));
    }
}

// A wavetable of three frames and two levels, the first ending just above the pitch of note 50,
// so that a vibrato moves a slot's level choice to and fro.
SharedWavetable two_level_table() {
    // Sines under a ramp that starts again in each frame. The ramp reaches 5.1 in the long level
    // and 1.26 in the short one, so a render that picks the wrong level differs plainly and not
    // just by a rounding.
    auto table = std::make_shared<LoadedWavetable>();
    table->frame_count = 3;
    for (const std::uint64_t length : {256u, 64u}) {
        MipLevel level;
        level.table_length = length;
        level.samples.resize(3 * length);
        for (std::size_t i = 0; i < level.samples.size(); ++i)
            level.samples[i] = std::sin(0.07f * static_cast<float>(i)) + 0.02f * static_cast<float>(i % length);
        level.top_ratio = length == 256u ? 0.00306f : 0.5f;
        table->levels.push_back(level);
    }
    return table;
}

// The plain slots, the noise sources and the ring render what every frame works out alone, under
// a pitch that moves from frame to frame and under one that holds: each noise colour in both
// sources (their levels and pans routed from an LFO where the pitch moves), a ring (its depth
// routed too), each basic shape at its own pitch, squares at a pulse width of a half and
// another, and a wavetable whose level choice the vibrato moves, its scan held or moved.
TEST(VoiceRender, NoiseRingAndPlainSlotsUnderAMovingPitchRenderAsEveryFrameDoes) {
    struct Colours {
        std::uint8_t first;
        std::uint8_t second;
    };
    // The pairs cover kinds 0 to 7 between the two sources, and the last adds the unknown one.
    // Each pair runs with a moving and with a held pitch, which makes ten configurations.
    const Colours colours[] = {{0, 7}, {1, 6}, {2, 5}, {3, 4}, {9, 2}};  // 9: an unknown kind plays white
    const auto route = [](std::uint8_t dest, std::uint64_t index, std::uint64_t lfo, float amount) {
        return ModRoute{.dest_code = dest, .dest_index = index, .source_kind = source_lfo, .source_index = lfo,
                        .amount = amount};
    };
    const SharedWavetable table = two_level_table();
    for (std::size_t at = 0; at < std::size(colours); ++at) {
        const Colours colour = colours[at];
        // Every other case a wavetable, a saw and a triangle, its scan moving in the later ones; the
        // others the sine and two squares.
        const bool with_table = at % 2 == 0;
        const bool scan_moves = with_table && at > 0;
        for (const bool pitch_moves : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "noise " << int(colour.first) << " and " << int(colour.second)
                                              << (pitch_moves ? ", a moving pitch" : ", a held pitch")
                                              << (with_table ? ", a wavetable" : ", squares")
                                              << (scan_moves ? ", the scan moving" : ""));
            const auto shape = [&](EngineConfig& c) {
                // The first row goes with the wavetable, which takes the place of slot 1's sine;
                // the second gives a sine and two squares. Only the third slot has its width
                // changed below, so the two squares differ in width.
                const std::uint8_t waves[2][3] = {{0, 2, 1}, {0, 3, 3}};
                const float pitches[] = {0.0f, 7.0f, -5.0f};
                for (std::size_t k = 0; k < 3; ++k) {
                    PatchOscillator& o = c.oscillators[k];
                    o.on = true;
                    o.level = 0.3f;
                    o.basic_wave = waves[with_table ? 0 : 1][k];
                    o.pitch = pitches[k];
                    o.pan = 0.3f * static_cast<float>(k) - 0.3f;
                }
                c.oscillators[0].has_table = with_table;
                if (with_table) c.oscillators[0].table = table;
                c.oscillators[2].width = 0.3f;
                c.oscillators[1].invert = true;
                c.oscillators[3].on = true;  // a super stack beside them
                c.oscillators[3].level = 0.2f;
                c.scan_position = 0.6f;
                // The assignment replaces the whole struct, so members not named fall back to
                // their own defaults and not to the init patch's values.
                c.noise[0] = {.level = 0.3f, .pan = 0.2f, .kind = colour.first, .on = true};
                c.noise[1] = {.level = 0.2f, .pan = 0.9f, .kind = colour.second, .on = true, .invert = true};
                c.ring_amount = 0.25f;
                c.digital_filter.bypass = false;
                c.digital_filter.cutoff = 95.0f;
                // LFO index 0 moves the pitch, and index 1 moves a noise level, a noise pan and
                // the ring's depth. With a held pitch none of this is set, though index 1 can
                // still move the scan through the route below.
                if (pitch_moves) {
                    c.lfos[0].dest = 1;  // a vibrato of two semitones
                    c.lfos[0].amount = 2.0f;
                    c.lfos[0].rate = 6.0f;
                    c.lfos[1].rate = 3.0f;
                    c.routes.push_back(route(dest_noise_level, 0, 1, 0.25f));
                    c.routes.push_back(route(dest_noise_pan, 1, 1, 0.5f));
                    c.routes.push_back(route(dest_ring, 0, 1, 0.3f));
                }
                if (scan_moves) c.routes.push_back(route(dest_scan, 0, 1, 1.5f));
            };
            EngineConfig config = testing::init_patch_config();
            shape(config);
            for (std::size_t k = 0; k < oscillator_count; ++k)
                config.oscillators[k].envelope = envelope_timing(0.01f, 0.08f, 0.6f, 0.04f);
            for (EnvelopeSettings& e : config.envelopes) e = envelope_timing(0.005f, 0.1f, 0.5f, 0.05f);
            set_sample_rate(config, config.sample_rate);
            // moving_render takes the sound from the finished config and from here only what
            // concerns the course of the note. The name is never read, so it can stay empty.
            const MovingCase moving{"", shape};
            const std::vector<float> chunked = moving_render(config, moving, false);
            const std::vector<float> fresh = moving_render(config, moving, true);
            ASSERT_EQ(chunked.size(), fresh.size());
            EXPECT_EQ(differing_bits(chunked, fresh), 0u);
            EXPECT_TRUE(std::any_of(chunked.begin(), chunked.end(), [](float x) { return std::fabs(x) > 0.01f; }));
        }
    }
}

// Voices whose FM sources run their chunks side by side render what each gives alone, every
// frame worked out on its own: six voices (one group, its lane blocks of four and two) of one FM
// sound through attack, decay, the held sustain, a release of some and a steal fade, in blocks
// of uneven lengths, for long chains with feedback, none, and six carriers. With the voice's own
// envelope moving, its chunks move too, and two voices retuned between blocks move their FM
// sources off the frequency they last ran at; with a vibrato as well, the pitch moves within
// every chunk.
TEST(VoiceRender, FmVoicesRenderedTogetherGiveWhatEachGivesAlone) {
    // Runs 24 setups, from four algorithms, feedback off and on, and three kinds of chunk. Six
    // voices play at once, and the sum from the group call is compared with the sum of six
    // separate renders.
    constexpr std::size_t voice_count = 6;
    for (const std::uint8_t algorithm : {0, 3, 17, 31}) {
        for (const float feedback : {0.0f, 0.8f}) {
            for (const int chunks : {0, 1, 2}) {
                const bool moving = chunks > 0;
                const bool vibrato = chunks == 2;
                SCOPED_TRACE(::testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback
                                                  << (moving ? ", moving chunks" : "") << (vibrato ? ", vibrato" : ""));
                EngineConfig config = testing::init_patch_config();
                config.oscillators[0].on = false;
                PatchOscillator& fm = config.oscillators[7];
                fm.on = true;
                fm.level = 0.5f;
                fm.variant = algorithm;
                fm.special_params[0] = feedback;
                // Gives neighbouring operators different values and each its own decay, so that
                // results mixed up between operators would show.
                for (std::size_t k = 0; k < fm_operator_count; ++k) {
                    fm.special_params[fm_operator_param(k, 0)] = 1.0f + static_cast<float>(k % 3);
                    fm.special_params[fm_operator_param(k, 4)] = 0.02f + 0.01f * static_cast<float>(k);  // decay
                }
                config.envelopes[0].release = 0.05f;
                if (moving) config.envelopes[0] = envelope_timing(0.005f, 0.2f, 0.6f, 0.05f);
                if (vibrato) {
                    config.lfos[0].dest = 1;
                    config.lfos[0].amount = 0.3f;
                    config.lfos[0].rate = 5.0f;
                }
                // The ladders on: the group's two blocks run their lanes in one loop, beside a
                // voice that ends within a chunk and runs its lanes alone.
                config.analog_filter.bypass = false;
                config.analog_filter.cutoff = 90.0f;
                config.analog_filter.reso = 60.0f;
                VoiceRig together_rig(config);
                VoiceRig alone_rig(config);
                // Builds one set of voices. The seed counters are reset first, so that voice v
                // starts alike in both sets; without that any random starting state would differ
                // and the bits could not match. Notes run from 45 to 70 in steps of five.
                auto build = [&](VoiceRig& rig, std::vector<std::unique_ptr<Voice>>& voices, bool frame_by_frame) {
                    reset_seed_counters_for_testing();
                    for (std::size_t v = 0; v < voice_count; ++v) {
                        voices.push_back(std::make_unique<Voice>(config.sample_rate));
                        build_voice(*voices.back(), config, rig.tables, static_cast<std::uint8_t>(45 + 5 * v),
                                    0.5f + 0.08f * static_cast<float>(v), 0, std::nullopt, 0.0f, rig.retired);
                        voices.back()->frame_by_frame = frame_by_frame;
                    }
                };
                std::vector<std::unique_ptr<Voice>> together, alone;
                build(together_rig, together, false);
                build(alone_rig, alone, true);
                // Plain pointers to voices that `together` owns. The voices live on the heap, so
                // their addresses stay valid for as long as that vector does.
                std::array<Voice*, voice_count> group;
                for (std::size_t v = 0; v < voice_count; ++v) group[v] = together[v].get();
                std::vector<float> left(256), right(256), left_alone(256), right_alone(256);
                std::array<bool, voice_count> bad{};
                const std::size_t blocks[] = {256, 100, 64, 37, 1, 129};
                // Turns false at the first differing frame and ends both loops, so a mismatch is
                // reported once and not for each frame after it.
                bool same = true;
                for (std::size_t b = 0, at = 0; at < 12000 && same; ++b) {
                    const std::size_t n = blocks[b % std::size(blocks)];
                    // Picks the block that contains frame 3000, the one from 2935 to 3190, and
                    // retunes before rendering it. Voices 0 and 3 go up seven semitones, from 45
                    // to 52 and from 60 to 67, in both sets alike.
                    if (moving && at <= 3000 && 3000 < at + n) {
                        for (std::size_t v : {0u, 3u}) {
                            const auto note = static_cast<std::uint8_t>(52 + 5 * v);
                            retune_voice(*together[v], note, note_pitch(config, note), 0.0f);
                            retune_voice(*alone[v], note, note_pitch(config, note), 0.0f);
                        }
                    }
                    // Happens at the block starting at 9061. Voices 1 and 4 are released, voice 2
                    // fades out over 2000 frames, and the others hold on, so the group goes on
                    // with its members in different states.
                    if (at >= 9000 && at < 9000 + n) {
                        for (std::size_t v : {1u, 4u}) {
                            release_voice(*together[v]);
                            release_voice(*alone[v]);
                        }
                        together[2]->fade_step = alone[2]->fade_step = 1.0f / 2000.0f;
                    }
                    std::fill(left.begin(), left.end(), 0.0f);
                    std::fill(right.begin(), right.end(), 0.0f);
                    std::fill(left_alone.begin(), left_alone.end(), 0.0f);
                    std::fill(right_alone.begin(), right_alone.end(), 0.0f);
                    render_voices_guarded(group, std::span<float>(left).first(n), std::span<float>(right).first(n),
                                          1.0f, bad);
                    // The voices add to the same buffers one after another. Float sums depend on
                    // their order, so equal bits also require the group to mix its voices in the
                    // order of the array.
                    for (const auto& voice : alone)
                        render_voice(*voice, std::span<float>(left_alone).first(n),
                                     std::span<float>(right_alone).first(n), 1.0f);
                    for (std::size_t i = 0; i < n && same; ++i) {
                        same = std::bit_cast<std::uint32_t>(left[i]) == std::bit_cast<std::uint32_t>(left_alone[i]) &&
                               std::bit_cast<std::uint32_t>(right[i]) == std::bit_cast<std::uint32_t>(right_alone[i]);
                        EXPECT_TRUE(same) << "frame " << at + i;
                    }
                    at += n;
                }
                for (std::size_t v = 0; v < voice_count; ++v) EXPECT_FALSE(bad[v]);
            }
        }
    }
}

// What nothing reads only advances, after the block and beside the group's other voices: each
// voice's LFOs and envelopes end every block as advancing them frame by frame leaves them,
// through LFOs fast, slow, smoothing and one-shot, envelopes in their moving stages and settled
// ones, in blocks of uneven lengths; a voice whose steal fade ends within a block advances by
// the frames it ran, as it does rendered alone.
TEST(VoiceRender, UnreadModulatorsAdvanceAsEveryFrameAdvancesThem) {
    EngineConfig config = testing::init_patch_config();
    // The filters off: the first two LFOs and general envelopes 2 and 3 reach nothing heard.
    config.lfos[0].rate = 3.0f;
    config.lfos[1].rate = 170.0f;  // wraps many times a block
    config.lfos[2].rate = 7.0f;
    config.lfos[2].smooth = 0.6f;
    config.lfos[3].rate = 90.0f;
    config.lfos[3].one_shot = true;  // ends within the first block
    config.lfos[4].rate = 0.001f;
    config.lfos[4].delay = 0.01f;
    config.lfos[4].fade_in = 0.02f;
    // Starts at 1 to leave the first general envelope as the patch has it. The attacks grow with
    // the index, so the envelopes change stage at different frames.
    for (std::size_t k = 1; k < config.envelopes.size(); ++k)
        config.envelopes[k] = envelope_timing(0.002f * static_cast<float>(k), 0.01f, 0.5f, 0.03f);
    for (std::size_t k = 1; k < oscillator_count; ++k)
        config.oscillators[k].envelope = envelope_timing(0.001f, 0.004f * static_cast<float>(k), 0.3f, 0.02f);
    set_sample_rate(config, config.sample_rate);
    constexpr std::size_t voice_count = 3;
    constexpr std::size_t fading = 2;
    VoiceRig rig(config);
    std::vector<std::unique_ptr<Voice>> group_voices, alone;
    // Makes two equal sets, one for the group call and one to be rendered voice by voice, with the
    // seeds reset before each.
    for (std::vector<std::unique_ptr<Voice>>* voices : {&group_voices, &alone}) {
        reset_seed_counters_for_testing();
        for (std::size_t v = 0; v < voice_count; ++v) {
            voices->push_back(std::make_unique<Voice>(config.sample_rate));
            build_voice(*voices->back(), config, rig.tables, static_cast<std::uint8_t>(48 + 7 * v), 0.7f, 0,
                        std::nullopt, 0.0f, rig.retired);
        }
    }
    // Two of the LFOs must really be unread, or the loop below would be checking ordinary
    // advancing. A change to the patch that makes the voice read one of them stops the test here.
    ASSERT_FALSE(group_voices[0]->lfo_read[0] || group_voices[0]->lfo_read[3]);
    // Frame-by-frame advances of copies, for the voices that never stop within a block.
    std::vector<std::array<Lfo, lfo_count>> lfos(voice_count);
    std::vector<std::array<Envelope, oscillator_count - 1>> slot_envelopes(voice_count);
    for (std::size_t v = 0; v < voice_count; ++v) {
        // Copies are taken before anything is rendered, so they start from the same state as the
        // voices. The first slot is left out, which is why slot k is kept at k - 1.
        lfos[v] = group_voices[v]->lfos;
        for (std::size_t k = 1; k < oscillator_count; ++k) slot_envelopes[v][k - 1] = group_voices[v]->oscs[k].env;
    }
    std::array<Voice*, voice_count> group;
    for (std::size_t v = 0; v < voice_count; ++v) group[v] = group_voices[v].get();
    std::vector<float> left(256), right(256);
    std::array<bool, voice_count> bad{};
    const std::size_t blocks[] = {256, 100, 64, 37, 1, 129};
    for (std::size_t b = 0, at = 0; at < 8000; ++b) {
        const std::size_t n = blocks[b % std::size(blocks)];
        if (at >= 3000 && at < 3000 + n) {
            release_voice(*group_voices[1]);
            release_voice(*alone[1]);
            for (Envelope& e : slot_envelopes[1]) envelope_release(e);
            group_voices[fading]->fade_step = alone[fading]->fade_step = 1.0f / 700.0f;
        }
        // Only modulator state is compared in this test. That is why the buffers are never cleared
        // and the separate renders below may add to the same ones.
        render_voices_guarded(group, std::span<float>(left).first(n), std::span<float>(right).first(n), 1.0f, bad);
        for (const auto& voice : alone)
            render_voice(*voice, std::span<float>(left).first(n), std::span<float>(right).first(n), 1.0f);
        for (std::size_t v = 0; v < voice_count; ++v) {
            SCOPED_TRACE(::testing::Message() << "voice " << v << ", block at " << at);
            const Voice& voice = *group_voices[v];
            if (v != fading) {
                // Advances the copies one frame at a time, n times, as the plain reference for
                // whatever shortcut the voices take over a whole block.
                for (Lfo& lfo : lfos[v])
                    for (std::size_t i = 0; i < n; ++i) lfo_advance(lfo);
                for (Envelope& e : slot_envelopes[v])
                    for (std::size_t i = 0; i < n; ++i) envelope_advance(e);
            }
            for (std::size_t k = 0; k < lfo_count; ++k) {
                // The voice at index `fading` is measured against its twin rendered alone, the
                // others against the copies. The fields are compared for exact equality, so a
                // shortcut that rounds differently fails.
                const Lfo& expected = v == fading ? alone[v]->lfos[k] : lfos[v][k];
                EXPECT_EQ(voice.lfos[k].time, expected.time) << "LFO " << k;
                EXPECT_EQ(voice.lfos[k].phase, expected.phase) << "LFO " << k;
                EXPECT_EQ(voice.lfos[k].finished, expected.finished) << "LFO " << k;
                EXPECT_EQ(voice.lfos[k].smoothed, expected.smoothed) << "LFO " << k;
            }
            for (std::size_t k = 1; k < oscillator_count; ++k) {
                const Envelope& e = voice.oscs[k].env;
                const Envelope& expected = v == fading ? alone[v]->oscs[k].env : slot_envelopes[v][k - 1];
                EXPECT_EQ(e.stage, expected.stage) << "slot " << k;
                EXPECT_EQ(e.time, expected.time) << "slot " << k;
                EXPECT_EQ(e.output_stale, expected.output_stale) << "slot " << k;
                // A stale output is a value not yet brought up to date, so only the flag has to
                // agree in that case. The number is compared once both sides hold a current one.
                if (!e.output_stale) {
                    EXPECT_EQ(e.output, expected.output) << "slot " << k;
                }
            }
            // The general envelopes have no frame by frame copies, so each voice is compared with
            // its twin from the separate renders. general_envelope_index turns the number into a
            // place in envs, and the messages count from 1.
            for (std::size_t k = 1; k < envelope_count; ++k) {
                const Envelope& e = voice.envs[general_envelope_index(k)];
                const Envelope& expected = alone[v]->envs[general_envelope_index(k)];
                EXPECT_EQ(e.stage, expected.stage) << "envelope " << k + 1;
                EXPECT_EQ(e.time, expected.time) << "envelope " << k + 1;
            }
        }
        // State carries over from block to block, so one difference would repeat in each later
        // block. Stopping here keeps the report to the first.
        if (::testing::Test::HasFailure()) break;
        at += n;
    }
}

}  // namespace
}  // namespace tamberline::engine
