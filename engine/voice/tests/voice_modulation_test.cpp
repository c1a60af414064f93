/*
 * Checks modulation from source to sound in two ways. RouteBench gives one voice known source
 * values, passes its routes straight to apply_routes and reads the resulting sums, so scaling,
 * index handling and choice of destination are tested without rendering audio. The tests after it
 * take the init patch, change it, start a note in a VoiceRig and measure a frequency, a peak or an
 * LFO's state. The final two look at the flags telling which modulators a voice reads, which are
 * already there when the note has started. Each patch is completed before its rig is built and the
 * note started.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "engine/voice/tests/voice_rig.hpp"
#include "engine/voice/tests/voice_signal_analysis.hpp"
#include "engine/voice/voice_modulation.hpp"

namespace tamberline::engine {
namespace {

using testing::VoiceRig;

// The source index comes before the destination index, and both default to the first entry:
// route(source_constant, dest_lfo_rate, 1000.0f, 0, 1) acts on LFO 2, while a lone trailing 1
// would pick the second source.
ModRoute route(std::uint8_t kind, std::uint64_t dest, float amount, std::uint64_t source_index = 0,
               std::uint64_t dest_index = 0, std::uint8_t cc = 0) {
    ModRoute r;
    r.source_kind = kind;
    r.source_index = source_index;
    r.source_cc = cc;
    r.dest_code = dest;
    r.dest_index = dest_index;
    r.amount = amount;
    return r;
}

// A voice with every source at a distinct value, and one frame of envelope and LFO outputs.
struct RouteBench {
    // The rig owns the voice whose routes are replaced by sums_of, while the frame is handed to
    // apply_routes as it stands, so nothing has to be rendered to obtain envelope or LFO values.
    VoiceRig rig;
    ModFrame frame;

    RouteBench() {
        Voice& v = rig.start(72, 0.7f);
        v.poly_pressure = 0.4f;
        v.controllers.channel_pressure = 0.3f;
        v.controllers.mod_wheel = 0.6f;
        // Controller 1 is the mod wheel, so its entry holds the same value as the mod_wheel field,
        // whichever of the two a route reads.
        v.controllers.cc[1] = 0.6f;
        v.controllers.cc[2] = 0.125f;
        v.controllers.cc[5] = 0.25f;
        v.controllers.pitch_bend = 1.5f;
        v.controllers.expression = 0.9f;
        v.controllers.sustain = 1.0f;
        v.mpe_bend = 0.75f;
        v.mpe_timbre = -0.4f;
        // Agrees with the bipolar timbre above: -0.4 * 0.5 + 0.5 = 0.3.
        v.mpe_timbre_raw = 0.3f;
        v.step_mod = 0.55f;
        frame.env_raw = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
        frame.env_used = {0.9f, 0.2f, 0.3f, 0.4f, 0.5f};  // envelope 1 inverted
        // Includes both ends of the range, so the unipolar source is checked where 1 must stay 1
        // and -1 must become 0.
        frame.lfo = {-0.5f, 1.0f, 0.25f, -1.0f, 0.125f};
        // Entries climb by 0.05, so a wrong index shows in the value: index 8 gives 0.45 and index
        // 9 gives 0.5.
        for (std::size_t k = 0; k < frame.source_env.size(); ++k) frame.source_env[k] = 0.05f * static_cast<float>(k + 1);
    }

    // Replaces the voice's routes and returns what this set alone adds up to. The bench can be
    // reused for case after case because neither the routes nor the sums of an earlier call
    // remain.
    ModSums sums_of(std::initializer_list<ModRoute> routes) {
        Voice& v = *rig.voice;
        v.routes.clear();
        for (const ModRoute& r : routes) {
            v.routes.push_back(r);
            // route_sums runs parallel to routes: entry i names the sum that route i feeds. Both
            // must be filled together, or a route would add to the slot left by an earlier set.
            v.route_sums[v.routes.size() - 1] = mod_sum_slot(r);
        }
        ModSums sums;
        apply_routes(v, frame, sums);
        return sums;
    }
};

TEST(VoiceModulation, EverySourceKindReachesItsDestinationScaledByTheAmount) {
    RouteBench bench;
    // The bench does not set this source, so the expected values are worked out from what the
    // voice holds.
    const float note_random = bench.rig.voice->note_random;
    const struct {
        std::uint8_t kind;
        std::uint64_t index;
        std::uint8_t cc;
        float value;
    } cases[] = {
        {source_envelope, 0, 0, 0.9f},      {source_envelope, 3, 0, 0.4f},
        {source_envelope, 9, 0, 0.5f},      // index held at envelope 5
        {source_lfo, 0, 0, -0.5f},          {source_lfo, 7, 0, 0.125f},
        {source_lfo_unipolar, 1, 0, 1.0f},  {source_lfo_unipolar, 3, 0, 0.0f},
        {source_osc_envelope, 0, 0, 0.05f}, {source_osc_envelope, 8, 0, 0.45f},  // noise 1
        {source_osc_envelope, 9, 0, 0.5f},  {source_osc_envelope, 30, 0, 0.5f},
        {source_velocity, 0, 0, 0.7f},      {source_note_number, 0, 0, 72.0f / 127.0f},
        {source_keytrack, 0, 0, 0.2f},      {source_poly_pressure, 0, 0, 0.4f},
        {source_mono_pressure, 0, 0, 0.3f}, {source_mod_wheel, 0, 0, 0.6f},
        {source_pitch_bend, 0, 0, 1.5f},    {source_expression, 0, 0, 0.9f},
        {source_sustain, 0, 0, 1.0f},       {source_voice_random, 0, 0, note_random},
        {source_voice_random_unipolar, 0, 0, note_random * 0.5f + 0.5f},
        {source_mpe_x, 0, 0, 0.75f},        {source_mpe_y, 0, 0, -0.4f},
        {source_mpe_y_unipolar, 0, 0, 0.3f}, {source_step_mod, 0, 0, 0.55f},
        {source_controller, 0, 5, 0.25f},   {source_controller, 0, 1, 0.6f},  // the mod wheel's controller
        {source_controller, 0, 130, 0.125f},  // controller 2
        {source_constant, 0, 0, 1.0f},
    };
    // The negative amount shows that sign and scale both survive: LFO 1 at -0.5 must give -3 *
    // -0.5 = 1.5 in the pitch sum. Indices past the end are held at the last entry, so oscillator
    // envelope 30 reads the same 0.5 as 9, and controller 130 wraps to 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.kind) << " " << c.index << " " << int(c.cc));
        const ModSums sums = bench.sums_of({route(c.kind, dest_pitch, -3.0f, c.index, 0, c.cc)});
        EXPECT_FLOAT_EQ(sums[mod_sum::pitch], -3.0f * c.value);
    }
}

// Envelope 1 has 0.1 raw and 0.9 as used, so the two readings cannot be confused. The level takes
// the raw one, 0.1 + 2 * 0.2 = 0.5 with the second route, while the cutoff takes 0.9.
TEST(VoiceModulation, TheAmplitudeEnvelopeReachesTheLevelUninverted) {
    RouteBench bench;
    const ModSums sums = bench.sums_of({route(source_envelope, dest_level, 1.0f),
                                        route(source_envelope, dest_d_cutoff, 1.0f),
                                        route(source_envelope, dest_level, 2.0f, 1)});
    EXPECT_FLOAT_EQ(sums.single(dest_level), 0.1f + 2.0f * 0.2f);  // raw envelope 1, then envelope 2
    EXPECT_FLOAT_EQ(sums.single(dest_d_cutoff), 0.9f);              // inverted elsewhere
}

TEST(VoiceModulation, DestinationsAndTheirIndicesPickTheirSums) {
    // Out-of-range indices follow two rules. Initial levels and noise levels hold them at the last
    // entry, so 40 lands on entry 9 and noise 3 on noise 2; oscillator ratios and LFO levels give
    // no_mod_sum instead, as do unknown destination codes.
    const struct {
        std::uint64_t code;
        std::uint64_t index;
        std::uint8_t slot;
    } cases[] = {
        {dest_pitch, 5, mod_sum::pitch},
        {dest_osc_initial_level, 2, mod_sum::osc_initial_level + 2},
        {dest_osc_initial_level, 8, mod_sum::osc_initial_level + 8},  // noise 1
        {dest_osc_initial_level, 40, mod_sum::osc_initial_level + 9},  // noise 2
        {dest_osc_env_level, 9, mod_sum::osc_env_level + 9},
        {dest_osc_ratio, 7, mod_sum::osc_ratio + 7},
        {dest_osc_ratio, 8, no_mod_sum},
        {dest_osc_feedback, 0, mod_sum::osc_feedback},
        {dest_osc_width, 3, mod_sum::osc_width + 3},
        {dest_osc_detune, 5, mod_sum::osc_detune + 5},
        {dest_noise_level, 0, mod_sum::noise_level},
        {dest_noise_level, 3, mod_sum::noise_level + 1},
        {dest_noise_pan, 1, mod_sum::noise_pan + 1},
        {dest_ring, 0, mod_sum::single(dest_ring)},
        {dest_vca_lfo3, 0, mod_sum::single(dest_vca_lfo3)},
        {dest_scan, 2, mod_sum::single(dest_scan)},
        {dest_lfo_rate, 4, mod_sum::lfo_rate + 4},
        {dest_lfo_level, 0, mod_sum::lfo_level},
        {dest_lfo_level, 5, no_mod_sum},
        {32, 0, no_mod_sum},
        {1000, 0, no_mod_sum},
    };
    RouteBench bench;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << c.index);
        const ModRoute r = route(source_constant, c.code, 0.5f, 0, c.index);
        EXPECT_EQ(mod_sum_slot(r), c.slot);
        // The same route twice, 0.5 + 0.5, must reach 1: routes to one destination add up rather
        // than replace each other.
        const ModSums sums = bench.sums_of({r, r});
        // Every sum is inspected, not just the expected one, so a route spilling into a neighbour
        // fails. For no_mod_sum all of them must stay at 0.
        for (std::size_t s = 0; s < mod_sum::count; ++s) EXPECT_FLOAT_EQ(sums[s], s == c.slot ? 1.0f : 0.0f) << s;
    }
}

// Renders note 69, which is 440 Hz when unmodulated, and returns its measured frequency. The given
// routes are appended, so those of the init patch, including the one that opens the level, stay in
// force.
double pitch_with(std::initializer_list<ModRoute> routes, float pitch_bend = 0.0f) {
    EngineConfig config = testing::init_patch_config();
    config.routes.insert(config.routes.end(), routes);
    config.controllers.pitch_bend = pitch_bend;
    VoiceRig rig(config);
    rig.start(69);
    rig.render(46100);
    return testing::zero_crossing_frequency(rig.tail(2000), rig.rate());
}

TEST(VoiceModulation, PitchRoutesActInSemitones) {
    // A bend of 2 times an amount of 1 is two semitones, about 493.9 Hz. The tolerance of 0.1 Hz
    // is less than half a cent at 440 Hz.
    EXPECT_NEAR(pitch_with({route(source_pitch_bend, dest_pitch, 1.0f)}, 2.0f), 440.0 * std::pow(2.0, 2.0 / 12.0), 0.1);
    EXPECT_NEAR(pitch_with({route(source_constant, dest_pitch, 12.0f)}), 880.0, 0.1);
    EXPECT_NEAR(pitch_with({route(source_constant, dest_osc_ratio, -12.0f)}), 220.0, 0.1);
    EXPECT_NEAR(pitch_with({route(source_constant, dest_all_osc_ratio, 7.0f)}), 440.0 * std::pow(2.0, 7.0 / 12.0), 0.1);
    // Destination index 1 moves the second slot's ratio, so the pitch heard must not change.
    EXPECT_NEAR(pitch_with({route(source_constant, dest_osc_ratio, 12.0f, 0, 1)}), 440.0, 0.1);  // another slot
}

// The steady level of the left channel after the attack.
float held_peak(EngineConfig config) {
    VoiceRig rig(config);
    rig.start(69);
    rig.render(8820);
    // Takes the peak of the last 441-frame window, by which time the short attack and decay used
    // here are over. At 44.1 kHz that window holds more than four cycles of the 440 Hz note,
    // enough to catch a crest.
    return testing::window_peaks(rig.tail(4410), 441).back();
}

TEST(VoiceModulation, LevelPanAndAmplifierRoutesScaleTheOutput) {
    EngineConfig config = testing::init_patch_config();
    // A sustain of 0.3 leaves room for routes to raise the level as well as lower it. The
    // reference peak is 0.5 * 0.3 = 0.15, and the cases below each start from a copy of this
    // patch.
    config.envelopes[0] = envelope_timing(0.001f, 0.01f, 0.3f, 0.1f);
    EXPECT_NEAR(held_peak(config), 0.5f * 0.3f, 0.005f);

    EngineConfig doubled = config;  // a second envelope 1 route doubles E before its clamp
    doubled.routes.push_back(route(source_envelope, dest_level, 1.0f));
    EXPECT_NEAR(held_peak(doubled), 0.5f * 0.6f, 0.005f);
    // Now the two routes add to 0.6 + 0.6 = 1.2, which is clamped to 1, so the peak stops at 0.5
    // instead of reaching 0.6.
    doubled.envelopes[0].sustain = 0.6f;
    EXPECT_NEAR(held_peak(doubled), 0.5f, 0.005f);

    EngineConfig no_level = config;
    // Clearing the routes also removes envelope 1 from the level, leaving only the initial level:
    // 32 gives a quarter, a peak of 0.125.
    no_level.routes.clear();
    no_level.vca.initial_level = 32.0f;  // the floor no envelope removes
    EXPECT_NEAR(held_peak(no_level), 0.5f * 0.25f, 0.005f);

    EngineConfig quiet = config;
    quiet.routes.push_back(route(source_constant, dest_vca_level, -64.0f));
    EXPECT_NEAR(held_peak(quiet), 0.5f * 0.3f * 0.5f, 0.005f);
    // With the level at 0 and the route adding nothing, the output must be exactly 0, hence a
    // comparison without tolerance.
    quiet.vca.vca_level = 0.0f;
    quiet.routes.back().amount = 0.0f;
    EXPECT_EQ(held_peak(quiet), 0.0f);

    EngineConfig right = config;
    right.routes.push_back(route(source_constant, dest_pan, 0.5f));
    EXPECT_EQ(held_peak(right), 0.0f);  // panned hard right
    EngineConfig initial = config;
    initial.routes.push_back(route(source_constant, dest_osc_initial_level, -64.0f));
    EXPECT_NEAR(held_peak(initial), 0.5f * 0.3f * 0.5f, 0.005f);
    EngineConfig mix = config;
    // The mix factor is 1 without routes, so adding 1 doubles the peak to 0.3.
    mix.routes.push_back(route(source_constant, dest_all_osc_level, 1.0f));
    EXPECT_NEAR(held_peak(mix), 0.5f * 0.3f * 2.0f, 0.01f);
}

TEST(VoiceModulation, LfoRateAndLevelRoutesActOnTheLfoFromTheNextFrame) {
    EngineConfig config = testing::init_patch_config();
    config.lfos[0].rate = 4.0f;
    config.routes.push_back(route(source_constant, dest_lfo_rate, -10.0f));  // below 0: stopped
    config.routes.push_back(route(source_constant, dest_lfo_rate, 1000.0f, 0, 1));  // held at 200 Hz
    config.routes.push_back(route(source_constant, dest_lfo_level, -0.75f, 0, 2));
    VoiceRig rig(config);
    Voice& v = rig.start();
    // Starting the note leaves the configured rate in place; the routes take hold only once a
    // frame has been rendered. The rate then becomes 4 - 10 = -6, held at 0, and LFO 3's depth 1 -
    // 0.75 = 0.25.
    EXPECT_EQ(v.lfos[0].rate, 4.0f);
    rig.render(1);
    EXPECT_EQ(v.lfos[0].rate, 0.0f);
    EXPECT_EQ(v.lfos[1].rate, 200.0f);
    EXPECT_FLOAT_EQ(v.lfo_depths[2], 0.25f);
    // Taken after the first frame, when the rate is already 0, so the next 100 frames must leave
    // the phase exactly where it is.
    const auto phase = v.lfos[0].phase;
    rig.render(100);
    EXPECT_EQ(v.lfos[0].phase, phase);
}

TEST(VoiceModulation, LfoFixedDestinationsFeedTheirSums) {
    EngineConfig config = testing::init_patch_config();
    config.lfos[0].wave = 10;  // steps: a constant output
    config.lfos[0].step_count = 2;
    config.lfos[0].step_values = {};
    // Both steps hold 1, so the output is 1 whichever step is playing, and the amount alone sets
    // the modulation: 12 semitones, one octave up from 440 Hz.
    config.lfos[0].step_values[0] = config.lfos[0].step_values[1] = 1.0f;
    config.lfos[0].rate = 0.001f;
    config.lfos[0].dest = 1;  // pitch
    config.lfos[0].amount = 12.0f;
    VoiceRig rig(config);
    rig.start(69);
    rig.render(46100);
    EXPECT_NEAR(testing::zero_crossing_frequency(rig.tail(2000), rig.rate()), 880.0, 0.1);

    config.lfos[0].dest = 4;  // amplifier: 1 + v held to −0.98..0.98
    config.lfos[0].amount = -0.5f;
    EXPECT_NEAR(held_peak(config), 0.5f * 0.5f, 0.005f);
    // The product -5 is held at -0.98, leaving a gain of 1 - 0.98 = 0.02 and a peak of 0.01: this
    // destination can neither silence the voice nor turn its phase over.
    config.lfos[0].amount = -5.0f;
    EXPECT_NEAR(held_peak(config), 0.5f * 0.02f, 0.001f);
}

// A modulator whose only destination is a control of a filter that is off is not read: nothing it
// gives is heard. The same modulator is read once the filter is on, or when it also reaches the
// pitch. (While a setting glides, a filter that is on reads its LFO and envelope whatever its
// amounts.)
TEST(VoiceModulation, ModulatorsReachingOnlyAFilterThatIsOffAreNotRead) {
    struct Case {
        const char* name;
        std::function<void(EngineConfig&)> shape;
        bool digital_on;
        bool analog_on;
        // What the started voice is expected to read: LFO 1, LFO 2 and the third general envelope.
        bool lfo1_read, lfo2_read, env3_read;
    };
    // Destination 2 reaches the digital filter only, which is why the case with just the analog
    // filter on expects LFO 1 to stay unread.
    const auto lfo1_on_cutoff = [](EngineConfig& c) {
        c.lfos[0].dest = 2;
        c.lfos[0].amount = 800.0f;
    };
    // Each modulator goes into a different filter, LFO 2 into the analog and envelope 3 into the
    // digital, so both filters must be on for both to be read.
    const auto routes_into_filters = [](EngineConfig& c) {
        c.routes.push_back(route(source_lfo, dest_a_cutoff, 20.0f, 1));
        c.routes.push_back(route(source_envelope, dest_d_reso, 10.0f, 2));
    };
    const Case cases[] = {
        {"LFO 1 on the cutoff, the digital filter off", lfo1_on_cutoff, false, true, false, false, false},
        {"LFO 1 on the cutoff, the digital filter on", lfo1_on_cutoff, true, false, true, false, false},
        {"LFO 1 on the pitch, both filters off",
         [](EngineConfig& c) {
             c.lfos[0].dest = 1;
             c.lfos[0].amount = 1.0f;
         },
         false, false, true, false, false},
        {"routes into both filters, both off", routes_into_filters, false, false, false, false, false},
        {"routes into both filters, both on", routes_into_filters, true, true, false, true, true},
        {"an LFO route into the analog filter and the pitch, the filter off",
         [&](EngineConfig& c) {
             // The pitch route gives LFO 2 a second destination that is heard, so it is read
             // although its filter is off; envelope 3 still has none.
             routes_into_filters(c);
             c.routes.push_back(route(source_lfo, dest_pitch, 0.5f, 1));
         },
         false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig config = testing::init_patch_config();
        c.shape(config);
        // Set after the shape has run, so the case's two flags have the final word on which
        // filters are on.
        config.digital_filter.bypass = !c.digital_on;
        config.analog_filter.bypass = !c.analog_on;
        VoiceRig rig(config);
        const Voice& v = rig.start(60);
        // As a block with no setting gliding reads them.
        EXPECT_EQ(v.lfo_read_settled[0], c.lfo1_read);
        EXPECT_EQ(v.lfo_read_settled[1], c.lfo2_read);
        EXPECT_EQ(v.env_read_settled[general_envelope_index(2)], c.env3_read);
    }
}

// Routes into the levels and pans of a slot or noise source that is off scale nothing that is
// heard: the LFOs feeding only them are not read, and the voice renders bit for bit what it
// renders without those routes. Once the source is on, the LFO on it is read.
TEST(VoiceModulation, ModulatorsReachingOnlySourcesThatAreOffAreNotRead) {
    EngineConfig plain = testing::init_patch_config();
    plain.lfos[1].rate = 6.0f;
    plain.digital_filter.bypass = false;
    plain.digital_filter.cutoff = 70.0f;
    plain.analog_filter.bypass = true;
    // Differs from plain only in the routes added below, all fed by LFO 2, so any difference in
    // the output would come from them.
    EngineConfig routed = plain;
    routed.routes.push_back(route(source_lfo, dest_osc_initial_level, 40.0f, 1, 2));  // slot 3
    routed.routes.push_back(route(source_lfo, dest_osc_env_level, 30.0f, 1, 5));      // slot 6
    routed.routes.push_back(route(source_lfo, dest_osc_initial_level, 20.0f, 1, 9));  // noise 2
    routed.routes.push_back(route(source_lfo_unipolar, dest_noise_level, 0.5f, 1, 0));
    routed.routes.push_back(route(source_lfo, dest_noise_pan, 0.5f, 1, 1));
    // Returns 40 blocks of 256 frames, each as left then right, followed by the final phase of LFO
    // 2: 20481 values. The read flag is taken before rendering begins.
    auto render = [](const EngineConfig& config, bool& lfo2_read) {
        VoiceRig rig(config);
        Voice& v = rig.start(60, 0.8f);
        lfo2_read = v.lfo_read[1];
        std::vector<float> out;
        std::vector<float> left(256), right(256);
        for (int b = 0; b < 40; ++b) {
            // render_voice adds to what the buffers hold, so without clearing them each block
            // would also contain the earlier ones.
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            render_voice(v, left, right, 1.0f);
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
        // Puts the LFO's position under the same bitwise comparison as the samples: the added
        // routes must not change how far it runs.
        out.push_back(static_cast<float>(v.lfos[1].phase));
        return out;
    };
    bool read = true;
    const std::vector<float> without = render(plain, read);
    // Overwrites the flag from the plain render, so the check below concerns the voice with the
    // routes.
    const std::vector<float> with = render(routed, read);
    EXPECT_FALSE(read);
    ASSERT_EQ(with.size(), without.size());
    for (std::size_t i = 0; i < with.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(with[i]), std::bit_cast<std::uint32_t>(without[i])) << "at " << i;
    // Two silent renders would also match bit for bit, so the sound has to be audible for the
    // comparison to mean anything.
    EXPECT_TRUE(std::any_of(with.begin(), with.end(), [](float x) { return std::fabs(x) > 0.01f; }));

    // Each source switched on here is the target of at least one route in routed. One at a time is
    // enabled on a fresh copy, so a single audible destination must suffice for LFO 2 to be read.
    for (const auto& [name, switch_on] : std::initializer_list<std::pair<const char*, void (*)(EngineConfig&)>>{
             {"slot 3 on", [](EngineConfig& c) { c.oscillators[2].on = true; }},
             {"slot 6 on", [](EngineConfig& c) { c.oscillators[5].on = true; }},
             {"noise 1 on", [](EngineConfig& c) { c.noise[0].on = true; }},
             {"noise 2 on", [](EngineConfig& c) { c.noise[1].on = true; }}}) {
        SCOPED_TRACE(name);
        EngineConfig on = routed;
        switch_on(on);
        VoiceRig rig(on);
        EXPECT_TRUE(rig.start(60).lfo_read[1]);
    }
}

}  // namespace
}  // namespace tamberline::engine
