// Voices of a group step their read LFOs side by side before their chunks take them: rendered
// together they must give, bit for bit, what each gives alone with every frame worked out on
// its own.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/voice/tests/voice_rig.hpp"
#include "engine/voice/voice_modulation.hpp"

namespace tamberline::engine {
namespace {

using testing::VoiceRig;

constexpr std::size_t voice_count = 7;  // a group of eight but one: a pass of four lanes and one of three

struct GroupCase {
    const char* what;
    std::function<void(EngineConfig&)> shape;
};

// Renders the voices of `config` together and, frame by frame, each alone; false at the first
// frame whose bits differ. Each voice's LFOs start at phases of their own, and some voices take
// another shape or rate, so lanes and lone steps meet in one group; the notes pass through their
// attack, a release of some and a steal fade, in blocks of uneven lengths.
void expect_together_as_alone(const EngineConfig& config) {
    VoiceRig together_rig(config);
    VoiceRig alone_rig(config);
    auto build = [&](VoiceRig& rig, std::vector<std::unique_ptr<Voice>>& voices, bool frame_by_frame) {
        reset_seed_counters_for_testing();
        for (std::size_t v = 0; v < voice_count; ++v) {
            voices.push_back(std::make_unique<Voice>(config.sample_rate));
            Voice& voice = *voices.back();
            build_voice(voice, config, rig.tables, static_cast<std::uint8_t>(48 + 4 * v), 0.8f, 0, std::nullopt, 0.0f,
                        rig.retired);
            voice.frame_by_frame = frame_by_frame;
            for (std::size_t k = 0; k < lfo_count; ++k)
                voice.lfos[k].phase = 0.999 - 0.137 * static_cast<double>((v + k) % voice_count);
            if (v == 2 || v == 3) voice.lfos[0].wave = lfo_wave::triangle;
            if (v == 5) voice.lfos[0].rate *= 3.0f;
        }
    };
    std::vector<std::unique_ptr<Voice>> together, alone;
    build(together_rig, together, false);
    build(alone_rig, alone, true);
    std::array<Voice*, voice_count> group;
    for (std::size_t v = 0; v < voice_count; ++v) group[v] = together[v].get();
    std::vector<float> left(256), right(256), left_alone(256), right_alone(256);
    std::array<bool, voice_count> bad{};
    const std::size_t blocks[] = {256, 100, 64, 37, 1, 129};
    float loudest = 0.0f;
    for (std::size_t b = 0, at = 0; at < 24000; ++b) {
        const std::size_t n = blocks[b % std::size(blocks)];
        if (at >= 15000 && at < 15000 + n) {
            for (std::size_t v : {1u, 4u}) {
                release_voice(*together[v]);
                release_voice(*alone[v]);
            }
            together[6]->fade_step = alone[6]->fade_step = 1.0f / 3000.0f;
        }
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::fill(left_alone.begin(), left_alone.end(), 0.0f);
        std::fill(right_alone.begin(), right_alone.end(), 0.0f);
        render_voices_guarded(group, std::span<float>(left).first(n), std::span<float>(right).first(n), 1.0f, bad);
        for (const auto& voice : alone)
            render_voice(*voice, std::span<float>(left_alone).first(n), std::span<float>(right_alone).first(n), 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), std::bit_cast<std::uint32_t>(left_alone[i])) << "frame " << at + i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), std::bit_cast<std::uint32_t>(right_alone[i]))
                << "frame " << at + i;
            loudest = std::max(loudest, std::fabs(left[i]));
        }
        at += n;
    }
    for (std::size_t v = 0; v < voice_count; ++v) {
        EXPECT_FALSE(bad[v]);
        for (std::size_t k = 0; k < lfo_count; ++k) {
            EXPECT_EQ(together[v]->lfos[k].phase, alone[v]->lfos[k].phase) << "voice " << v << " LFO " << k;
            EXPECT_EQ(together[v]->lfos[k].time, alone[v]->lfos[k].time) << "voice " << v << " LFO " << k;
        }
    }
    EXPECT_GT(loudest, 0.001f);
}

// The init patch's LFO on the cutoff (the slots held, the filter moving), and sounds whose LFOs
// move the slots too (every control moving): on the pitch, through routes, one fading in, one
// whose rate a route holds at another value and one whose rate another LFO moves.
TEST(VoiceGroupLfos, VoicesSteppingTheirLfosTogetherRenderAsEachAlone) {
    const GroupCase cases[] = {
        {"LFO 1 on the cutoff",
         [](EngineConfig& c) {
             c.lfos[0].dest = 2;  // the cutoff
             c.lfos[0].amount = 800.0f;
             c.digital_filter.bypass = false;
             c.digital_filter.cutoff = 70.0f;
             c.digital_filter.reso = 40.0f;
         }},
        {"LFO 1 on the cutoff, both filters and a moving envelope",
         [](EngineConfig& c) {
             c.lfos[0].dest = 2;
             c.lfos[0].amount = 300.0f;
             c.lfos[1].rate = 0.3f;
             c.digital_filter.bypass = false;
             c.analog_filter.bypass = false;
             c.analog_filter.cutoff = 80.0f;
             c.analog_filter.lfo_amt = 20.0f;
             c.envelopes[0] = envelope_timing(0.01f, 0.3f, 0.5f, 0.1f);
         }},
        {"vibrato and LFO routes to the pan and a slot's width",
         [](EngineConfig& c) {
             c.lfos[0].dest = 1;
             c.lfos[0].amount = 0.3f;
             c.lfos[0].rate = 5.0f;
             c.lfos[2].rate = 0.2f;
             c.lfos[3].rate = 7.0f;
             c.lfos[3].delay = 0.02f;
             c.lfos[3].fade_in = 0.1f;
             c.oscillators[0].basic_wave = 2;
             c.routes.push_back(ModRoute{.dest_code = dest_pan, .source_kind = source_lfo, .source_index = 2,
                                         .amount = 0.4f});
             c.routes.push_back(ModRoute{.dest_code = dest_osc_width, .source_kind = source_lfo, .source_index = 3,
                                         .amount = 0.2f});
         }},
        {"rates held by a constant route and moved by another LFO",
         [](EngineConfig& c) {
             c.lfos[0].dest = 1;
             c.lfos[0].amount = 0.2f;
             c.lfos[1].rate = 0.5f;
             c.lfos[2].rate = 3.0f;
             c.routes.push_back(ModRoute{.dest_code = dest_lfo_rate, .dest_index = 0, .source_kind = source_constant,
                                         .amount = 2.0f});
             c.routes.push_back(ModRoute{.dest_code = dest_lfo_rate, .dest_index = 2, .source_kind = source_lfo,
                                         .source_index = 1, .amount = 4.0f});
             c.routes.push_back(ModRoute{.dest_code = dest_d_cutoff, .source_kind = source_lfo, .source_index = 2,
                                         .amount = 10.0f});
         }},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.what);
        EngineConfig config = testing::init_patch_config();
        c.shape(config);
        set_sample_rate(config, config.sample_rate);
        expect_together_as_alone(config);
    }
}

}  // namespace
}  // namespace tamberline::engine
