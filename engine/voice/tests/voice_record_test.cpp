/*
 * Checks what a voice is made of when a note starts and how it changes while it lives: pitch and
 * tuning, envelope, seeds, glide, retuning, release and refresh. Cases start notes through the
 * rig, or build into a voice already in use when the random counter or the old contents matter.
 * Sound is judged by pitch and window peaks, the rest by the voice's fields. A second theme is
 * ownership: building and refreshing hand replaced wavetable references to a retired list, so that
 * the rendering path itself neither allocates nor frees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/voice/tests/voice_rig.hpp"
#include "engine/voice/tests/voice_signal_analysis.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

using testing::VoiceRig;

// Starts the note afresh in the given rig, so one rig can measure several notes in turn. The extra
// 2000 frames come on top of the length to be measured, one second by default.
double measured_pitch(VoiceRig& rig, std::uint8_t note, std::size_t frames = 44100) {
    rig.start(note);
    rig.render(frames + 2000);
    return testing::zero_crossing_frequency(rig.tail(2000), rig.rate());
}

TEST(VoiceRecord, NoteSixtyNineWithASineSoundsAt440Hz) {
    VoiceRig rig;
    EXPECT_NEAR(measured_pitch(rig, 69), 440.0, 0.1);
    EXPECT_NEAR(measured_pitch(rig, 57), 220.0, 0.1);
}

// Mode 0 adds semitones to the key, mode 1 multiplies its frequency and mode 2 is a fixed
// frequency in hertz. Key tracking scales the distance from note 60: note 66 at 2 gives 60 + 6 * 2
// = 72, or 523.25 Hz. Ratios are held between 0.01 and 64, fixed frequencies between 0 and 10000.
TEST(VoiceRecord, PitchModesGiveTheirFrequencies) {
    const struct {
        std::uint8_t mode;
        float value;
        float keytrack;
        std::uint8_t note;
        double hz;
        // False where just the formula is checked, as with the 28160 Hz case that lies above half
        // the sample rate and the 0 Hz case that has no crossings to count.
        bool measure;
    } cases[] = {
        {0, 0.0f, 1.0f, 69, 440.0, true},
        {0, 12.0f, 1.0f, 69, 880.0, true},
        {0, -7.0f, 1.0f, 69, 440.0 * std::pow(2.0, -7.0 / 12.0), true},
        {0, 0.0f, 0.0f, 81, 261.6255653, true},     // every note plays note 60
        {0, 0.0f, 2.0f, 66, 523.2511306, true},   // twice the key's effect: 6 keys give 12
        {0, 0.0f, 5.0f, 66, 523.2511306, false},  // key tracking is held at 2
        {1, 1.5f, 1.0f, 69, 660.0, true},
        {1, 0.5f, 0.0f, 69, 261.6255653 / 2.0, true},
        {1, 100.0f, 1.0f, 69, 440.0 * 64.0, false},
        {1, 0.0f, 1.0f, 69, 4.4, false},
        {2, 250.0f, 1.0f, 30, 250.0, true},
        {2, 20000.0f, 1.0f, 69, 10000.0, true},
        {2, -5.0f, 1.0f, 69, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << c.value << " " << c.keytrack << " " << int(c.note));
        // The tolerance is relative, with a small constant added so that the 0 Hz case does not
        // demand a tolerance of zero.
        EXPECT_NEAR(oscillator_frequency(c.mode, c.value, c.keytrack, static_cast<float>(c.note)), c.hz, 1e-4 * c.hz + 1e-6);
        if (!c.measure) continue;
        EngineConfig config = testing::init_patch_config();
        config.oscillators[0].pitch_mode = c.mode;
        config.oscillators[0].pitch = c.value;
        config.oscillators[0].keytrack = c.keytrack;
        VoiceRig rig(config);
        EXPECT_NEAR(measured_pitch(rig, c.note), c.hz, 0.1);
    }
}

// The degree is the note's distance from the root modulo 12, taken so that it is never negative:
// note 0 with root 2 gives -2, which becomes 10. Cents are added as hundredths of a semitone,
// along with the global pitch: 0 + 0.5 + 0.25 = 0.75.
TEST(VoiceRecord, TuningCentsAreCountedFromTheRoot) {
    EngineConfig config = testing::init_patch_config();
    config.tuning_root = 2;
    config.tuning_cents[10] = 50.0f;
    config.tuning_cents[0] = -30.0f;
    config.global_pitch = 0.25f;
    EXPECT_FLOAT_EQ(note_pitch(config, 0), 0.75f);  // below the root: degree 10
    EXPECT_FLOAT_EQ(note_pitch(config, 2), 1.95f);  // the root itself: degree 0
    EXPECT_FLOAT_EQ(note_pitch(config, 14), 13.95f);

    config.tuning_root = 9;
    // Clears the offsets of the first half, which would otherwise shift other degrees.
    config.tuning_cents = {};
    config.tuning_cents[0] = 100.0f;  // the root A raised a semitone
    config.global_pitch = 0.0f;
    VoiceRig rig(config);
    // Note 69 is 60 above root 9, a multiple of 12, so it is degree 0 and takes the 100 cents.
    EXPECT_NEAR(measured_pitch(rig, 69), 440.0 * std::pow(2.0, 1.0 / 12.0), 0.1);
    EXPECT_NEAR(measured_pitch(rig, 71), 440.0 * std::pow(2.0, 2.0 / 12.0), 0.1);  // degree 2 untouched
}

// A second envelope with the same settings is stepped once per frame beside the voice and serves
// as the expected curve. The held part lasts 0.5 s, longer than the 0.3 s of attack and decay, so
// the release starts from the sustain level of 0.5.
TEST(VoiceRecord, AmplitudeFollowsTheAmplitudeEnvelope) {
    EngineConfig config = testing::init_patch_config();
    config.envelopes[0] = envelope_timing(0.1f, 0.2f, 0.5f, 0.3f);
    VoiceRig rig(config);
    rig.start(69);
    Envelope reference = make_envelope(config.envelopes[0]);
    envelope_start(reference, 1.0f);
    const std::size_t held = 22050;
    rig.render(held);
    std::vector<float> expected(held);
    for (float& e : expected) e = envelope_step(reference);

    // A centred sine at full level: each side gets sqrt(1/2) from the slot and from the voice.
    const std::size_t window = 441;
    const auto peaks = testing::window_peaks(rig.left, window);
    for (std::size_t w = 1; w < peaks.size(); ++w) {
        // A sine's peak in a window follows the envelope's highest value there, so that maximum is
        // the fair comparison during attack and decay.
        const float env = *std::max_element(expected.begin() + w * window, expected.begin() + (w + 1) * window);
        EXPECT_NEAR(peaks[w], 0.5f * env, 0.01f) << w;
    }
    EXPECT_EQ(rig.left, rig.right);

    release_voice(*rig.voice);
    envelope_release(reference);
    rig.render(22050);
    const auto release_peaks = testing::window_peaks(rig.left, window);
    // Window 10 begins 4410 frames into a release of 13230 frames, so a third of the fall is over.
    // The expected peak is 0.25 * 2/3, about 0.167.
    EXPECT_NEAR(release_peaks[10], 0.5f * 0.5f * (1.0f - 10.0f * window / (0.3f * 44100.0f)), 0.02f);
    EXPECT_EQ(release_peaks.back(), 0.0f);
    EXPECT_TRUE(voice_finished(*rig.voice));
}

TEST(VoiceRecord, TheNoteDecidesNoiseAndRandomValueWhileTheCounterMovesThePhases) {
    EngineConfig config = testing::init_patch_config();
    config.seed_from_clock = true;
    VoiceRig rig(config);
    Voice& v = rig.start(60);
    // A full copy, since the next build overwrites the voice in place.
    const Voice first = v;
    build_voice(v, config, rig.tables, 60, 1.0f, 0, std::nullopt, 0.0f, rig.retired);  // counter moved on
    EXPECT_EQ(v.note_random, first.note_random);
    EXPECT_EQ(v.noise_gens[0].state, first.noise_gens[0].state);
    // Each noise generator starts from the note shifted left by 9 bits, mixed with a constant of
    // its own. The same key thus repeats its noise, while the two generators differ from each
    // other.
    EXPECT_EQ(v.noise_gens[0].state, (60u << 9) ^ 0xBA5FD551u);
    EXPECT_EQ(v.noise_gens[1].state, (60u << 9) ^ 0x18065F82u);
    EXPECT_NE(v.lfos[0].phase, first.lfos[0].phase);
    EXPECT_NE(v.oscs[3].source.stack.phases, first.oscs[3].source.stack.phases);
    EXPECT_GE(v.note_random, -1.0f);
    EXPECT_LT(v.note_random, 1.0f);
    build_voice(v, config, rig.tables, 61, 1.0f, 0, std::nullopt, 0.0f, rig.retired);
    EXPECT_NE(v.note_random, first.note_random);

    // Fifteen counter draws per note: five LFOs, eight oscillators and two more.
    reset_seed_counters_for_testing();
    build_voice(v, config, rig.tables, 60, 1.0f, 0, std::nullopt, 0.0f, rig.retired);
    // Reading the counter is itself a draw, so it must come after the build, and the counter is
    // reset again before the next count.
    EXPECT_EQ(next_voice_seed(), voice_seed_start + 15u);
    config.seed_from_clock = false;
    reset_seed_counters_for_testing();
    build_voice(v, config, rig.tables, 60, 1.0f, 0, std::nullopt, 0.0f, rig.retired);
    // Without the clock seed the five LFOs draw nothing and start at phase 0, which leaves 15 - 5
    // = 10 draws.
    EXPECT_EQ(next_voice_seed(), voice_seed_start + 10u);
    EXPECT_EQ(v.lfos[0].phase, 0.0f);
}

TEST(VoiceRecord, RendersRepeatFromTheSameCounter) {
    EngineConfig config = testing::init_patch_config();
    config.seed_from_clock = true;
    // Random start phases make this a real check: the two renders can match only if the second
    // start begins from the same counter value as the first.
    config.oscillators[3].on = true;  // a super stack: random phases
    config.oscillators[3].level = 1.0f;
    config.oscillators[3].basic_wave = 2;
    VoiceRig rig(config);
    rig.start(60);
    rig.render(4000);
    const std::vector<float> first = rig.left;
    rig.start(60);
    rig.render(4000);
    EXPECT_EQ(rig.left, first);
}

TEST(VoiceRecord, GlideSlidesFromTheLastPitch) {
    EngineConfig config = testing::init_patch_config();
    config.glide = 0.1f;
    VoiceRig rig(config);
    Voice& v = rig.start(69, 1.0f, 57.0f);
    // The offset is the last pitch minus the new one, 57 - 69, and shrinks towards zero while the
    // note sounds. The factor per frame is chosen so that exp(-3), about 5 %, is left after the
    // glide time.
    EXPECT_FLOAT_EQ(v.glide_offset, -12.0f);
    EXPECT_FLOAT_EQ(v.glide_coef, std::exp(-3.0f / (0.1f * 44100.0f)));
    rig.render(4410);  // 0.1 s: about 5 % of the way left
    EXPECT_NEAR(v.glide_offset, -12.0f * std::exp(-3.0f), 0.01f);
    rig.render(44100);
    // A pure exponential would still hold a tiny remainder here, so the exact zero shows that a
    // small enough offset is set to zero.
    EXPECT_EQ(v.glide_offset, 0.0f);

    config.glide = 0.0004f;  // too short to glide
    VoiceRig fast(config);
    EXPECT_EQ(fast.start(69, 1.0f, 57.0f).glide_offset, 0.0f);
    config.glide = 0.1f;
    VoiceRig first(config);
    EXPECT_EQ(first.start(69).glide_offset, 0.0f);  // no last pitch: no glide
}

TEST(VoiceRecord, RetuneMovesTheSoundingPitchWithoutRestarting) {
    VoiceRig rig;
    Voice& v = rig.start(69);
    rig.render(1000);
    const float phase = v.oscs[0].phase;
    const std::uint8_t stage = v.envs[amplitude_envelope_index].stage;
    // The last argument is the glide time. With 0 the pitch jumps at once; the later call with
    // 0.05 leaves an offset of 81 - 69 = 12, so the sound starts from the pitch it had.
    retune_voice(v, 81, 81.0f, 0.0f);
    EXPECT_EQ(v.note, 81);
    EXPECT_EQ(v.oscs[0].phase, phase);
    EXPECT_EQ(v.envs[amplitude_envelope_index].stage, stage);
    rig.render(46100);
    EXPECT_NEAR(testing::zero_crossing_frequency(rig.tail(2000), 44100.0), 880.0, 0.1);
    retune_voice(v, 69, 69.0f, 0.05f);
    EXPECT_FLOAT_EQ(v.glide_offset, 12.0f);
}

TEST(VoiceRecord, ReleasingIdleOrReleasingEnvelopesOnlyMarksTheVoice) {
    VoiceRig rig;
    Voice& v = rig.start(69);
    rig.render(1000);
    release_voice(v);
    rig.render(44100);
    ASSERT_TRUE(voice_finished(v));
    const Envelope before = v.envs[amplitude_envelope_index];
    // The mark is cleared by hand so that the second release has something to set. If that release
    // restarted the finished envelope, a silent voice would become active again.
    v.released = false;
    release_voice(v);
    EXPECT_TRUE(v.released);
    EXPECT_EQ(v.envs[amplitude_envelope_index].stage, before.stage);
    EXPECT_EQ(v.envs[amplitude_envelope_index].output, before.output);
}

// Algorithm numbers wrap at 144 rows: 255 - 144 = 111, and 144 itself lands on row 0, where all
// eight slots are carriers.
TEST(VoiceRecord, TheAlgorithmChoosesTheCarrierSlots) {
    EngineConfig config = testing::init_patch_config();
    config.fm_algorithm = 144 % 256;
    VoiceRig all(config);
    for (bool on : all.start().slot_on) EXPECT_TRUE(on);
    config.fm_algorithm = 255;  // row 111: slot 1 alone
    VoiceRig one(config);
    const auto slots = one.start().slot_on;
    EXPECT_TRUE(slots[0]);
    for (std::size_t k = 1; k < 8; ++k) EXPECT_FALSE(slots[k]);
}

TEST(VoiceRecord, FilterCutoffsStartInsideTheirRanges) {
    for (float rate : {44100.0f, 22050.0f}) {
        for (float cutoff : {0.0f, 128.0f, 200.0f}) {
            SCOPED_TRACE(::testing::Message() << rate << " " << cutoff);
            EngineConfig config = testing::init_patch_config(rate);
            config.digital_filter.cutoff = cutoff;
            config.analog_filter.cutoff = cutoff;
            VoiceRig rig(config);
            const Voice& v = rig.start();
            // At 44100 Hz the limit is 20000 because 0.49 * rate is 21609; at 22050 Hz the rate
            // decides and gives 10804.5. Settings of 128 and 200 must both start at this limit,
            // and 0 starts at 20 Hz.
            const float top = std::min(20000.0f, 0.49f * rate);
            EXPECT_FLOAT_EQ(v.dfilters[0].cutoff, cutoff > 0.0f ? top : 20.0f);
            EXPECT_FLOAT_EQ(v.afilters[1].cutoff, cutoff > 0.0f ? top : 20.0f);
        }
    }
}

// Every source kind on, a wavetable, both filters, noise and a full route list.
EngineConfig busy_config() {
    EngineConfig config = testing::init_patch_config();
    auto table = std::make_shared<LoadedWavetable>();
    table->frame_count = 2;
    for (std::uint64_t length : {256u, 64u}) {
        MipLevel level;
        level.table_length = length;
        // Two frames lie one after the other in each level, hence twice the table length.
        level.samples.resize(2 * length);
        for (std::size_t i = 0; i < level.samples.size(); ++i) level.samples[i] = std::sin(0.1f * static_cast<float>(i));
        level.top_ratio = length == 256u ? 0.01f : 0.5f;
        table->levels.push_back(level);
    }
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        config.oscillators[i].on = true;
        config.oscillators[i].level = 0.5f;
        config.oscillators[i].basic_wave = static_cast<std::uint8_t>(i % 4);
    }
    config.oscillators[0].has_table = true;
    // Slots 1 and 4 share one table object, so a voice that plays this configuration holds two
    // references to it.
    config.oscillators[0].table = table;
    config.oscillators[3].has_table = true;
    config.oscillators[3].table = table;
    config.oscillators[6].variant = excite_piano;
    for (auto& n : config.noise) {
        n.on = true;
        n.level = 0.3f;
    }
    config.noise[1].kind = noise_crackle;
    config.digital_filter.bypass = false;
    config.digital_filter.kind = 17;
    config.analog_filter.bypass = false;
    config.analog_amount = 0.5f;
    config.ring_amount = 0.3f;
    config.fm_index = 0.5f;
    config.fm_algorithm = 50;
    config.lfos[0].dest = 1;
    config.lfos[0].amount = 0.5f;
    // Fills whatever room the starting routes leave. The differing remainders pair sources and
    // destinations in changing combinations.
    for (std::size_t r = config.routes.size(); r < max_route_count; ++r) {
        ModRoute route;
        route.source_kind = static_cast<std::uint8_t>(r % 21);
        route.dest_code = r % 32;
        route.dest_index = r % 3;
        route.amount = 0.1f;
        config.routes.push_back(route);
    }
    return config;
}

TEST(VoiceRecord, StartingRefreshingAndRenderingNotesAllocatesNothing) {
    const EngineConfig config = busy_config();
    EngineConfig other = busy_config();
    other.oscillators[6].variant = excite_metal;
    other.oscillators[3].kind = source_kind_fm;  // a refresh that changes a slot's kind
    other.oscillators[0].table.reset();
    other.oscillators[0].has_table = false;
    const SharedBasicWaveTables tables = basic_tables_for_rate(config.sample_rate);
    std::vector<Voice> pool;
    for (int i = 0; i < 16; ++i) pool.emplace_back(config.sample_rate);
    Voice tail(config.sample_rate);
    // Room for two references per slot of each of the 16 voices, so the list does not run full
    // during the test.
    RetiredTables retired(16 * 8 * 2);
    std::vector<float> left(128), right(128);
    // The snapshot, the voices and the buffers are made before counting starts, because making
    // them may allocate.
    const VoiceSnapshot snapshot = voice_snapshot(other, tables);

    tamberline::testsupport::CountAllocations count;
    // Sixty-four notes over sixteen voices build each pool position four times, so starting over a
    // voice that has already played is counted too, not just a first start.
    for (int n = 0; n < 64; ++n) {
        Voice& v = pool[static_cast<std::size_t>(n) % pool.size()];
        build_voice(v, config, tables, static_cast<std::uint8_t>(30 + n), 0.8f, 0, 60.0f, 0.0f, retired);
        render_voice(v, left, right, 1.0f);
        if (n % 3 == 0) release_voice(v);
        // Swapping whole voices is part of the counted work and must get by with moves that leave
        // the heap alone.
        if (n % 5 == 0) std::swap(v, tail);
    }
    for (Voice& v : pool) {
        refresh_voice(v, snapshot, retired);
        render_voice(v, left, right, 1.0f);
    }
    EXPECT_EQ(count.allocations(), 0u);
    EXPECT_EQ(count.frees(), 0u);
}

TEST(VoiceRecord, ReplacedWavetableReferencesAreRetiredNotDropped) {
    EngineConfig config = busy_config();
    VoiceRig rig(config);
    // A weak reference watches the table's lifetime without extending it.
    std::weak_ptr<const LoadedWavetable> old_table = config.oscillators[0].table;
    rig.start();
    EXPECT_EQ(rig.voice->oscs[0].table.get(), config.oscillators[0].table.get());

    // The configuration lets go of the table; the voice still plays it.
    config.oscillators[0].table.reset();
    config.oscillators[0].has_table = false;
    // The rig holds its own copy of the configuration, so its references have to go as well before
    // the voice is the last owner.
    rig.config.oscillators[0].table.reset();
    rig.config.oscillators[0].has_table = false;
    config.oscillators[3].table.reset();
    config.oscillators[3].has_table = false;
    rig.config.oscillators[3].table.reset();
    rig.config.oscillators[3].has_table = false;
    EXPECT_FALSE(old_table.expired());
    rig.render(256);

    // A new note in the same storage hands the old reference over instead of freeing it.
    build_voice(*rig.voice, config, rig.tables, 60, 1.0f, 0, std::nullopt, 0.0f, rig.retired);
    EXPECT_EQ(rig.voice->oscs[0].table, nullptr);
    EXPECT_FALSE(old_table.expired());
    EXPECT_EQ(rig.retired.size(), 2u);  // one reference from each slot that played it
    // Dropping the list releases the last two references, and this is the point where the table is
    // really freed.
    rig.retired.drop_all();
    EXPECT_TRUE(old_table.expired());

    // The same table again moves nothing.
    EngineConfig again = busy_config();
    build_voice(*rig.voice, again, rig.tables, 60, 1.0f, 0, std::nullopt, 0.0f, rig.retired);
    // The voice held no table before the first of these builds, and the second build and the
    // refresh bring the pointer it already has. There is nothing to hand over in any of the three.
    build_voice(*rig.voice, again, rig.tables, 61, 1.0f, 0, std::nullopt, 0.0f, rig.retired);
    refresh_voice(*rig.voice, voice_snapshot(again, rig.tables), rig.retired);
    EXPECT_TRUE(rig.retired.empty());
}

TEST(VoiceRecord, RetiredTablesOverflowIsCounted) {
    RetiredTables retired(1);
    SharedWavetable a = std::make_shared<LoadedWavetable>();
    SharedWavetable b = std::make_shared<LoadedWavetable>();
    SharedWavetable none;
    // A null reference takes no place in the list, so the single place is still free for the first
    // real table.
    retired.retire(none);
    retired.retire(a);
    // The list is full here. The caller's pointer is emptied all the same, and the event is
    // counted as an overflow rather than growing the list.
    retired.retire(b);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(retired.size(), 1u);
    EXPECT_EQ(retired.overflows(), 1u);
    RetiredTables empty(4);
    // A swap exchanges the capacity along with the contents, so a full list can be traded for a
    // prepared empty one without allocating.
    retired.swap(empty);
    EXPECT_EQ(retired.size(), 0u);
    EXPECT_EQ(retired.capacity(), 4u);
    EXPECT_EQ(empty.size(), 1u);
}

TEST(VoiceRecord, MovedFromRetiredTablesAreEmpty) {
    RetiredTables retired(2);
    SharedWavetable a = std::make_shared<LoadedWavetable>();
    retired.retire(a);
    RetiredTables moved(std::move(retired));
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(retired.size(), 0u);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(retired.tables().empty());
    // The stored count must have gone with the storage; a count left behind would make this call
    // walk over entries that are no longer there.
    retired.drop_all();
    RetiredTables assigned(1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), 1u);
    EXPECT_EQ(moved.size(), 0u);  // NOLINT(bugprone-use-after-move)
    moved.drop_all();
}

// A refresh replaces settings in a sounding voice while its phase and envelope stage stay as they
// are. The increment is already that of 880 Hz before the next render, because 12 semitones double
// the 440 Hz of note 69.
TEST(VoiceRecord, RefreshTakesNewSettingsAndKeepsTheNoteRunning) {
    EngineConfig config = testing::init_patch_config();
    VoiceRig rig(config);
    Voice& v = rig.start(69);
    rig.render(3000);
    const float phase = v.oscs[0].phase;
    const std::uint8_t stage = v.envs[amplitude_envelope_index].stage;

    EngineConfig next = config;
    next.oscillators[0].pitch = 12.0f;
    next.oscillators[0].level = 0.5f;
    next.oscillators[1].on = true;
    next.envelopes[0].sustain = 0.25f;
    next.analog_filter.model = 2;
    next.digital_filter.kind = 3;
    next.oscillators[7].variant = 31;
    refresh_voice(v, voice_snapshot(next, rig.tables), rig.retired);
    EXPECT_EQ(v.oscs[0].phase, phase);
    EXPECT_EQ(v.envs[amplitude_envelope_index].stage, stage);
    EXPECT_FLOAT_EQ(v.envs[amplitude_envelope_index].sustain, 0.25f);
    EXPECT_FLOAT_EQ(v.oscs[0].phase_inc, 880.0f / 44100.0f);
    EXPECT_EQ(v.base_pitch[0], 12.0f);
    EXPECT_TRUE(v.oscs[1].on);
    EXPECT_EQ(v.dfilters[0].kind, 3);
    EXPECT_EQ(v.afilter_settings.model, 2);
    EXPECT_TRUE(v.oscs[7].source.fm.ops[5].carrier);
    EXPECT_EQ(v.afilters[0].model, 0);  // the render switches the model at its next frame
    rig.render(10);
    EXPECT_EQ(v.afilters[0].model, 2);
}

}  // namespace
}  // namespace tamberline::engine
