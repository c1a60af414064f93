// The super stack's lane forms (baseline and the one chosen for this processor) against the
// copy-by-copy form: every output sample and every phase equal bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/voice/super_stack.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 48000.0f;

using StackForm = StereoSample (*)(SuperStack&, const BasicWaveTables*, float, float);

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// A ramp per frame, each frame a different offset, so that blending frames matters.
SharedWavetable test_wavetable(std::uint64_t length, std::uint64_t frames) {
    auto table = std::make_shared<LoadedWavetable>();
    table->frame_count = frames;
    for (std::uint64_t level = 0; level < 3; ++level) {
        MipLevel lv;
        lv.table_length = length;
        lv.top_ratio = 0.05f * static_cast<float>(level + 1);
        for (std::uint64_t f = 0; f < frames; ++f)
            for (std::uint64_t i = 0; i < length; ++i)
                lv.samples.push_back(std::sin(static_cast<float>(i * (level + 1)) * 0.37f) + 0.1f * static_cast<float>(f));
        table->levels.push_back(std::move(lv));
    }
    return table;
}

struct StackCase {
    const char* name;
    std::uint8_t shape;
    SharedWavetable table;
    float table_position;
    bool no_tables;
};

// One frame's inputs: the increment and detune route the voice hands over, and settings a
// glide writes straight into the stack.
struct FrameInput {
    float increment;
    float detune_mod;
};

// The frames of one run: held, gliding through the band-limited levels, a vibrato that stays
// within the level's 1 %, a moving detune route, and increments above a cycle per sample.
std::vector<FrameInput> frame_inputs() {
    std::vector<FrameInput> in;
    for (int i = 0; i < 300; ++i) in.push_back({220.0f / rate, 0.0f});
    for (int i = 0; i < 600; ++i) in.push_back({(30.0f + 30.0f * static_cast<float>(i)) / rate, 0.0f});
    for (int i = 0; i < 300; ++i) in.push_back({(440.0f + 3.0f * std::sin(0.05f * static_cast<float>(i))) / rate, 0.0f});
    for (int i = 0; i < 300; ++i) in.push_back({880.0f / rate, 0.6f * std::sin(0.02f * static_cast<float>(i))});
    for (int i = 0; i < 50; ++i) in.push_back({1.7f + 0.01f * static_cast<float>(i), 0.0f});
    in.push_back({1e-7f, std::numeric_limits<float>::quiet_NaN()});
    in.push_back({std::numeric_limits<float>::infinity(), -2.0f});
    for (int i = 0; i < 20; ++i) in.push_back({330.0f / rate, 0.1f});
    return in;
}

// Phases a stack can reach only at the edges: just below 1, exactly 1, tiny negatives whose wrap
// rounds to 1, values of several cycles, and non-finite ones.
void set_edge_phases(SuperStack& stack) {
    const float edge[] = {0.99999994f, 1.0f, -1e-9f, 3.75f, -2.5f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    for (std::size_t j = 0; j < stack_copy_count; ++j) stack.phases[j] = edge[j];
}

using ChunkForm = void (*)(SuperStack&, const BasicWaveTables*, std::span<const float>, std::span<const float>,
                          std::span<StereoSample>);

// `form` takes frames one at a time; `chunk_form`, when given, takes them in chunks of uneven
// sizes, each ending before the frames where the settings or tables change.
void expect_forms_agree(const StackCase& c, StackForm form, bool edge_phases, ChunkForm chunk_form = nullptr) {
    const SharedBasicWaveTables tables = basic_tables_for_rate(rate);
    prepare_basic_tables(44100.0f);
    const SharedBasicWaveTables other_tables = basic_tables_for_rate(44100.0f);
    const BasicWaveTables* t = c.no_tables ? nullptr : tables.get();
    const SharedWavetable swapped_table = test_wavetable(128, 2);
    PatchOscillator osc = default_patch_oscillator(3);
    osc.basic_wave = c.shape;
    osc.has_table = c.table != nullptr;
    osc.table = c.table;
    osc.table_position = c.table_position;
    SuperStack by_copy;
    make_super_stack(by_copy, osc, 220.0f, rate);
    seed_stack_phases(by_copy, 5, 60, 3);
    if (edge_phases) set_edge_phases(by_copy);
    SuperStack lanes = by_copy;

    const std::vector<FrameInput> in = frame_inputs();
    const std::size_t chunk_sizes[] = {64, 1, 63, 37, 2, 64};
    std::size_t chunk_start = 0;
    std::size_t chunk_end = 0;
    std::size_t chunks = 0;
    std::vector<StereoSample> chunk(64);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i == 700) {  // a glide writes the detune and a side gain between frames
            by_copy.detune = lanes.detune = 0.9f;
            by_copy.copy_left[4] = lanes.copy_left[4] = 0.123f;
        }
        if (i == 1000) {  // a sounding note takes another wave: a basic shape for a table, a table for a shape
            PatchOscillator other = osc;
            other.has_table = c.table == nullptr;
            other.table = c.table == nullptr ? swapped_table : nullptr;
            other.basic_wave = basic_wave_square;
            super_stack_apply_settings(by_copy, other);
            super_stack_apply_settings(lanes, other);
        }
        if (i == 1400 && t != nullptr) t = other_tables.get();  // another rate's tables
        const StereoSample a = super_stack_sample_by_copy(by_copy, t, in[i].increment, in[i].detune_mod);
        StereoSample b;
        if (chunk_form == nullptr) {
            b = form(lanes, t, in[i].increment, in[i].detune_mod);
        } else {
            if (i == chunk_end) {
                std::size_t end = std::min(in.size(), i + chunk_sizes[chunks++ % std::size(chunk_sizes)]);
                for (const std::size_t change : {700u, 1000u, 1400u})
                    if (i < change && end > change) end = change;
                std::vector<float> increments, detunes;
                for (std::size_t f = i; f < end; ++f) {
                    increments.push_back(in[f].increment);
                    detunes.push_back(in[f].detune_mod);
                }
                chunk_form(lanes, t, increments, detunes, std::span<StereoSample>(chunk).first(end - i));
                chunk_start = i;
                chunk_end = end;
            }
            b = chunk[i - chunk_start];
        }
        ASSERT_EQ(bits(a.left), bits(b.left)) << "frame " << i;
        ASSERT_EQ(bits(a.right), bits(b.right)) << "frame " << i;
        if (chunk_form != nullptr && i + 1 != chunk_end) continue;
        for (std::size_t j = 0; j < stack_copy_count; ++j)
            ASSERT_EQ(bits(by_copy.phases[j]), bits(lanes.phases[j])) << "frame " << i << " copy " << j;
    }
}

std::vector<StackCase> stack_cases() {
    return {
        {"sine", basic_wave_sine, nullptr, 0.0f, false},
        {"triangle", basic_wave_triangle, nullptr, 0.0f, false},
        {"saw", basic_wave_saw, nullptr, 0.0f, false},
        {"square", basic_wave_square, nullptr, 0.0f, false},
        {"unknown shape code plays the sine", 9, nullptr, 0.0f, false},
        {"saw without tables", basic_wave_saw, nullptr, 0.0f, true},
        {"square without tables", basic_wave_square, nullptr, 0.0f, true},
        {"sine without tables", basic_wave_sine, nullptr, 0.0f, true},
        {"wavetable between frames", 0, test_wavetable(256, 4), 1.4f, false},
        {"wavetable past its last frame", 0, test_wavetable(64, 3), 7.0f, false},
        {"wavetable of one sample", 0, test_wavetable(1, 2), 0.5f, false},
        {"empty wavetable", 0, std::make_shared<LoadedWavetable>(), 0.0f, false},
    };
}

TEST(SuperStackLanes, EveryWaveGivesTheCopyByCopyResultInBothLaneForms) {
    const std::vector<StackCase> cases = stack_cases();
    const struct {
        const char* name;
        StackForm form;
    } forms[] = {{"baseline", super_stack_sample_baseline}, {"chosen", super_stack_sample}};
    for (const auto& form : forms) {
        for (const StackCase& c : cases) {
            for (const bool edge : {false, true}) {
                SCOPED_TRACE(::testing::Message() << form.name << ", " << c.name << (edge ? ", edge phases" : ""));
                expect_forms_agree(c, form.form, edge);
            }
        }
    }
}

// A chunk of frames in one call gives what the frames give one at a time, in both lane forms.
TEST(SuperStackLanes, ChunksOfFramesGiveTheCopyByCopyResultInBothLaneForms) {
    const struct {
        const char* name;
        ChunkForm form;
    } forms[] = {{"baseline", super_stack_samples_baseline}, {"chosen", super_stack_samples}};
    for (const auto& form : forms) {
        for (const StackCase& c : stack_cases()) {
            for (const bool edge : {false, true}) {
                SCOPED_TRACE(::testing::Message() << form.name << ", " << c.name << (edge ? ", edge phases" : ""));
                expect_forms_agree(c, nullptr, edge, form.form);
            }
        }
    }
}

// The level and high-pass follow the pitch once it has moved more than 1 % from the one they
// were chosen for, at that frame, however long the pitch held before.
TEST(SuperStackLanes, PitchMovesBeyondOnePercentReachTheLevelAtTheirFrame) {
    const SharedBasicWaveTables tables = basic_tables_for_rate(rate);
    SuperStack stack;
    make_super_stack(stack, default_patch_oscillator(3), 1000.0f, rate);
    const float held = 1000.0f / rate;
    for (int i = 0; i < 100; ++i) super_stack_sample(stack, tables.get(), held, 0.0f);
    EXPECT_EQ(stack.cached_freq, held);
    const float coef = stack.high_pass[0].coef;
    super_stack_sample(stack, tables.get(), held * 1.005f, 0.0f);
    super_stack_sample(stack, tables.get(), held * 1.005f, 0.0f);
    EXPECT_EQ(stack.cached_freq, held);
    super_stack_sample(stack, tables.get(), held * 1.02f, 0.0f);
    EXPECT_EQ(stack.cached_freq, held * 1.02f);
    EXPECT_NE(stack.high_pass[0].coef, coef);
    super_stack_sample(stack, tables.get(), held, 0.0f);
    EXPECT_EQ(stack.cached_freq, held);
    EXPECT_EQ(stack.high_pass[0].coef, coef);
}

// A detune written into a sounding stack (as a glide does) or a detune route that moves spreads
// the copies from the frame it arrives on.
TEST(SuperStackLanes, DetuneChangesSpreadTheCopiesFromTheirFrame) {
    const SharedBasicWaveTables tables = basic_tables_for_rate(rate);
    SuperStack held;
    make_super_stack(held, default_patch_oscillator(3), 440.0f, rate);
    seed_stack_phases(held, 2, 64, 4);
    SuperStack moved = held;
    const float increment = 440.0f / rate;
    for (int i = 0; i < 50; ++i) {
        const StereoSample a = super_stack_sample(held, tables.get(), increment, 0.0f);
        const StereoSample b = super_stack_sample(moved, tables.get(), increment, 0.0f);
        ASSERT_EQ(bits(a.left), bits(b.left));
    }
    moved.detune = 0.8f;
    super_stack_sample(held, tables.get(), increment, 0.0f);
    super_stack_sample(moved, tables.get(), increment, 0.0f);
    EXPECT_EQ(moved.spread, stack_spread(0.8f));
    EXPECT_NE(moved.phases, held.phases);
    super_stack_sample(moved, tables.get(), increment, 0.15f);
    EXPECT_EQ(moved.spread, stack_spread(0.8f + 0.15f));
}

}  // namespace
}  // namespace tamberline::engine
