// Envelopes and LFOs stepped a chunk at a time (one at a time, or many together in vector
// lanes) must give exactly what the same number of single steps gives, values and state alike.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "engine/modulators/envelope.hpp"
#include "engine/modulators/lfo.hpp"
#include "testsupport/alloc_counter.hpp"

namespace tamberline::engine {
namespace {

// One frame is a millisecond, so a length in seconds times 1000 is its length in frames. Cases
// that set their own sample rate are the exception.
constexpr float rate = 1000.0f;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// A chunk of 300 is longer than many of the stages below, so one call has to pass through several
// stage ends; 1 and 3 put chunk boundaries inside nearly everything.
constexpr std::size_t chunk_lengths[] = {1, 3, 64, 300};

// Both overloads return 64 bits so that float and double fields fit in one vector. Comparing bits
// also lets a NaN match itself, which a float comparison would refuse.
std::uint64_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every field, as bits, so −0 against 0 and one NaN against another count as different.
std::vector<std::uint64_t> state_of(const Envelope& e) {
    // The fields are listed by hand, so a field added to Envelope is not compared until it is
    // added here. Working values such as sample_period, output_stale and velocity_gain are
    // included because a difference there could stay out of the output until a later frame.
    return {bits(e.delay),        bits(e.attack),        bits(e.hold),        bits(e.decay),
            bits(e.sustain),      bits(e.release),       bits(e.attackCurve), bits(e.decayCurve),
            bits(e.releaseCurve), bits(e.level),         bits(e.velCurve),    bits(e.velEnv),
            bits(e.output),       bits(e.sample_rate),   bits(e.sample_period), bits(e.period_rate),
            bits(e.time),         bits(e.release_from),  bits(e.velocity),    e.quantize,
            e.envLoop,            e.loops_left,          e.stage,             e.stageLoop,
            e.legato,             e.reset,               e.freerun,           e.invert,
            e.release_pending,    e.output_stale,        bits(e.velocity_gain)};
}

// As for the envelope, a new field of Lfo has to be added here to be compared.
std::vector<std::uint64_t> state_of(const Lfo& l) {
    std::vector<std::uint64_t> state = {bits(l.rate),   bits(l.sample_rate), bits(l.sample_period),
                                        bits(l.period_rate), bits(l.phase),   bits(l.delay),
                                        bits(l.fadeIn), bits(l.smooth),      bits(l.time),
                                        bits(l.smoothed), l.steps,           l.quantize,
                                        l.wave,         l.oneShot,           l.semiLock,
                                        l.finished};
    // The whole step table is appended, including entries beyond the step count, so a stray write
    // into it would show.
    for (const float v : l.stepValues) state.push_back(bits(v));
    return state;
}

// One row of the envelope table. A release_at of -1 means no note-off in the tests that step or
// advance a single envelope; the tests with many envelopes add to release_at and cast it, so rows
// for them need a real frame.
struct EnvelopeCase {
    const char* what;
    EnvelopeSettings settings;
    int release_at = -1;      // frame of the note-off, taken at the next chunk boundary
    double start_time = 0.0;  // seconds already spent in the first stage
};

// One curve value bends all three stages, with the decay's sign turned round, so a single row
// covers both signs.
EnvelopeSettings timing(float delay, float attack, float hold, float decay, float sustain, float release,
                        float curve = 0.0f) {
    EnvelopeSettings s = envelope_timing(attack, decay, sustain, release);
    s.delay = delay;
    s.hold = hold;
    s.attack_curve = curve;
    s.decay_curve = -curve;
    s.release_curve = curve;
    s.sample_rate = rate;
    return s;
}

// Takes the settings by value and hands back the changed copy, which lets a row of the table
// adjust fields that timing() has no argument for.
template <class Change>
EnvelopeSettings with(EnvelopeSettings s, Change change) {
    change(s);
    return s;
}

// Built once and kept for the whole run, so the references that the case_of lambdas return stay
// valid.
const std::vector<EnvelopeCase>& envelope_cases() {
    // In the first row the stages before sustain take 50 + 100 + 50 + 200 = 400 frames, so a
    // note-off at 600 finds the sustain, and the 300-frame release still ends within the
    // 1500-frame course.
    static const std::vector<EnvelopeCase> cases = {
        {"every stage, released in sustain", timing(0.05f, 0.1f, 0.05f, 0.2f, 0.5f, 0.3f), 600},
        {"curved +64", timing(0.0f, 0.07f, 0.0f, 0.13f, 0.4f, 0.11f, 64.0f), 300},
        {"curved -64", timing(0.0f, 0.07f, 0.02f, 0.13f, 0.4f, 0.11f, -64.0f), 300},
        {"released in the attack", timing(0.0f, 0.3f, 0.0f, 0.2f, 0.5f, 0.2f, 20.0f), 130},
        {"velocity and level",
         with(timing(0.01f, 0.03f, 0.0f, 0.05f, 0.7f, 0.09f),
              [](EnvelopeSettings& s) {
                  s.vel_env = 30.0f;
                  s.vel_curve = -10.0f;
                  s.level = 0.7f;
              }),
         200},
        {"counted loop over the decay",
         with(timing(0.0f, 0.02f, 0.01f, 0.03f, 0.5f, 0.05f),
              [](EnvelopeSettings& s) {
                  // Attack, hold and decay last 20, 10 and 30 frames, so a single 300-frame chunk
                  // has to carry the loop count down over several stage ends.
                  s.loop_count = 3;
                  s.stage_loop = 2;
              }),
         500},
        {"endless loop over the attack",
         with(timing(0.02f, 0.03f, 0.0f, 0.05f, 0.5f, 0.05f, 10.0f),
              [](EnvelopeSettings& s) {
                  s.loop_count = envelope_loop_endless;
                  s.stage_loop = 0;
              }),
         400},
        {"endless loop over the hold",
         with(timing(0.0f, 0.03f, 0.02f, 0.05f, 0.5f, 0.05f),
              [](EnvelopeSettings& s) {
                  // Here stage_loop is 1 for the hold, where the attack row uses 0 and the decay
                  // row 2.
                  s.loop_count = envelope_loop_endless;
                  s.stage_loop = 1;
              }),
         400},
        {"freerun, release pending in the attack", with(timing(0.0f, 0.2f, 0.0f, 0.2f, 0.6f, 0.1f),
                                                        [](EnvelopeSettings& s) { s.freerun = true; }),
         100},
        {"freerun to a zero sustain", with(timing(0.0f, 0.05f, 0.0f, 0.05f, 0.0f, 0.1f),
                                           [](EnvelopeSettings& s) { s.freerun = true; }),
         20},
        {"quantised", with(timing(0.0f, 0.1f, 0.0f, 0.1f, 0.4f, 0.1f), [](EnvelopeSettings& s) { s.quantize = 5; }),
         400},
        {"inverted, legato and reset",
         with(timing(0.0f, 0.04f, 0.0f, 0.06f, 0.3f, 0.08f, -30.0f),
              [](EnvelopeSettings& s) {
                  // Three flags are set together: they all have to come through both paths
                  // unchanged, and state_of compares each of them.
                  s.invert = true;
                  s.legato = true;
                  s.reset = true;
              }),
         250},
        {"zero lengths", timing(0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f), 10},
        {"NaN attack", timing(0.0f, nan, 0.0f, 0.1f, 0.5f, 0.1f), 90},
        {"NaN release and delay", timing(nan, 0.01f, 0.0f, 0.1f, 0.5f, nan), 90},
        {"NaN decay after a NaN hold", timing(0.0f, 0.01f, nan, nan, 0.5f, 0.1f), 90},
        {"infinite and negative lengths", timing(0.0f, 0.01f, 0.0f, inf, 0.5f, -1.0f), 90},
        {"NaN curvature and sustain", with(timing(0.0f, 0.05f, 0.0f, 0.05f, nan, 0.05f),
                                           [](EnvelopeSettings& s) { s.attack_curve = s.release_curve = nan; }),
         200},
        {"huge time into a long attack", timing(0.0f, 2.0e6f, 0.0f, 0.1f, 0.5f, 0.1f, 40.0f), 700, 1.999999e6},
        {"infinite time", timing(0.0f, 0.1f, 0.0f, 0.1f, 0.5f, 0.1f), 50, std::numeric_limits<double>::infinity()},
        {"48 kHz long release", with(timing(0.0f, 0.002f, 0.0f, 0.004f, 0.8f, 0.02f),
                                     [](EnvelopeSettings& s) { s.sample_rate = 48000.0f; }),
         600},
    };
    return cases;
}

// Tests copy the envelope returned here, so both sides of a comparison begin from identical bits.
Envelope started(const EnvelopeCase& c) {
    Envelope e = make_envelope(c.settings);
    envelope_start(e, 0.8f);
    // Setting the clock puts an envelope deep into a stage without stepping there. At 1.999999e6 s
    // of a 2.0e6 s attack one second is left, 1000 frames. Neighbouring floats are 0.125 s apart
    // at that size, so a path that kept time in float could not move by a millisecond.
    e.time = c.start_time;
    return e;
}

using ManyFn = void (*)(std::span<Envelope* const>, std::size_t, std::span<float* const>);
struct ManyForm {
    const char* name;
    ManyFn run;
};
// Both forms share a signature and run the same cases against the same single steps, so each must
// match bit for bit and neither serves as the reference for the other.
const ManyForm many_forms[] = {{"baseline", envelope_step_many_baseline}, {"chosen", envelope_step_many}};

// Two copies of one envelope run side by side, one by chunks and one by single steps. A chunk
// cannot be interrupted, so both take the note-off at the first boundary at or after release_at:
// frame 130 is taken at 192 with chunks of 64, and at 300 with chunks of 300.
TEST(EnvelopeFrames, ChunksMatchSingleSteps) {
    constexpr std::size_t course = 1500;
    for (const EnvelopeCase& c : envelope_cases()) {
        SCOPED_TRACE(c.what);
        for (const std::size_t chunk : chunk_lengths) {
            SCOPED_TRACE(chunk);
            Envelope stepped = started(c);
            Envelope chunked = stepped;
            bool released = false;
            std::vector<float> out(chunk);
            for (std::size_t at = 0; at < course; at += chunk) {
                // The sign is tested before the cast, because -1 as a std::size_t would be a huge
                // frame number.
                if (!released && c.release_at >= 0 && at >= static_cast<std::size_t>(c.release_at)) {
                    envelope_release(stepped);
                    envelope_release(chunked);
                    released = true;
                }
                // The length of the output span sets how many frames are stepped.
                envelope_step_frames(chunked, out);
                for (std::size_t i = 0; i < chunk; ++i)
                    ASSERT_EQ(bits(out[i]), bits(envelope_step(stepped))) << "frame " << at + i;
                // Compared after the single steps above have caught up with the chunk. Checking at
                // every boundary names the first chunk that drifts, even when its values still
                // agree.
                ASSERT_EQ(state_of(chunked), state_of(stepped)) << "after frame " << at + chunk;
            }
        }
    }
}

// An unread envelope advanced a chunk at a time against one advanced frame by frame, state
// alike (the stage ends and the frames just short of them included).
TEST(EnvelopeFrames, AdvanceChunksMatchSingleAdvances) {
    // A copy, because the table is shared and const; the extra rows below apply to this test
    // alone.
    std::vector<EnvelopeCase> cases = envelope_cases();
    // Times within a few frames of a stage's end, where the quotient rounds to 1 early.
    cases.push_back({"release end a frame away", timing(0.0f, 0.01f, 0.0f, 0.01f, 0.5f, 3.0f), 0});
    // Half a frame short of the end: the clock stands at 0.9995 s, so the very next frame carries
    // it past 1 s.
    cases.push_back({"attack a hair short of its end", timing(0.0f, 1.0f, 0.0f, 0.1f, 0.5f, 0.1f), -1,
                     1.0 - 0.5 / rate});
    // 3000 * 2^-21 is about 0.00143 s, so the end is about 1.43 frames away although the quotient
    // of time and length is within 2^-21 of 1.
    cases.push_back({"long attack ending within 2^-20 of its length", timing(0.0f, 3000.0f, 0.0f, 0.1f, 0.5f, 0.1f),
                     -1, 3000.0 * (1.0 - 0x1p-21)});
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::size_t chunk : chunk_lengths) {
            SCOPED_TRACE(chunk);
            Envelope single = started(c);
            Envelope chunked = single;
            bool released = false;
            for (std::size_t at = 0; at < 1500; at += chunk) {
                if (!released && c.release_at >= 0 && at >= static_cast<std::size_t>(c.release_at)) {
                    envelope_release(single);
                    envelope_release(chunked);
                    // A release_at of 0 occurs only in the row added above. Both clocks are set to
                    // a frame and a half before the end of its 3 s release, so the end falls in
                    // the second frame.
                    if (c.release_at == 0) single.time = chunked.time = 3.0 - 1.5 / rate;
                    released = true;
                }
                envelope_advance_frames(chunked, chunk);
                // The reference moves one frame at a time, so any shortcut that a chunk takes
                // across a stage has to land on the same bits.
                for (std::size_t i = 0; i < chunk; ++i) envelope_advance(single);
                ASSERT_EQ(state_of(chunked), state_of(single)) << "after frame " << at + chunk;
            }
        }
    }
}

// Many unread envelopes advanced at once against each advanced on its own, dealt out as above
// so that the lanes hold different stages and stage ends fall on different frames.
TEST(EnvelopeFrames, ManyAdvanceAsEachOnItsOwn) {
    using AdvanceMany = void (*)(std::span<Envelope* const>, std::size_t);
    // Both functions go through the same loops below, each compared with envelopes advanced on
    // their own.
    const std::pair<const char*, AdvanceMany> forms[] = {{"baseline", envelope_advance_many_baseline},
                                                         {"chosen", envelope_advance_many}};
    const auto& cases = envelope_cases();
    for (const auto& [name, advance_many] : forms) {
        SCOPED_TRACE(name);
        for (const std::size_t count : {1, 2, 3, 5, 9, 18, 40}) {
            SCOPED_TRACE(count);
            // Up to five envelopes, each case takes its turn as the first, which brings it into
            // every place. Larger groups start from two cases only, as they already mix many; 40
            // envelopes cover the table on their own.
            const std::size_t firsts = count <= 5 ? cases.size() : 2;
            for (std::size_t first = 0; first < firsts; ++first) {
                auto case_of = [&](std::size_t j) -> const EnvelopeCase& {
                    // A stride of 5 shares no factor with the 21 rows, so neighbours get unlike
                    // cases and none repeats within 21 envelopes.
                    return cases[(first + j * 5) % cases.size()];
                };
                // A chunk of 0 must leave every envelope as it was.
                for (const std::size_t chunk : {0, 1, 3, 64, 300}) {
                    SCOPED_TRACE(chunk);
                    std::vector<Envelope> single;
                    for (std::size_t j = 0; j < count; ++j) {
                        Envelope e = started(case_of(j));
                        // Head starts of 0, 13, 26 and so on, kept below 97 frames, spread the
                        // envelopes over different points of their stages.
                        for (std::size_t i = 0; i < j * 13 % 97; ++i) envelope_advance(e);
                        single.push_back(e);
                    }
                    std::vector<Envelope> many = single;
                    std::vector<Envelope*> pointers;
                    // Every seventh place is null, so groups of nine or more include an empty one.
                    // The vector of envelopes is complete before its addresses are taken, since
                    // growing it would leave the pointers dangling.
                    for (std::size_t j = 0; j < count; ++j) pointers.push_back(j % 7 == 6 ? nullptr : &many[j]);
                    // With a chunk of 0 the loop moves on by 100 instead, as it would otherwise
                    // never end.
                    for (std::size_t at = 0; at < 1200; at += chunk == 0 ? 100 : chunk) {
                        for (std::size_t j = 0; j < count; ++j) {
                            // Each envelope is released five frames later than its neighbour's
                            // shift. The release is taken before the chunk that contains its
                            // frame: frame 130 is taken at 128 with chunks of 64. With a chunk of
                            // 0 that range is empty and no release happens.
                            const auto release_at = static_cast<std::size_t>(case_of(j).release_at + static_cast<int>(j * 5));
                            if (pointers[j] != nullptr && at <= release_at && release_at < at + chunk) {
                                envelope_release(single[j]);
                                envelope_release(many[j]);
                            }
                        }
                        // The reference for an empty place is not advanced either, so the
                        // comparison below also proves that the call left that envelope alone.
                        for (std::size_t j = 0; j < count; ++j)
                            if (pointers[j] != nullptr) envelope_advance_frames(single[j], chunk);
                        {
                            // The braces keep the counter's life to this one call, because the
                            // traces and state vectors around it allocate.
                            testsupport::CountAllocations allocations;
                            advance_many(pointers, chunk);
                            ASSERT_EQ(allocations.allocations(), 0u);
                        }
                        for (std::size_t j = 0; j < count; ++j) {
                            SCOPED_TRACE(case_of(j).what);
                            ASSERT_EQ(state_of(many[j]), state_of(single[j])) << "envelope " << j << " after " << at + chunk;
                        }
                    }
                }
            }
        }
    }
}

// Many envelopes at once, each started at its own frame and released in its own chunk, so the
// lanes hold different stages and stage ends fall on different frames. The cases are dealt out
// so that every lane meets each of them.
void expect_many_match(ManyFn run, std::size_t count, std::size_t chunk, std::size_t first_case) {
    // Starts again from its own copies on each call, so no combination of form, count and chunk
    // depends on an earlier one.
    const auto& cases = envelope_cases();
    auto case_of = [&](std::size_t j) -> const EnvelopeCase& { return cases[(first_case + j * 5) % cases.size()]; };
    std::vector<Envelope> stepped;
    for (std::size_t j = 0; j < count; ++j) {
        // The void cast gives both branches of the conditional below the same type. Envelopes with
        // j % 3 == 1 are advanced and the others stepped, so a group mixes stale and current
        // outputs.
        Envelope e = started(case_of(j));
        // Some come in with their output left behind by envelope_advance.
        for (std::size_t i = 0; i < j * 13 % 97; ++i) j % 3 == 1 ? envelope_advance(e) : (void)envelope_step(e);
        stepped.push_back(e);
    }
    std::vector<Envelope> chunked = stepped;
    std::vector<std::vector<float>> outs(count, std::vector<float>(chunk));
    std::vector<Envelope*> pointers(count);
    std::vector<float*> out_pointers(count);
    for (std::size_t j = 0; j < count; ++j) {
        // Some slots empty, as a group with fewer voices gives.
        pointers[j] = count > 4 && j % 4 == 3 ? nullptr : &chunked[j];
        // An empty place still gets an output buffer, so only the null envelope pointer marks it
        // as empty.
        out_pointers[j] = outs[j].data();
    }
    for (std::size_t at = 0; at < 1200; at += chunk) {
        for (std::size_t j = 0; j < count; ++j) {
            const auto release_at = static_cast<std::size_t>(case_of(j).release_at + static_cast<int>(j * 5));
            // True for one chunk at most, so each envelope is released once, just before the chunk
            // that holds its frame.
            if (at <= release_at && release_at < at + chunk) {
                envelope_release(stepped[j]);
                envelope_release(chunked[j]);
            }
        }
        {
            testsupport::CountAllocations allocations;
            // The function under test writes all the buffers before any reference is stepped for
            // this chunk.
            run(pointers, chunk, out_pointers);
            ASSERT_EQ(allocations.allocations(), 0u);
        }
        for (std::size_t j = 0; j < count; ++j) {
            if (pointers[j] == nullptr) continue;
            SCOPED_TRACE(case_of(j).what);
            // The reference is stepped inside the assertion, once per frame, so this loop must
            // finish before the states are compared.
            for (std::size_t i = 0; i < chunk; ++i)
                ASSERT_EQ(bits(outs[j][i]), bits(envelope_step(stepped[j]))) << "envelope " << j << " frame " << at + i;
            ASSERT_EQ(state_of(chunked[j]), state_of(stepped[j])) << "envelope " << j << " after " << at + chunk;
        }
    }
}

TEST(EnvelopeFrames, ManyMatchSingleSteps) {
    for (const ManyForm& form : many_forms) {
        SCOPED_TRACE(form.name);
        // The counts include small groups, odd ones that cannot fill every lane of an even width,
        // and 60, which takes each row of the table at least twice.
        for (const std::size_t count : {2, 3, 4, 5, 9, 60}) {
            SCOPED_TRACE(count);
            // Small groups from every first case, so each case meets each lane.
            const std::size_t firsts = count <= 5 ? envelope_cases().size() : 1;
            for (std::size_t first = 0; first < firsts; ++first) {
                SCOPED_TRACE(first);
                for (const std::size_t chunk : chunk_lengths) {
                    SCOPED_TRACE(chunk);
                    expect_many_match(form.run, count, chunk, first);
                    // A failed ASSERT leaves only expect_many_match, so the loops have to be ended
                    // here or every later combination would report as well.
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
}

// The LFO counterpart of the envelope chunk test: lfo_step_frames fills a chunk, then the copy is
// stepped frame by frame and both values and state must agree.
TEST(LfoFrames, ChunksMatchSingleSteps) {
    struct Case {
        const char* what;
        LfoSettings settings;
    };
    std::vector<Case> cases;
    // Runs through every wave code from 0 to step, so a wave added between them is covered without
    // a new row.
    for (std::uint8_t wave = 0; wave <= lfo_wave::step; ++wave) {
        LfoSettings s;
        s.rate = 3.7f;
        s.wave = wave;
        s.phase = 0.3f;
        // The table runs -1, -2/3, -1/3, 0, 1/3, 2/3, 1 and starts again. Neighbouring steps
        // always differ, so reading the wrong step shows up as a wrong value.
        for (std::size_t k = 0; k < s.step_values.size(); ++k) s.step_values[k] = static_cast<float>(k % 7) / 3.0f - 1.0f;
        s.step_count = 11;
        cases.push_back({"wave", s});
    }
    // The change is applied after the defaults, so a row can replace the rate and wave as well as
    // add to them.
    auto add = [&](const char* what, auto change) {
        LfoSettings s;
        s.rate = 5.5f;
        s.wave = lfo_wave::triangle;
        change(s);
        cases.push_back({what, s});
    };
    // With the 0.1 phase offset given below, 0.9 of a cycle remains, about 300 frames at 3 Hz, so
    // the run also covers the time after the end.
    add("one shot", [](LfoSettings& s) { s.one_shot = true; s.rate = 3.0f; });
    add("smoothed random", [](LfoSettings& s) { s.wave = lfo_wave::random; s.smooth = 0.6f; });
    add("delayed fade", [](LfoSettings& s) { s.delay = 0.2f; s.fade_in = 0.3f; s.phase = 0.4f; });
    // Delay and fade-in take 4 and 6 frames, so a chunk of 64 goes through silence, the ramp and
    // full depth in one call.
    add("sine through a short delay and fade-in into full depth", [](LfoSettings& s) {
        s.wave = lfo_wave::sine;
        s.rate = 41.0f;
        s.delay = 0.004f;
        s.fade_in = 0.006f;
    });
    add("quantised and semitone-locked", [](LfoSettings& s) { s.quantize = 3; s.semi_lock = true; s.wave = lfo_wave::sine; });
    // At 200 Hz a cycle is only five frames long, so the phase wraps many times within a chunk of
    // 64.
    add("fastest", [](LfoSettings& s) { s.rate = 200.0f; s.wave = lfo_wave::saw_up; });
    add("frozen", [](LfoSettings& s) { s.rate = 0.0f; s.phase = 0.6f; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(static_cast<int>(c.settings.wave));
        for (const std::size_t chunk : chunk_lengths) {
            SCOPED_TRACE(chunk);
            Lfo stepped = make_lfo(c.settings, rate, 0.1f);
            Lfo chunked = stepped;
            std::vector<float> out(chunk);
            for (std::size_t at = 0; at < 1200; at += chunk) {
                lfo_step_frames(chunked, out);
                for (std::size_t i = 0; i < chunk; ++i)
                    ASSERT_EQ(bits(out[i]), bits(lfo_step(stepped))) << "frame " << at + i;
                ASSERT_EQ(state_of(chunked), state_of(stepped)) << "after frame " << at + chunk;
            }
        }
    }
}

// Many LFOs advanced at once against each advanced on its own, over a table of LFOs dealt out
// so that each meets every lane; the smoothing ones and the odd periods leave the lanes.
TEST(LfoFrames, ManyAdvanceAsEachOnItsOwn) {
    struct Case {
        const char* what;
        LfoSettings settings;
        float sample_rate = 48000.0f;
        float phase_offset = 0.0f;
    };
    auto make = [](float rate_hz, std::uint8_t wave, auto change) {
        LfoSettings s;
        s.rate = rate_hz;
        s.wave = wave;
        change(s);
        return s;
    };
    auto none = [](LfoSettings&) {};
    // Phases near 1 so the wraps and a one-shot's end fall inside the first runs.
    const std::vector<Case> cases = {
        {"sine at 0 Hz", make(0.0f, lfo_wave::sine, [](LfoSettings& s) { s.phase = 0.7f; })},
        {"triangle at 200 Hz", make(200.0f, lfo_wave::triangle, none)},
        {"saw about to wrap", make(5.0f, lfo_wave::saw_up, [](LfoSettings& s) { s.phase = 0.99999f; })},
        {"one shot ending in frame 2", make(40.0f, lfo_wave::saw_down, [](LfoSettings& s) {
             s.one_shot = true;
             // The phase stands one and a half steps short of 1, so the first frame falls short of
             // the end and the second crosses it.
             s.phase = 1.0f - 1.5f * 40.0f / 48000.0f;
         })},
        {"one shot ending in frame 40", make(40.0f, lfo_wave::square, [](LfoSettings& s) {
             s.one_shot = true;
             // Likewise 39.5 steps short, so the end falls in frame 40: inside the first chunk of
             // 64, but only in a later run for chunks of 1 or 3 if it is reached at all.
             s.phase = 1.0f - 39.5f * 40.0f / 48000.0f;
         })},
        {"one shot at 200 Hz", make(200.0f, lfo_wave::pulse27, [](LfoSettings& s) { s.one_shot = true; })},
        {"delay and fade", make(3.3f, lfo_wave::pulse13, [](LfoSettings& s) {
             // 48 frames of delay and 96 of fade-in end at frame 144, inside one chunk of 300 but
             // spread over three runs of 64.
             s.delay = 0.001f;
             s.fade_in = 0.002f;
         })},
        {"smoothed random", make(7.0f, lfo_wave::random, [](LfoSettings& s) { s.smooth = 0.6f; })},
        {"smoothed steps", make(150.0f, lfo_wave::step, [](LfoSettings& s) {
             s.smooth = 0.3f;
             s.step_count = 16;
             s.quantize = 4;
         })},
        {"sample and hold at 44.1 kHz", make(11.0f, lfo_wave::sample_hold, none), 44100.0f, 0.3f},
        {"free phase", make(1.7f, lfo_wave::noise, [](LfoSettings& s) { s.trig_sync = lfo_trig_sync_off; })},
        {"period not yet worked out", make(90.0f, lfo_wave::sine, none), 22050.0f, 0.5f},
        {"zero sample rate", make(1.0f, lfo_wave::sine, none), 0.0f},
    };
    auto started = [&](std::size_t j, std::size_t first) {
        const Case& c = cases[(first + 3 * j) % cases.size()];
        Lfo lfo = make_lfo(c.settings, c.sample_rate, c.phase_offset);
        // Makes the stored rate disagree with the sample rate, so the period has to be worked out
        // afresh rather than taken from what is stored.
        if (c.sample_rate == 22050.0f) lfo.period_rate = 48000.0f;  // as after a sample-rate change
        // Only the LFO in the first place starts at time 0. The others begin at 0.25 s or later,
        // past the 3 ms of delay and fade, so that case meets its ramp when it comes first.
        lfo.time = 0.25 * static_cast<double>(j);
        return lfo;
    };
    using AdvanceMany = void (*)(std::span<Lfo* const>, std::size_t);
    const std::pair<const char*, AdvanceMany> forms[] = {{"baseline", lfo_advance_many_baseline},
                                                         {"chosen", lfo_advance_many}};
    for (const auto& [name, advance_many] : forms) {
        SCOPED_TRACE(name);
        for (const std::size_t count : {1, 2, 3, 4, 5, 9}) {
            SCOPED_TRACE(count);
            for (std::size_t first = 0; first < cases.size(); ++first) {
                SCOPED_TRACE(cases[first].what);
                for (const std::size_t frames : {0, 1, 3, 64, 300}) {
                    SCOPED_TRACE(frames);
                    std::vector<Lfo> single, many;
                    for (std::size_t j = 0; j < count; ++j) single.push_back(started(j, first));
                    many = single;
                    std::vector<Lfo*> pointers;
                    for (Lfo& l : many) pointers.push_back(&l);
                    // The null moves the later LFOs up one place, so the checks go by many[j]
                    // rather than by position in pointers.
                    if (count == 9) pointers.insert(pointers.begin() + 4, nullptr);  // an empty place is passed over
                    // Repeated calls show that the state left behind is a good starting point, not
                    // just that one call gives the right result.
                    for (int run = 0; run < 4; ++run) {  // on from where the last run left each
                        // The reference here is the chunked advance of a single LFO, so this test
                        // shows that grouping changes nothing; it does not compare with single
                        // frames.
                        for (Lfo& l : single) lfo_advance_frames(l, frames);
                        {
                            testsupport::CountAllocations allocations;
                            advance_many(pointers, frames);
                            ASSERT_EQ(allocations.allocations(), 0u);
                        }
                        for (std::size_t j = 0; j < count; ++j)
                            ASSERT_EQ(state_of(many[j]), state_of(single[j])) << "LFO " << j << " run " << run;
                    }
                }
            }
        }
    }
}

// Many read LFOs stepped at once against each stepped on its own: bare sines, triangles and saws
// take the lanes (phases about to wrap, a frozen one, the fastest, another sample rate), the
// others and those whose steps the lanes cannot take go alone, dealt out so that each meets
// every lane, through delays and fade-ins as well.
TEST(LfoFrames, ManyStepAsEachOnItsOwn) {
    struct Case {
        const char* what;
        LfoSettings settings;
        float sample_rate = 48000.0f;
    };
    // Takes just a rate and a phase and leaves the other settings at their defaults, so no delay,
    // fade or smoothing is asked for.
    auto sine = [](float rate_hz, float phase) {
        LfoSettings s;
        s.rate = rate_hz;
        s.phase = phase;
        return s;
    };
    // Starts from 6 Hz before the change is applied, so a row may set its own rate.
    auto shaped = [](std::uint8_t wave, auto change) {
        LfoSettings s;
        s.rate = 6.0f;
        s.wave = wave;
        change(s);
        return s;
    };
    // The awkward steps have rows of their own: 200 Hz at a sample rate of 200 moves the phase by
    // exactly 1 each frame, and a rate of 0 does not move it. The fade-in of 1e-7 s is far shorter
    // than the 20.8 microseconds of a frame at 48 kHz.
    const std::vector<Case> cases = {
        {"slow sine", sine(0.07f, 0.2f)},
        {"sine about to wrap", sine(5.0f, 0.99999f)},
        {"sine at 0 Hz", sine(0.0f, 0.7f)},
        {"sine at 200 Hz", sine(200.0f, 0.5f)},
        {"sine at 44.1 kHz", sine(3.3f, 0.9f), 44100.0f},
        {"sine stepping a whole cycle a frame", sine(200.0f, 0.1f), 200.0f},
        {"sine at a zero sample rate", sine(1.0f, 0.0f), 0.0f},
        {"sine fading in", shaped(lfo_wave::sine, [](LfoSettings& s) { s.delay = 0.0005f; s.fade_in = 0.001f; })},
        {"smoothed sine", shaped(lfo_wave::sine, [](LfoSettings& s) { s.smooth = 0.4f; })},
        {"quantised sine", shaped(lfo_wave::sine, [](LfoSettings& s) { s.quantize = 5; })},
        {"one-shot sine", shaped(lfo_wave::sine, [](LfoSettings& s) { s.one_shot = true; s.rate = 150.0f; })},
        {"triangle", shaped(lfo_wave::triangle, [](LfoSettings&) {})},
        {"slow triangle about to wrap", shaped(lfo_wave::triangle, [](LfoSettings& s) { s.rate = 0.02f; s.phase = 0.999999f; })},
        {"triangle fading in", shaped(lfo_wave::triangle, [](LfoSettings& s) { s.fade_in = 0.002f; })},
        {"triangle waiting out its delay", shaped(lfo_wave::triangle, [](LfoSettings& s) { s.delay = 0.003f; })},
        {"saw with a fade-in too short to count",
         shaped(lfo_wave::saw_down, [](LfoSettings& s) { s.delay = 0.0007f; s.fade_in = 1e-7f; })},
        {"sine through a long delay and fade-in",
         shaped(lfo_wave::sine, [](LfoSettings& s) { s.delay = 0.0021f; s.fade_in = 0.004f; s.phase = 0.6f; })},
        {"rising saw", shaped(lfo_wave::saw_up, [](LfoSettings& s) { s.rate = 90.0f; s.phase = 0.95f; })},
        {"falling saw", shaped(lfo_wave::saw_down, [](LfoSettings& s) { s.rate = 0.3f; })},
        {"square", shaped(lfo_wave::square, [](LfoSettings&) {})},
    };
    auto started = [&](std::size_t j, std::size_t first) {
        const Case& c = cases[(first + 5 * j) % cases.size()];
        Lfo lfo = make_lfo(c.settings, c.sample_rate, 0.0f);
        // As in the advance test, only the first LFO starts at time 0. The longest delay and
        // fade-in here take 6.1 ms, well under the 0.125 s at which the second one starts, so the
        // ramps are met by whichever case comes first.
        lfo.time = 0.125 * static_cast<double>(j);
        return lfo;
    };
    for (const std::size_t count : {1, 2, 3, 4, 5, 8, 9}) {
        SCOPED_TRACE(count);
        for (std::size_t first = 0; first < cases.size(); ++first) {
            SCOPED_TRACE(cases[first].what);
            // 63 and 64 differ by one frame, so a group is run both just short of a multiple of
            // the usual lane widths and exactly on it.
            for (const std::size_t frames : {1, 3, 63, 64, 200}) {
                SCOPED_TRACE(frames);
                std::vector<Lfo> single, many;
                for (std::size_t j = 0; j < count; ++j) single.push_back(started(j, first));
                many = single;
                // Buffers are sized before the pointers to them are collected and do not grow
                // afterwards, so those pointers hold through all three runs.
                std::vector<std::vector<float>> want(count, std::vector<float>(frames));
                std::vector<std::vector<float>> got(count, std::vector<float>(frames));
                std::vector<Lfo*> pointers;
                std::vector<float*> outs;
                for (std::size_t j = 0; j < count; ++j) {
                    pointers.push_back(&many[j]);
                    outs.push_back(got[j].data());
                }
                // The delayed sine needs about 101 frames of delay and 192 of fade-in, so its ramp
                // runs across calls for 64 frames at a time, and it reaches full depth in the
                // second run of 200.
                for (int run = 0; run < 3; ++run) {  // on from where the last run left each
                    for (std::size_t j = 0; j < count; ++j) lfo_step_frames(single[j], want[j]);
                    {
                        testsupport::CountAllocations allocations;
                        // The outputs come before the frame count here, the other way round from
                        // envelope_step_many.
                        lfo_step_frames_many(pointers, outs, frames);
                        ASSERT_EQ(allocations.allocations(), 0u);
                    }
                    for (std::size_t j = 0; j < count; ++j) {
                        // Values are compared before the state, so a failure names the first wrong
                        // frame rather than only the state at the end of the run.
                        for (std::size_t i = 0; i < frames; ++i)
                            ASSERT_EQ(bits(got[j][i]), bits(want[j][i])) << "LFO " << j << " frame " << i << " run " << run;
                        ASSERT_EQ(state_of(many[j]), state_of(single[j])) << "LFO " << j << " run " << run;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
