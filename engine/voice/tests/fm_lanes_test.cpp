#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "engine/voice/fm_lanes.hpp"
#include "engine/voice/fm_operators.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 44100.0f;
constexpr std::size_t set_count = 6;  // two rows of lanes, the second half full

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Everything a sample reads or leaves in a set, bit for bit.
testing::AssertionResult same_state(const FmOperatorSet& a, const FmOperatorSet& b) {
    for (std::size_t k = 0; k < fm_operator_count; ++k) {
        const FmOperator& x = a.ops[k];
        const FmOperator& y = b.ops[k];
        if (!same_bits(a.phases[k], b.phases[k]) || !same_bits(x.out, y.out) || !same_bits(x.raw, y.raw) ||
            !same_bits(x.env_level, y.env_level) || x.raw_stale != y.raw_stale || x.out_stale != y.out_stale ||
            (x.raw_stale && !same_bits(x.raw_phase, y.raw_phase)) || (x.out_stale && !same_bits(x.out_env, y.out_env)) ||
            x.env.stage != y.env.stage || x.env.time != y.env.time)
            return testing::AssertionFailure() << "operator " << k;
    }
    if (a.gate != b.gate || a.envelopes_steady != b.envelopes_steady) return testing::AssertionFailure() << "flags";
    return testing::AssertionSuccess();
}

// A group's voices' sets of one algorithm: unlike pitches and levels, one with a silent operator, one
// whose operator 2 runs so fast that inputs reach far below 0 and past 1.
std::array<PatchOscillator, set_count> voices_of(std::uint8_t algorithm, float feedback) {
    std::array<PatchOscillator, set_count> all;
    for (std::size_t v = 0; v < set_count; ++v) {
        PatchOscillator osc = default_patch_oscillator(7);
        osc.variant = algorithm;
        osc.special_params[0] = feedback;
        for (std::size_t k = 0; k < fm_operator_count; ++k) {
            osc.special_params[fm_operator_param(k, 0)] = 1.0f + 0.5f * static_cast<float>((k + v) % 4);
            osc.special_params[fm_operator_param(k, 2)] = 0.3f + 0.12f * static_cast<float>(k) + 0.05f * static_cast<float>(v);
            osc.special_params[fm_operator_param(k, 3)] = 0.001f;
            osc.special_params[fm_operator_param(k, 4)] = 0.004f * static_cast<float>(v + 1);
            osc.special_params[fm_operator_param(k, 5)] = 0.7f;
        }
        all[v] = osc;
    }
    all[1].special_params[fm_operator_param(3, 2)] = 0.0f;   // silent
    all[2].special_params[fm_operator_param(1, 0)] = 15.0f;
    all[2].special_params[fm_operator_param(1, 2)] = 3.0f;  // inputs of ±1.5 cycles
    return all;
}

// Runs chunks of `frames` through fm_samples_together and each copy through fm_samples, and
// answers whether every sample and the sets after every chunk agree.
struct Pair {
    std::array<FmOperatorSet, set_count> together;
    std::array<FmOperatorSet, set_count> alone;

    explicit Pair(const std::array<PatchOscillator, set_count>& settings) {
        for (std::size_t v = 0; v < set_count; ++v) {
            make_fm_operators(together[v], settings[v], rate);
            reset_fm_operators(together[v]);
            alone[v] = together[v];
        }
    }

    testing::AssertionResult run(std::size_t chunks, std::size_t frames, const std::array<float, set_count>& pitches,
                                 bool released = false) {
        for (std::size_t c = 0; c < chunks; ++c) {
            std::array<std::vector<float>, set_count> out;
            std::array<FmChunkRequest, set_count> requests;
            for (std::size_t v = 0; v < set_count; ++v) {
                out[v].assign(frames, -9.0f);
                requests[v] = {&together[v], pitches[v], released, out[v].data()};
            }
            fm_samples_together(requests, frames);
            for (std::size_t v = 0; v < set_count; ++v) {
                std::vector<float> expected(frames);
                fm_samples(alone[v], pitches[v], released, expected);
                for (std::size_t i = 0; i < frames; ++i)
                    if (!same_bits(out[v][i], expected[i]))
                        return testing::AssertionFailure() << "chunk " << c << ", set " << v << ", sample " << i;
                if (auto same = same_state(together[v], alone[v]); !same)
                    return same << ", chunk " << c << ", set " << v;
            }
        }
        return testing::AssertionSuccess();
    }
};

constexpr std::array<float, set_count> pitches{220.0f, 277.18f, 1661.2f, 55.0f, 440.0f, 98.0f};

TEST(FmLanes, SetsTakenTogetherGiveTheSamplesOfEachAlone) {
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        for (float feedback : {0.0f, 0.7f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback);
            Pair pair(voices_of(algorithm, feedback));
            EXPECT_TRUE(pair.run(20, 63, pitches)) << "attack and decay, then held";
            EXPECT_TRUE(pair.run(3, 63, {330.0f, 330.0f, 20000.0f, 1.0f, 0.0f, 3000.0f})) << "new pitches, held";
            EXPECT_TRUE(pair.run(2, 1, pitches)) << "one frame";
            for (std::size_t v = 0; v < set_count; ++v) {
                release_fm_operators(pair.together[v]);
                release_fm_operators(pair.alone[v]);
            }
            EXPECT_TRUE(pair.run(3, 63, pitches, true)) << "released";
        }
    }
}

// Pitches whose steps wrap a phase past 2 in one sample, run it backwards, or make it infinite
// or not a number: the lanes' phases and sines take them as a set alone does.
TEST(FmLanes, ExtremePitchesGiveTheSamplesOfEachAlone) {
    for (std::uint8_t algorithm : {0, 13, 31}) {
        for (float feedback : {0.0f, 0.7f}) {
            SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback);
            Pair pair(voices_of(algorithm, feedback));
            EXPECT_TRUE(pair.run(3, 63, {-30.0f, 1e5f, 43000.0f, -1e5f, 23999.0f, 1e30f})) << "far and backwards";
            EXPECT_TRUE(pair.run(2, 63, {std::numeric_limits<float>::infinity(), 440.0f,
                                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                         3.4e38f, 1e-30f}))
                << "not finite";
            EXPECT_TRUE(pair.run(3, 63, pitches)) << "back to the usual";
        }
    }
}

using LanesForm = std::size_t (*)(std::span<FmOperatorSet* const>, std::span<float* const>, std::size_t);

// The first `count` sets of the pair's together side through a form of the lanes, against
// fm_samples on the alone side, every sample and the sets after.
testing::AssertionResult lanes_match(Pair& pair, LanesForm form, std::size_t count, std::size_t frames,
                                     const std::array<float, set_count>& at) {
    std::array<FmOperatorSet*, set_count> sets;
    std::array<std::vector<float>, set_count> out;
    std::array<float*, set_count> outs;
    for (std::size_t v = 0; v < count; ++v) {
        if (!fm_lanes_fit(pair.together[v])) return testing::AssertionFailure() << "set " << v << " does not fit";
        sets[v] = &pair.together[v];
        out[v].assign(frames, -9.0f);
        outs[v] = out[v].data();
    }
    // The lanes take the sample controls as they stand: the chunks before left them at `at`.
    const std::size_t done = form({sets.data(), count}, {outs.data(), count}, frames);
    if (done != frames) return testing::AssertionFailure() << "took " << done << " of " << frames;
    for (std::size_t v = 0; v < count; ++v) {
        std::vector<float> expected(frames);
        fm_samples(pair.alone[v], at[v], false, expected);
        for (std::size_t i = 0; i < frames; ++i)
            if (!same_bits(out[v][i], expected[i])) return testing::AssertionFailure() << "set " << v << ", sample " << i;
        if (auto same = same_state(pair.together[v], pair.alone[v]); !same) return same << ", set " << v;
    }
    return testing::AssertionSuccess();
}

// The baseline's rows of four, which a processor with AVX2 leaves for the wider lanes where a
// call holds more than four sets: one row, and two with the second half full.
TEST(FmLanes, BaselineLanesGiveTheSamplesOfEachAlone) {
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        for (float feedback : {0.0f, 0.7f}) {
            SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback);
            Pair pair(voices_of(algorithm, feedback));
            ASSERT_TRUE(pair.run(20, 63, pitches));
            EXPECT_TRUE(lanes_match(pair, fm_samples_in_lanes_baseline, set_count, 63, pitches)) << "two rows";
            EXPECT_TRUE(lanes_match(pair, fm_samples_in_lanes_baseline, 3, 17, pitches)) << "one row";
            EXPECT_TRUE(lanes_match(pair, fm_samples_in_lanes, set_count, 1, pitches)) << "one frame, either form";
        }
    }
}

// Sets of other algorithms, one not yet held, and one never set up, in one call.
TEST(FmLanes, UnlikeSetsInOneCallGiveTheSamplesOfEachAlone) {
    std::array<PatchOscillator, set_count> settings = voices_of(4, 0.5f);
    settings[1].variant = 9;
    settings[3].special_params[0] = 0.0f;
    settings[5].variant = 9;
    Pair pair(settings);
    EXPECT_TRUE(pair.run(20, 63, pitches));
    reset_fm_operators(pair.together[2]);
    reset_fm_operators(pair.alone[2]);
    EXPECT_TRUE(pair.run(2, 63, pitches)) << "one set started again";

    FmOperatorSet blank;  // algorithm 255: every operator a carrier
    FmOperatorSet blank_alone = blank;
    std::vector<float> out(40), expected(40);
    const FmChunkRequest request{&blank, 440.0f, false, out.data()};
    fm_samples_together({&request, 1}, out.size());
    fm_samples(blank_alone, 440.0f, false, expected);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(same_bits(out[i], expected[i])) << i;
}

// An input that goes NaN stops the lanes before its frame; the sets then stand as the samples
// taken leave them, and the rest of the chunk takes the full passes as a set alone does.
TEST(FmLanes, ANaNInputStopsTheLanesBeforeItsFrame) {
    for (const auto& [form, name] : {std::pair<LanesForm, const char*>{fm_samples_in_lanes, "lanes"},
                                     std::pair<LanesForm, const char*>{fm_samples_in_lanes_baseline, "baseline lanes"}}) {
    for (float feedback : {0.0f, 0.6f}) {
        SCOPED_TRACE(testing::Message() << name << ", feedback " << feedback);
        std::array<PatchOscillator, set_count> settings = voices_of(0, feedback);
        // Operator 2 of set 1 at an infinite level and a phase step of 1/64: its sine reaches an
        // exact 0 when its phase wraps to 0, and ∞ × 0 makes its target's input NaN.
        settings[1].special_params[fm_operator_param(1, 0)] = 1.0f;
        settings[1].special_params[fm_operator_param(1, 2)] = std::numeric_limits<float>::infinity();
        std::array<float, set_count> at = pitches;
        at[1] = rate / 64.0f;
        Pair pair(settings);
        ASSERT_TRUE(pair.run(30, 50, at));

        std::array<FmOperatorSet, set_count> lanes = pair.together;
        std::array<FmOperatorSet*, set_count> sets;
        std::array<std::vector<float>, set_count> out;
        std::array<float*, set_count> outs;
        for (std::size_t v = 0; v < set_count; ++v) {
            ASSERT_TRUE(fm_lanes_fit(lanes[v]));
            sets[v] = &lanes[v];
            out[v].assign(64, 0.0f);
            outs[v] = out[v].data();
        }
        const std::size_t done = form(sets, outs, 64);
        EXPECT_GT(done, 0u);
        EXPECT_LT(done, 64u);
        for (std::size_t v = 0; v < set_count; ++v) {
            FmOperatorSet alone = pair.together[v];
            std::vector<float> expected(done);
            fm_samples(alone, at[v], false, expected);
            for (std::size_t i = 0; i < done; ++i) EXPECT_TRUE(same_bits(out[v][i], expected[i])) << v << ", " << i;
            EXPECT_TRUE(same_state(lanes[v], alone)) << v;
        }
        EXPECT_TRUE(pair.run(4, 64, at)) << "the chunks around the NaN";
    }
    }
}

// An operator at an infinite level whose envelope holds at 0 puts out NaN whenever it is
// computed: in every algorithm that reaches its readers in some pass, those whose sine is put
// off among them, and the sets in lanes stop where a set alone leaves its compiled passes.
TEST(FmLanes, AnOperatorPuttingOutNaNGivesTheSamplesOfEachAlone) {
    for (std::uint8_t algorithm = 0; algorithm < fm_algorithm_count; ++algorithm) {
        for (float feedback : {0.0f, 0.7f}) {
            for (std::size_t k = 0; k < fm_operator_count; ++k) {
                SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << ", feedback " << feedback
                                                << ", operator " << k);
                std::array<PatchOscillator, set_count> settings = voices_of(algorithm, feedback);
                settings[3].special_params[fm_operator_param(k, 2)] = std::numeric_limits<float>::infinity();
                settings[3].special_params[fm_operator_param(k, 5)] = 0.0f;
                Pair pair(settings);
                EXPECT_TRUE(pair.run(12, 63, pitches));
            }
        }
    }
}

// A full group of eight sets, every lane of the wider rows a set of its own, through attack,
// decay and the held sustain in chunks of uneven lengths, against each set alone.
TEST(FmLanes, AFullGroupGivesTheSamplesOfEachAlone) {
    constexpr std::size_t group = fm_lane_sets;
    for (float feedback : {0.0f, 0.7f}) {
        SCOPED_TRACE(testing::Message() << "feedback " << feedback);
        const std::array<PatchOscillator, set_count> settings = voices_of(0, feedback);
        std::array<FmOperatorSet, group> together;
        std::array<FmOperatorSet, group> alone;
        std::array<float, group> at;
        for (std::size_t v = 0; v < group; ++v) {
            make_fm_operators(together[v], settings[v % set_count], rate);
            reset_fm_operators(together[v]);
            alone[v] = together[v];
            at[v] = 110.0f * static_cast<float>(v + 1);
        }
        for (const std::size_t frames : {63, 17, 8, 64, 63, 63, 63, 63, 40, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63}) {
            std::array<std::vector<float>, group> out;
            std::array<FmChunkRequest, group> requests;
            for (std::size_t v = 0; v < group; ++v) {
                out[v].assign(frames, -9.0f);
                requests[v] = {&together[v], at[v], false, out[v].data()};
            }
            fm_samples_together(requests, frames);
            for (std::size_t v = 0; v < group; ++v) {
                std::vector<float> expected(frames);
                fm_samples(alone[v], at[v], false, expected);
                for (std::size_t i = 0; i < frames; ++i)
                    ASSERT_TRUE(same_bits(out[v][i], expected[i])) << "set " << v << ", sample " << i;
                ASSERT_TRUE(same_state(together[v], alone[v])) << "set " << v;
            }
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
