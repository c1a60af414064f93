// Whole-engine renders of rich patches, compared by a hash of every output sample against the
// output this engine gave when the figures were recorded. Any change to what is heard, however
// small, shows here; a deliberate change of sound must record new figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/modulators/envelope.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/voice/voice_modulation.hpp"
#include "engine/core/tests/config_fixture.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 48000.0f;
constexpr std::size_t block = 256;

ModRoute route(ModSourceKind source, std::uint64_t source_index, ModDest dest, std::uint64_t dest_index, float amount) {
    ModRoute r;
    r.source_kind = source;
    r.source_index = source_index;
    r.dest_code = dest;
    r.dest_index = dest_index;
    r.amount = amount;
    return r;
}

// Every slot sounding (tables, stacks, string, FM), both noise sources, both filters, five
// LFOs of different shapes, shaped and looping envelopes, a dozen routes and several effects.
EngineConfig rich_patch(std::uint8_t analog_model, std::uint8_t digital_kind) {
    EngineConfig c = testing::init_patch_config(rate);
    c.polyphony = 16;
    c.fm_algorithm = 0;
    c.oscillators = default_patch_oscillators();
    for (std::size_t i = 0; i < oscillator_count; ++i) {
        PatchOscillator& o = c.oscillators[i];
        o.on = true;
        o.level = 0.25f;
        o.basic_wave = static_cast<std::uint8_t>(i % 4);
        o.pan = -0.8f + 0.2f * static_cast<float>(i);
        o.pitch = static_cast<float>(i % 3) * 7.0f - 7.0f;
        o.env_level = 40.0f;
        o.initial_level = 60.0f;
        o.velocity = 20.0f;
        o.envelope = envelope_timing(0.002f + 0.01f * static_cast<float>(i), 0.2f, 0.6f, 0.15f);
        o.envelope.attack_curve = 20.0f;
        o.env_source = static_cast<std::uint8_t>(i % 4);
    }
    c.oscillators[1].feedback = 0.3f;
    c.oscillators[2].width = 0.3f;
    c.oscillators[6].variant = 1;
    c.oscillators[7].variant = 4;

    c.noise[0] = NoiseSettings{.level = 0.2f, .pan = 0.3f, .initial_level = 50.0f, .env_level = 40.0f, .kind = 1, .on = true};
    c.noise[1] = NoiseSettings{.level = 0.1f, .pan = 0.7f, .initial_level = 30.0f, .kind = 5, .env_source = 2, .on = true};

    c.envelopes[0] = envelope_timing(0.005f, 0.3f, 0.7f, 0.2f);
    c.envelopes[0].vel_env = 30.0f;
    c.envelopes[1] = envelope_timing(0.05f, 0.4f, 0.2f, 0.3f);
    c.envelopes[1].decay_curve = -30.0f;
    c.envelopes[2] = envelope_timing(0.02f, 0.05f, 0.0f, 0.1f);
    c.envelopes[2].loop_count = envelope_loop_endless;
    c.envelopes[2].stage_loop = 2;
    c.envelopes[3] = envelope_timing(0.3f, 0.5f, 0.4f, 0.4f);
    c.envelopes[3].delay = 0.1f;
    c.envelopes[3].hold = 0.05f;
    c.envelopes[3].quantize = 8;
    c.envelopes[4] = envelope_timing(0.01f, 0.8f, 0.3f, 0.5f);
    c.envelopes[4].invert = true;

    for (std::size_t k = 0; k < lfo_count; ++k) {
        c.lfos[k].wave = static_cast<std::uint8_t>(2 * k + 1);
        c.lfos[k].rate = 0.7f + 1.9f * static_cast<float>(k);
        c.lfos[k].phase = 0.1f * static_cast<float>(k);
    }
    c.lfos[0].dest = 1;  // pitch
    c.lfos[0].amount = 0.3f;
    c.lfos[1].fade_in = 0.4f;
    c.lfos[2].smooth = 0.5f;
    c.lfos[3].delay = 0.2f;
    c.lfos[4].step_count = 5;
    c.lfos[4].step_values = {0.5f, -0.25f, 1.0f, -1.0f, 0.0f};
    c.lfos[4].wave = 10;

    c.digital_filter.bypass = false;
    c.digital_filter.kind = digital_kind;
    c.digital_filter.cutoff = 80.0f;
    c.digital_filter.reso = 50.0f;
    c.digital_filter.env_amt = 20.0f;
    c.digital_filter.lfo_amt = 6.0f;
    c.analog_filter.bypass = false;
    c.analog_filter.model = analog_model;
    c.analog_filter.cutoff = 95.0f;
    c.analog_filter.reso = 60.0f;
    c.analog_filter.pre_drive = 30.0f;
    c.analog_filter.env_amt = 10.0f;
    c.vca.lfo3_amount = 12.0f;
    c.analog_amount = 0.3f;
    c.ring_amount = 0.1f;

    c.routes = {builtin_level_route(),
                route(source_envelope, 2, dest_d_cutoff, 0, 15.0f),
                route(source_lfo, 3, dest_a_cutoff, 0, 8.0f),
                route(source_osc_envelope, 8, dest_noise_level, 1, 0.3f),
                route(source_envelope, 4, dest_osc_ratio, 2, 2.0f),
                route(source_lfo_unipolar, 1, dest_osc_width, 2, 0.2f),
                route(source_velocity, 0, dest_osc_detune, 3, 0.4f),
                route(source_envelope, 4, dest_lfo_rate, 1, 3.0f),
                route(source_lfo, 2, dest_lfo_level, 0, -0.5f),
                route(source_voice_random, 0, dest_pan, 0, 0.1f),
                route(source_keytrack, 0, dest_osc_feedback, 1, 0.2f),
                route(source_constant, 0, dest_scan, 0, 3.0f)};

    c.effects.chorusOn = c.effects.phaserOn = c.effects.delayOn = c.effects.reverbOn = c.effects.eqOn = true;
    set_sample_rate(c, rate);
    return c;
}

// The same patch with the fifth LFO and the fourth general and second noise envelopes newly
// read (nothing read them before) and a carrier turned off: they must now give what they would
// have given had they always been read.
EngineConfig swapped_patch(std::uint8_t analog_model, std::uint8_t digital_kind) {
    EngineConfig c = rich_patch(analog_model, digital_kind);
    c.routes.push_back(route(source_lfo, 4, dest_pitch, 0, 0.5f));
    c.routes.push_back(route(source_envelope, 3, dest_d_cutoff, 0, 20.0f));
    c.routes.push_back(route(source_osc_envelope, 5, dest_ring, 0, 0.3f));
    c.oscillators[5].on = false;
    c.noise[1].env_source = 0;
    c.lfos[4].dest = 5;  // pan
    c.lfos[4].amount = 0.2f;
    return c;
}

std::uint64_t fnv1a(std::uint64_t h, std::span<const float> samples) {
    for (float s : samples) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(s);
        for (int b = 0; b < 4; ++b) {
            h ^= bits & 0xFFu;
            h *= 0x100000001B3ull;
            bits >>= 8;
        }
    }
    return h;
}

// Sixteen notes with different velocities, half released after a second, a configuration
// swap after 1.5 s, two seconds in all.
struct Rendered {
    std::uint64_t hash;
    float peak;
};

Rendered render_hash(const EngineConfig& first, EngineConfig next) {
    reset_seed_counters_for_testing();
    Engine engine = new_engine(first);
    for (int i = 0; i < 16; ++i) note_on(engine, static_cast<std::uint8_t>(36 + 3 * i), 0.4f + 0.035f * static_cast<float>(i));
    std::vector<float> left(block), right(block);
    std::uint64_t h = 0xCBF29CE484222325ull;
    float peak = 0.0f;
    constexpr std::size_t blocks = 2 * 48000 / block;
    for (std::size_t b = 0; b < blocks; ++b) {
        if (b == blocks / 2) {
            for (int i = 0; i < 16; i += 2) note_off(engine, static_cast<std::uint8_t>(36 + 3 * i));
        }
        if (b == 3 * blocks / 4) set_config(engine, next);
        render_block(engine, left, right);
        h = fnv1a(h, left);
        h = fnv1a(h, right);
        for (std::size_t i = 0; i < block; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return {h, peak};
}

TEST(RenderGolden, RichPatchesRenderTheRecordedSamples) {
    struct Case {
        std::uint8_t analog_model;
        std::uint8_t digital_kind;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {0, 14, 15680225779781245540ull},
        {1, 3, 4236708340240837352ull},
        {2, 17, 10366797049733983175ull},
        {3, 8, 4061527563709857663ull},
    };
    for (const Case& c : cases) {
        const Rendered r = render_hash(rich_patch(c.analog_model, c.digital_kind), swapped_patch(c.analog_model, c.digital_kind));
        EXPECT_EQ(r.hash, c.hash) << "analog model " << int(c.analog_model) << ", digital kind " << int(c.digital_kind);
        EXPECT_GT(r.peak, 0.05f);
        EXPECT_LE(r.peak, 1.0f);
    }
}

// Four frames of a bright wave on a few levels, each level keeping fewer harmonics.
SharedWavetable test_wavetable() {
    auto table = std::make_shared<LoadedWavetable>();
    table->frame_count = 4;
    constexpr std::uint64_t length = 256;
    const float top_ratios[] = {0.01f, 0.04f, 0.12f, 0.5f};
    for (std::size_t level = 0; level < 4; ++level) {
        MipLevel lv;
        lv.table_length = length;
        lv.harmonics = 24 >> level;
        lv.top_ratio = top_ratios[level];
        for (std::uint64_t f = 0; f < table->frame_count; ++f) {
            for (std::uint64_t i = 0; i < length; ++i) {
                float v = 0.0f;
                for (std::uint64_t h = 1; h <= lv.harmonics; ++h) {
                    const double x = 2.0 * std::numbers::pi * static_cast<double>(h * i) / static_cast<double>(length);
                    v += static_cast<float>(std::sin(x + 0.3 * static_cast<double>(f * h))) / static_cast<float>(h + f);
                }
                lv.samples.push_back(0.5f * v);
            }
        }
        table->levels.push_back(std::move(lv));
    }
    return table;
}

// The rich patch with plain slots made modulators of the others in each mode, stacks of every
// shape and of a wavetable, and FM algorithms of long chains and none.
EngineConfig modulated_patch(std::uint64_t slot_algorithm, std::uint8_t first_mode, std::uint8_t second_mode,
                             std::uint8_t fm_variant, float fm_feedback) {
    EngineConfig c = rich_patch(static_cast<std::uint8_t>(slot_algorithm % 4), static_cast<std::uint8_t>(slot_algorithm % 18));
    c.fm_algorithm = slot_algorithm;
    c.fm_index = 0.4f;
    c.oscillators[1].mode = first_mode;
    c.oscillators[2].mode = second_mode;
    c.oscillators[0].basic_wave = 3;
    c.oscillators[3].basic_wave = 2;
    c.oscillators[4].basic_wave = 3;
    const SharedWavetable table = test_wavetable();
    for (std::size_t slot : {std::size_t{2}, std::size_t{5}}) {
        c.oscillators[slot].has_table = true;
        c.oscillators[slot].table = table;
        c.oscillators[slot].table_position = 1.3f;
    }
    c.oscillators[7].variant = fm_variant;
    c.oscillators[7].special_params[0] = fm_feedback;
    c.oscillators[7].special_params[fm_operator_param(1, 0)] = 2.0f;
    c.oscillators[7].special_params[fm_operator_param(3, 0)] = 3.5f;
    c.oscillators[7].special_params[fm_operator_param(4, 1)] = 7.0f;
    return c;
}

// After the swap the modulators change mode and a stack and a plain slot are switched off.
EngineConfig modulated_swap(std::uint64_t slot_algorithm, std::uint8_t first_mode, std::uint8_t second_mode,
                            std::uint8_t fm_variant, float fm_feedback) {
    EngineConfig c = modulated_patch(slot_algorithm, second_mode, first_mode, fm_variant, fm_feedback);
    c.oscillators[4].on = false;
    c.oscillators[0].on = false;
    c.oscillators[7].special_params[0] = 1.0f - fm_feedback;
    return c;
}

TEST(RenderGolden, ModulatorSlotsStacksAndFmAlgorithmsRenderTheRecordedSamples) {
    struct Case {
        std::uint64_t slot_algorithm;  // which slots are carriers
        std::uint8_t first_mode, second_mode;
        std::uint8_t fm_variant;
        float fm_feedback;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {13, 0, 3, 0, 0.3f, 16239423371739865572ull},   // slots 2 and 3 modulate: phase, pulse width
        {13, 4, 1, 17, 0.9f, 9327273476379775473ull},  // sync, frequency
        {13, 5, 2, 15, 0.0f, 7693703972203999293ull},  // square distortion, ring
        {13, 6, 7, 31, 0.5f, 245207285237308659ull},  // saw and pulse distortion; FM without pairs
        {3, 1, 0, 9, 0.7f, 11515323108715374873ull},    // slots 1 to 3 and 5 to 8 carriers
    };
    for (const Case& c : cases) {
        const Rendered r = render_hash(modulated_patch(c.slot_algorithm, c.first_mode, c.second_mode, c.fm_variant, c.fm_feedback),
                                       modulated_swap(c.slot_algorithm, c.first_mode, c.second_mode, c.fm_variant, c.fm_feedback));
        EXPECT_EQ(r.hash, c.hash) << "slots " << c.slot_algorithm << ", modes " << int(c.first_mode) << " "
                                  << int(c.second_mode) << ", FM " << int(c.fm_variant);
        EXPECT_GT(r.peak, 0.05f);
        EXPECT_LE(r.peak, 1.0f);
    }
}

}  // namespace
}  // namespace tamberline::engine
