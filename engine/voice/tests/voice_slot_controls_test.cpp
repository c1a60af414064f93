#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/tables/table_sample.hpp"
#include "engine/voice/source_settings.hpp"
#include "engine/voice/voice.hpp"
#include "engine/voice/voice_oscillators.hpp"

namespace tamberline::engine {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// What a setting, a route sum or an envelope can bring: ordinary values, both zeros, shifts at
// and just past the semitone threshold, the clamp ends and beyond, huge values, ±∞ and NaN.
constexpr std::array<float, 20> values = {0.0f,   -0.0f, 0.3f,   -0.7f,  1.0f,   12.0f,  -24.0f,
                                          0.00005f, 0.0002f, 0.02f, 0.98f, 2.0f,   127.0f, 128.5f,
                                          -200.0f, 3e38f, -3e38f, inf,    -inf,   nan};

float pick(std::size_t i) { return values[i % values.size()]; }

using Row = std::array<float, oscillator_count> SlotControls::*;
constexpr std::array<std::pair<Row, const char*>, 9> rows = {{
    {&SlotControls::ratio, "ratio"},
    {&SlotControls::amplitude, "amplitude"},
    {&SlotControls::increment, "increment"},
    {&SlotControls::frequency, "frequency"},
    {&SlotControls::feedback, "feedback"},
    {&SlotControls::width, "width"},
    {&SlotControls::detune, "detune"},
    {&SlotControls::mix_level, "mix_level"},
    {&SlotControls::carrier_increment, "carrier_increment"},
}};

// Every control holds a mark of its own, so a lane that should be left alone shows if it was not.
std::unique_ptr<SlotControls> marked() {
    auto c = std::make_unique<SlotControls>();
    float mark = 1000.0f;
    for (const auto& [row, name] : rows)
        for (float& x : (*c).*row) x = mark++;
    c->scan = -1.0f;
    return c;
}

// The bits of a value; every NaN alike, since the compiler may put the operands of a sum or a
// product either way round, and that alone picks which operand's NaN comes out.
std::uint32_t bits(float x) { return x != x ? 0x7FC00000u : std::bit_cast<std::uint32_t>(x); }

void expect_same_bits(const SlotControls& want, const SlotControls& got, const std::string& where) {
    for (const auto& [row, name] : rows)
        for (std::size_t k = 0; k < oscillator_count; ++k)
            EXPECT_EQ(bits((want.*row)[k]), bits((got.*row)[k]))
                << where << ": " << name << " of slot " << k << " is " << (got.*row)[k] << ", not " << (want.*row)[k];
    EXPECT_EQ(bits(want.scan), bits(got.scan)) << where;
}

// Case `n` of the table: slots of every kind on and off, each envelope source, modulators in
// pulse-width mode with square carriers, and settings drawn from `values`.
void set_up(Voice& voice, std::size_t n) {
    voice.velocity = 0.25f * static_cast<float>(n % 5);
    voice.poly_pressure = 0.5f * static_cast<float>(n % 3);
    voice.sample_rate = n % 2 == 0 ? 48000.0f : 44100.0f;
    for (std::size_t k = 0; k < oscillator_count; ++k) {
        OscillatorState& osc = voice.oscs[k];
        const std::size_t at = n * 7 + k * 3;
        osc.source.kind = static_cast<std::uint8_t>((n + k) % 4);
        osc.on = ((n * 5 + k) % 3) != 0;
        voice.slot_on[k] = ((n + k) % 3) != 1;
        osc.has_table = false;
        osc.shape = k % 2 == 0 ? basic_wave_square : 0;
        osc.mode = static_cast<std::uint8_t>((n + k) % 8);
        osc.env_source = static_cast<std::uint8_t>((n + 2 * k) % 6);
        osc.env_level = pick(at);
        osc.initial_level = pick(at + 1);
        osc.velocity_amount = pick(at + 2) * 64.0f;
        osc.polyat_amount = pick(at + 3);
        osc.phase_inc = pick(at + 4) * 0.01f;
        osc.feedback = pick(at + 5);
        osc.width = pick(at + 6);
        osc.level = pick(at + 7);
    }
    plan_slot_roles(voice);
}

void set_frame(ModFrame& frame, ModSums& sums, std::size_t n, std::size_t t) {
    for (std::size_t i = 0; i < frame.env_raw.size(); ++i) frame.env_raw[i] = pick(n + 3 * t + i);
    for (std::size_t i = 0; i < frame.source_env.size(); ++i) frame.source_env[i] = pick(n * 3 + t + 2 * i);
    // Most frames leave the ratios alone, as most patches do; others move every slot's.
    for (std::size_t i = 0; i < sums.values.size(); ++i) sums[i] = pick(n * 11 + t * 5 + i * 7);
    if ((n + t) % 3 != 0)
        for (std::size_t k = 0; k < oscillator_count; ++k) sums[mod_sum::osc_ratio + k] = k % 2 == 0 ? 0.0f : -0.0f;
}

using ControlsForm = void (*)(const Voice&, const ModFrame&, const ModSums&, float, float, SlotControls&);

TEST(SlotControls, LanesGiveTheSlotBySlotBitsAndLeaveOtherLanesAlone) {
    constexpr std::array<float, 6> pitch_ratios = {1.0f, 0.5f, 2.0f, 0.0f, inf, nan};
    for (const auto& [form, form_name] : {std::pair<ControlsForm, const char*>{oscillator_controls, "chosen"},
                                          {oscillator_controls_baseline, "baseline"}}) {
        for (std::size_t n = 0; n < 120; ++n) {
            auto voice = std::make_unique<Voice>();
            set_up(*voice, n);
            auto want = marked();
            auto got = marked();
            ModFrame frame;
            ModSums sums;
            // The first frame goes slot by slot, the next ones in the lanes with the settings gathered.
            for (std::size_t t = 0; t < 4; ++t) {
                set_frame(frame, sums, n, t);
                const float pitch = pitch_ratios[(n + t) % pitch_ratios.size()];
                const float scan = pick(n + t);
                oscillator_controls_scalar(*voice, frame, sums, pitch, scan, *want);
                form(*voice, frame, sums, pitch, scan, *got);
                expect_same_bits(*want, *got,
                                 std::string(form_name) + " case " + std::to_string(n) + " frame " + std::to_string(t));
            }
        }
    }
}

TEST(SlotControls, GlidingOrForgottenSettingsAreReadAgain) {
    for (std::size_t n = 0; n < 12; ++n) {
        auto voice = std::make_unique<Voice>();
        set_up(*voice, n);
        auto want = marked();
        auto got = marked();
        ModFrame frame;
        ModSums sums;
        for (std::size_t t = 0; t < 6; ++t) {
            // Frames 2 and 3 glide a setting; after frame 4 the settings change and are forgotten.
            voice->setting_ramps.total = (t == 2 || t == 3) ? 10u : 0u;
            if (t >= 2) {
                for (OscillatorState& osc : voice->oscs) {
                    osc.level = 0.1f * static_cast<float>(t);
                    osc.phase_inc = 0.001f * static_cast<float>(t);
                    osc.initial_level = 20.0f * static_cast<float>(t);
                }
            }
            if (t == 5) {
                set_up(*voice, n + 1);
                forget_slot_settings(*got);
            }
            set_frame(frame, sums, n, t);
            oscillator_controls_scalar(*voice, frame, sums, 1.0f, 0.0f, *want);
            oscillator_controls(*voice, frame, sums, 1.0f, 0.0f, *got);
            expect_same_bits(*want, *got, "case " + std::to_string(n) + " frame " + std::to_string(t));
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
