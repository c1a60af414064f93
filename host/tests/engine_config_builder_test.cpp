/*
 * Checks how patch parameters become engine settings: limits, unit conversions, word codes and the
 * defaults for absent entries. Some tests build a whole configuration, others call a single part's
 * conversion directly. Inputs lie mostly at or beyond a limit, and the expected numbers record
 * where that limit is. Several tests change one parameter object step by step, so values set
 * earlier still apply in later calls.
 */
#include "host/config_builder_parts.hpp"
#include "host/engine_config_builder.hpp"
#include "engine/core/names.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace tamberline::host {
namespace {

using namespace config_parts;
const engine::WavetableMap no_tables;

TEST(ConfigBuilder, GlobalSettings) {
    params::SynthParams p;
    auto c = build_engine_config(p, 48000.0f, no_tables);
    EXPECT_EQ(c.name, "Engine");
    EXPECT_EQ(c.sample_rate, 48000.0f);
    for (const auto& e : c.envelopes) EXPECT_EQ(e.sample_rate, 48000.0f);
    for (const auto& o : c.oscillators) EXPECT_EQ(o.envelope.sample_rate, 48000.0f);
    EXPECT_EQ(c.master_level, 1.0f);
    // One route comes before those of the patch, so the patch's first route stands at index 1 in
    // the route tests.
    EXPECT_EQ(c.routes.size(), 1u + p.mods.size());

    // Pushes values past a limit: no voices become 1, root 12 becomes 11, glide 9 becomes 5. Level
    // 128 gives 2. A switch that is off forces its amount to 0, whatever the stored number.
    p.voices = 0; p.level = 128; p.fmOn = false; p.modIndex = 7; p.ringOn = true; p.ringAmount = 3;
    p.analogOn = false; p.analog = 0.7f; p.tuningRoot = 12; p.glide = 9; p.bendRange = -3; p.globalPitch = 30;
    c = build_engine_config(p, 44100.0f, no_tables);
    EXPECT_EQ(c.polyphony, 1u);
    EXPECT_EQ(c.master_level, 2.0f);
    EXPECT_EQ(c.fm_index, 0.0f);
    EXPECT_EQ(c.ring_amount, 1.0f);
    EXPECT_EQ(c.analog_amount, 0.0f);
    EXPECT_EQ(c.tuning_root, 11);
    EXPECT_EQ(c.glide, 5.0f);
    EXPECT_EQ(c.bend_range, 0.0f);
    EXPECT_EQ(c.global_pitch, 24.0f);

    // Now the opposite ends: 200 voices are held to 16 and a negative level to 0.
    p.voices = 200; p.level = -5; p.fmOn = true; p.modIndex = 1e6f;
    c = build_engine_config(p, 44100.0f, no_tables);
    EXPECT_EQ(c.polyphony, 16u);
    EXPECT_EQ(c.master_level, 0.0f);
    EXPECT_EQ(c.fm_index, 1e6f);  // unclamped: the engine's output guard keeps it finite
}

TEST(ConfigBuilder, Tuning) {
    params::SynthParams p;
    // The capital letter must make no difference to the lookup.
    p.tuning = "Werckmeister";
    EXPECT_EQ(build_engine_config(p, 44100, no_tables).tuning_cents, *engine::parse_tuning("werckmeister"));
    p.tuning = "custom";
    // Custom cents are limited to 100, so 150 is cut while −5 passes; the ten notes without a
    // value stay at 0.
    p.tuningCents = {150, -5};
    const auto cents = build_engine_config(p, 44100, no_tables).tuning_cents;
    EXPECT_EQ(cents[0], 100.0f);
    EXPECT_EQ(cents[1], -5.0f);
    for (int i = 2; i < 12; ++i) EXPECT_EQ(cents[static_cast<std::size_t>(i)], 0.0f);
}

TEST(ConfigBuilder, OscillatorSources) {
    auto table = std::make_shared<engine::LoadedWavetable>();
    table->frame_count = 1;
    engine::WavetableMap tables{{12, table}, {7, table}};
    struct Case { const char* source; bool has_table; int wave; };
    // The text after `wt:` must be a whole number naming a table in the map. `+7` counts as 7, but
    // a minus sign, trailing letters, no digits or an overflowing number give wave 2, as does the
    // unknown id 13. The prefix and the wave names are case-sensitive: `WT:7` and `Saw` give 0,
    // like other unknown words.
    const Case cases[] = {
        {"wt:12", true, 0}, {"wt:13", false, 2}, {"wt:+7", true, 0}, {"wt:-7", false, 2}, {"wt:", false, 2},
        {"wt:7a", false, 2}, {"wt:99999999999999999999", false, 2}, {"WT:7", false, 0}, {"Saw", false, 0},
        {"pulse", false, 0}, {"triangle", false, 1}, {"saw", false, 2}, {"square", false, 3}, {"", false, 0},
    };
    for (const auto& c : cases) {
        params::OscDto osc;
        osc.source = c.source;
        const auto o = patch_oscillator(osc, 0, tables, 44100);
        EXPECT_EQ(o.has_table, c.has_table) << c.source;
        EXPECT_EQ(static_cast<bool>(o.table), c.has_table) << c.source;
        // The wave is compared only where no table was found.
        if (!c.has_table) {
            EXPECT_EQ(o.basic_wave, c.wave) << c.source;
        }
    }
}

TEST(ConfigBuilder, OscillatorNumbersAndWords) {
    params::OscDto osc;
    // The expected pitch 14.5 is 12 for the octave, 2 for the ratio and 0.5 for 50 cents of tune,
    // so the ratio is added as semitones here. Pan 0.25 maps from 0..1 to −1..1 as −0.5, and phase
    // 90 becomes a quarter turn.
    osc.octave = 1; osc.ratio = 2; osc.tune = 50; osc.pan = 0.25f; osc.width = 0; osc.level = 5; osc.phase = 90;
    osc.mode = " PW "; osc.keytrack = 500; osc.feedback = -3;
    auto o = patch_oscillator(osc, 0, no_tables, 44100);
    EXPECT_FLOAT_EQ(o.pitch, 14.5f);
    EXPECT_EQ(o.pan, -0.5f);
    EXPECT_EQ(o.width, 0.02f);
    // Level passes unlimited here, while the noise level further down is held to 1.
    EXPECT_EQ(o.level, 5.0f);
    EXPECT_EQ(o.phase, 0.25f);
    EXPECT_EQ(o.mode, 3);
    EXPECT_EQ(o.keytrack, 2.0f);
    EXPECT_EQ(o.feedback, 0.0f);
    // Width 200 meets the upper limit, and a full turn of phase is the same as none.
    osc.width = 200; osc.phase = 360;
    o = patch_oscillator(osc, 0, no_tables, 44100);
    EXPECT_EQ(o.width, 0.98f);
    EXPECT_EQ(o.phase, 0.0f);
    // An empty mode gives the same code as `fm` and `FREQ`.
    for (auto [text, code] : {std::pair{"FREQ", 1}, {"fm", 1}, {"", 1}, {"PDPulse", 7}, {"phase", 0}, {"sync", 4}})
        EXPECT_EQ(oscillator_mode_code(text), code) << text;

    // The second argument is the oscillator's slot, which selects the kind of source: slot 6 is
    // the plucked string, slot 7 the FM source.
    osc.ksExcite = "Metal";
    EXPECT_EQ(patch_oscillator(osc, 6, no_tables, 44100).variant, 2);
    osc.ksExcite = "guitar";
    EXPECT_EQ(patch_oscillator(osc, 6, no_tables, 44100).variant, 0);

    // Two ratios for six operators: 30 is limited to 15 and the other four become 1. The empty
    // level list gives 0.8 throughout, and the single decay value reaches two parameters of every
    // operator.
    osc.dx7Ratios = {2, 30};
    osc.dx7Levels = {};
    osc.dx7Decay = 1;
    // The fraction is dropped, giving 31; the negative value below gives 0.
    osc.dx7Algorithm = 31.7f;
    o = patch_oscillator(osc, 7, no_tables, 44100);
    EXPECT_EQ(o.kind, engine::source_kind_fm);
    EXPECT_EQ(o.variant, 31);
    const float ratios[] = {2, 15, 1, 1, 1, 1};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(o.special_params[engine::fm_operator_param(k, 0)], ratios[k]);
        EXPECT_EQ(o.special_params[engine::fm_operator_param(k, 2)], 0.8f);
        EXPECT_FLOAT_EQ(o.special_params[engine::fm_operator_param(k, 4)], 1.55f);
        EXPECT_FLOAT_EQ(o.special_params[engine::fm_operator_param(k, 6)], 1.55f);
    }
    osc.dx7Algorithm = -2;
    EXPECT_EQ(patch_oscillator(osc, 7, no_tables, 44100).variant, 0);

    params::NoiseDto n;
    // Pan is passed on as it is, unlike an oscillator's, and `env9` is no valid source here, so it
    // gives 0.
    n.pan = 0.25f; n.level = 5; n.kind = "Velvet"; n.envSource = "env9";
    const auto s = noise_settings(n);
    EXPECT_EQ(s.pan, 0.25f);
    EXPECT_EQ(s.level, 1.0f);
    EXPECT_EQ(s.kind, 6);
    EXPECT_EQ(s.env_source, 0);
}

TEST(ConfigBuilder, ShortListsTakeDefaults) {
    params::SynthParams p;
    // Lists shorter than the engine's are filled up, not rejected. Oscillator 4 must equal a
    // default oscillator converted for slot 4, since the kind depends on the slot.
    p.oscs.resize(3);
    p.envs.resize(3);
    p.noise.clear();
    const auto c = build_engine_config(p, 48000, no_tables);
    const auto fallback = patch_oscillator(params::default_osc(), 4, no_tables, 48000);
    EXPECT_EQ(c.oscillators[4].level, fallback.level);
    EXPECT_EQ(c.oscillators[4].kind, engine::source_kind_super_stack);
    EXPECT_EQ(c.oscillators[6].kind, engine::source_kind_plucked_string);
    EXPECT_EQ(c.envelopes[3].attack, engine::default_general_envelope(3).attack);
    // A filled-in envelope must still receive the configuration's sample rate.
    EXPECT_EQ(c.envelopes[4].sample_rate, 48000.0f);
    EXPECT_EQ(c.noise[1].on, params::default_noise_osc().on);
}

TEST(ConfigBuilder, Routes) {
    auto routes_of = [](std::vector<params::ModDto> mods) { return mod_routes(mods); };
    EXPECT_EQ(routes_of({}).size(), 1u);
    // 31 of these 32 are examined; with the leading route that makes 32.
    std::vector<params::ModDto> many(32, params::ModDto{"velocity", "pitch", 1});
    EXPECT_EQ(routes_of(many).size(), 32u);
    many[0].source = "Velocity";  // dropped, and still counts toward the 31 examined
    // 30 valid routes and the leading one. Had the 32nd entry moved up into the gap, the size
    // would still be 32.
    EXPECT_EQ(routes_of(many).size(), 31u);

    struct Source { const char* text; int kind; int index; int cc; };
    // Numbers in names count from 1 and indices from 0, so `lfo2+` has index 1. A controller keeps
    // its number unchanged in source_cc, and leading zeros are accepted.
    const Source sources[] = {{"lfo2+", 2, 1, 0}, {"env+3", 0, 2, 0}, {"cc74", 19, 0, 74}, {"cc007", 19, 0, 7},
                              {"oscenv10", 3, 9, 0}, {"env9", 0, 8, 0}, {"constant", 20, 0, 0}, {"mpey+", 17, 0, 0}};
    for (const auto& s : sources) {
        const auto r = routes_of({{s.text, "pitch", 1}});
        // Must stop the test on failure, because the next lines read r[1].
        ASSERT_EQ(r.size(), 2u) << s.text;
        EXPECT_EQ(r[1].source_kind, s.kind) << s.text;
        EXPECT_EQ(r[1].source_index, static_cast<std::uint64_t>(s.index)) << s.text;
        EXPECT_EQ(r[1].source_cc, s.cc) << s.text;
    }
    // A rejected source adds no route, leaving the leading one alone. Among the causes are a
    // missing number, a zero, a controller above 127 and a wrong capital.
    for (const char* bad : {"lfo+", "lfo0", "cc128", "cc", "cc-1", "oscenv11", "Velocity", "env0", ""})
        EXPECT_EQ(routes_of({{bad, "pitch", 1}}).size(), 1u) << bad;

    struct Dest { const char* text; int code; int index; };
    // Levels and pans of oscillators 9 and 10 share the noise numbering: `osc9Level` has the code
    // of `noise2Level` with index 0, and `osc10Pan` has index 1. `osc10EnvLevel` keeps index 9.
    const Dest dests[] = {{"osc5Detune", 6, 4}, {"osc10EnvLevel", 2, 9}, {"lfo5Rate", 30, 4}, {"noise2Level", 7, 1},
                          {"osc9Level", 7, 0}, {"osc10Pan", 8, 1}, {"dCutoff", 13, 0}, {"scan", 29, 0}};
    for (const auto& d : dests) {
        const auto r = routes_of({{"velocity", d.text, -250}});
        ASSERT_EQ(r.size(), 2u) << d.text;
        EXPECT_EQ(r[1].dest_code, static_cast<std::uint64_t>(d.code)) << d.text;
        EXPECT_EQ(r[1].dest_index, static_cast<std::uint64_t>(d.index)) << d.text;
        // The amount is not limited at this stage.
        EXPECT_EQ(r[1].amount, -250.0f);
    }
    // A destination can exist for some oscillators only: detune is refused for oscillator 2 but
    // accepted for 5 above.
    for (const char* bad : {"osc2Detune", "osc1Level", "noise3Level", "lfo6Rate", " cutoff", "osc0Ratio", "osc9Ratio"})
        EXPECT_EQ(routes_of({{"velocity", bad, 1}}).size(), 1u) << bad;
}

TEST(ConfigBuilder, EnvelopesAndLfos) {
    params::EnvDto env;
    // Times of zero or less become 0.0001. Level is divided by 128, so 64 gives 0.5, and 300
    // further down is held to 1.
    env.attack = 0; env.release = -1; env.sustain = 1.5f; env.level = 64; env.quantize = 300; env.stageLoop = "DelayHold";
    auto e = envelope_settings(env, 44100);
    EXPECT_EQ(e.attack, 0.0001f);
    EXPECT_EQ(e.release, 0.0001f);
    EXPECT_EQ(e.sustain, 1.0f);
    EXPECT_EQ(e.level, 0.5f);
    EXPECT_EQ(e.quantize, 128);
    EXPECT_EQ(e.stage_loop, 1);
    env.level = 300; env.envLoop = "inf";
    EXPECT_EQ(envelope_settings(env, 44100).level, 1.0f);
    EXPECT_EQ(source_envelope_settings(env, 44100).level, 1.0f);
    // A source envelope does not loop, even when the patch asks for `inf`.
    EXPECT_EQ(source_envelope_settings(env, 44100).loop_count, 0);
    // Counts from 2 to 50 are accepted and `inf` is coded as 255. A number outside that range,
    // such as 1 or 51, means no loop, as does text that is no number.
    for (auto [text, count] : {std::pair{"OFF", 0}, {" inf ", 255}, {"2", 2}, {"50", 50}, {"51", 0}, {"1", 0},
                               {"+7", 7}, {"300", 0}, {"abc", 0}, {"", 0}})
        EXPECT_EQ(envelope_loop_count(text), count) << text;

    params::LfoDto lfo;
    // Step count 7.9 loses its fraction, and the destination is matched without regard to case or
    // outer spaces. Phase 450 gives 0, not the 0.25 that wrapping it to 90 degrees would give.
    lfo.quantize = 300; lfo.steps = 7.9f; lfo.wave = "Saw Up"; lfo.dest = " Wave Scan "; lfo.phase = 450;
    lfo.delay = 90; lfo.fadeIn = -5; lfo.rate = 0; lfo.stepValues = {128, -256, 64};
    auto l = lfo_settings(lfo);
    EXPECT_EQ(l.quantize, 32);
    EXPECT_EQ(l.step_count, 7);
    EXPECT_EQ(l.wave, 2);
    EXPECT_EQ(l.dest, 6);
    EXPECT_EQ(l.phase, 0.0f);
    EXPECT_EQ(l.delay, 60.0f);
    EXPECT_EQ(l.fade_in, 0.0f);
    EXPECT_EQ(l.rate, 0.001f);
    EXPECT_EQ(l.step_values[0], 1.0f);
    EXPECT_EQ(l.step_values[1], -1.0f);
    // Step values are divided by 128 and held to −1..1, so −256 gives −1; steps without a value
    // are 0.
    EXPECT_EQ(l.step_values[2], 0.5f);
    EXPECT_EQ(l.step_values[3], 0.0f);
    for (auto [text, code] : {std::pair{"S&H", 7}, {"Pulse 13%", 6}, {"pulse 50%", 0}, {"step", 10}, {"sine", 0}})
        EXPECT_EQ(lfo_wave_code(text), code) << text;
    // The opposite limits: at least 2 steps and a rate of at most 200. The unknown destination
    // `filter` gives 0.
    lfo.steps = 1; lfo.rate = 1000; lfo.phase = 180; lfo.dest = "filter";
    l = lfo_settings(lfo);
    EXPECT_EQ(l.step_count, 2);
    EXPECT_EQ(l.rate, 200.0f);
    EXPECT_EQ(l.phase, 0.5f);
    EXPECT_EQ(l.dest, 0);
}

TEST(ConfigBuilder, FiltersEffectsAndPatterns) {
    params::DFilterDto d;
    // Outer spaces and case are ignored, and an unknown kind gets the same code as `lowpass`.
    for (auto [kind, code] : {std::pair{" LPFAT24 ", 10}, {"vowel", 17}, {"lowpass", 14}, {"abcdefghijklmnop", 14}}) {
        d.kind = kind;
        EXPECT_EQ(digital_filter_settings(d).kind, code) << kind;
    }
    // Case is ignored here too, but spaces are not: `post ` with its trailing space does not count
    // as post.
    for (auto [pos, post] : {std::pair{"POST", true}, {"post ", false}, {"pre", false}}) {
        d.drivePos = pos;
        EXPECT_EQ(digital_filter_settings(d).drive_post, post) << pos;
    }
    d.on = false;
    EXPECT_TRUE(digital_filter_settings(d).bypass);
    params::AFilterDto a;
    for (auto [model, code] : {std::pair{"TB303", 2}, {" Oberheim ", 1}, {"ladder", 0}}) {
        a.model = model;
        EXPECT_EQ(analog_filter_settings(a).model, code) << model;
    }
    params::FxDto fx;
    // Numbers are held to their limits, while an unknown wah mode falls back to 0.
    fx.reverbType = "spring"; fx.phaserStages = 20; fx.lofiRate = 96000; fx.delayTime = 0; fx.wahMode = "pedal";
    fx.chorusOn = true;
    auto e = effect_settings(fx);
    EXPECT_EQ(e.reverb_type, 1);
    EXPECT_EQ(e.phaserStages, 12.0f);
    EXPECT_EQ(e.lofiRate, 48000.0f);
    EXPECT_EQ(e.delayTime, 0.001f);
    EXPECT_EQ(e.wah_mode, 0);
    EXPECT_TRUE(e.chorusOn);
    // Seven stages pass unchanged, so an odd count within the limit is not rounded.
    fx.reverbType = "SHIMMER"; fx.phaserStages = 7; fx.wahMode = "MANUAL";
    e = effect_settings(fx);
    EXPECT_EQ(e.reverb_type, 4);
    EXPECT_EQ(e.phaserStages, 7.0f);
    EXPECT_EQ(e.wah_mode, 1);
    params::VcaDto v;
    v.lfo3Amount = -100;
    EXPECT_EQ(vca_settings(v).lfo3_amount, -64.0f);

    params::ArpDto arp;
    // Each number lies outside its range: division is cut to 17, length to 32 and tempo to 240,
    // while octave range is raised to 1 and gate to 5.
    arp.division = 40; arp.octaveRange = 0; arp.length = 50; arp.tempo = 300; arp.gate = 1; arp.mode = "UpAndDn";
    arp.octaveMode = "ALT2";
    auto s = arp_settings(arp);
    EXPECT_EQ(s.division, 17u);
    EXPECT_EQ(s.octave_range, 1);
    EXPECT_EQ(s.length, 32);
    EXPECT_EQ(s.tempo, 240.0f);
    EXPECT_EQ(s.gate, 5.0f);
    EXPECT_EQ(s.mode, 3);
    EXPECT_EQ(s.octave_mode, 4);
    // The upper octave limit is 6, and an unknown mode becomes 0.
    arp.octaveRange = 9; arp.mode = "bounce";
    EXPECT_EQ(arp_settings(arp).octave_range, 6);
    EXPECT_EQ(arp_settings(arp).mode, 0);

    params::SeqDto seq;
    seq.direction = " Ping-Pong ";
    // Two tracks, one with ten steps, so both the missing tracks and the missing steps have to be
    // filled in.
    seq.tracks.resize(2);
    seq.tracks[0].length = 0;
    seq.tracks[1].length = 100;
    seq.tracks[0].steps.resize(10);
    seq.tracks[0].steps[0].note = 30;
    seq.tracks[0].steps[1].note = -7.9f;
    seq.tracks[0].steps[2].ratchet = 0;
    seq.tracks[0].steps[3].ratchet = 9;
    seq.tracks[0].steps[4].gate = 200;
    seq.tracks[0].steps[5].modValue = 3;
    seq.tracks[0].steps[6].on = true;
    const auto q = sequencer_settings(seq);
    EXPECT_EQ(q.direction, 2);
    EXPECT_EQ(q.tracks[0].length, 1);
    EXPECT_EQ(q.tracks[1].length, 64);
    EXPECT_EQ(q.tracks[0].steps[0].note, 24);
    // The fraction is cut towards zero; rounding down would give −8.
    EXPECT_EQ(q.tracks[0].steps[1].note, -7);
    EXPECT_EQ(q.tracks[0].steps[2].ratchet, 1);
    EXPECT_EQ(q.tracks[0].steps[3].ratchet, 4);
    EXPECT_EQ(q.tracks[0].steps[4].gate, 150.0f);
    EXPECT_EQ(q.tracks[0].steps[5].mod_value, 1.0f);
    EXPECT_TRUE(q.tracks[0].steps[6].on);
    EXPECT_FALSE(q.tracks[0].steps[20].on);  // beyond the patch's ten steps: an empty step
    EXPECT_EQ(q.tracks[0].steps[20].velocity, 0.8f);
    // A track the patch lacks is off and has 16 steps.
    EXPECT_EQ(q.tracks[3].length, 16);
    EXPECT_FALSE(q.tracks[3].on);
}

// Comparisons with NaN are false, so a plain clamp would let it through. The expected results for
// attack, width and rate are those that 0 gives in the tests above, and reverb time comes out as
// 0.12.
TEST(ConfigBuilder, NotANumberNeverReachesTheEngine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    params::SynthParams p;
    p.glide = nan; p.level = nan; p.dfilter.cutoff = nan; p.fx.reverbTime = nan; p.envs[0].attack = nan;
    p.oscs[0].width = nan; p.lfos[0].rate = nan;
    const auto c = build_engine_config(p, 44100, no_tables);
    EXPECT_EQ(c.glide, 0.0f);
    EXPECT_EQ(c.master_level, 0.0f);
    EXPECT_EQ(c.digital_filter.cutoff, 0.0f);
    EXPECT_EQ(c.effects.reverbTime, 0.12f);
    EXPECT_EQ(c.envelopes[0].attack, 0.0001f);
    EXPECT_EQ(c.oscillators[0].width, 0.02f);
    EXPECT_EQ(c.lfos[0].rate, 0.001f);
}

}  // namespace
}  // namespace tamberline::host
