// A live change must not click or zip: the high-passed burst of a change in one swap, and of a
// slow turn in 20 swaps, stays within 6 dB of the same change ramped over 200 ms by the host.
// Voice settings, the layer's pan and level, the final gain, effect settings and the cloud's mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/voice_setting_glide.hpp"
#include "engine/core/tests/config_fixture.hpp"
#include "engine/filters/digital_filter.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "engine/tables/basic_wave_tables.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 48000.0f;
constexpr std::size_t block = 256;
constexpr double change_at = 0.5;   // seconds of held note before the change
constexpr double total = 0.95;      // seconds rendered

// One setting between two values: `set` writes a position 0..1 of the way into a configuration
// (and the engine, for the final gain).
struct Change {
    std::string name;
    std::function<void(EngineConfig&, float)> set_config_value;
    bool final_gain = false;
};

enum class Turn { one_step, twenty_steps, ramped, ramped_20ms };

EngineConfig held_sine() {
    EngineConfig config = testing::init_patch_config(rate);
    config.digital_filter.bypass = false;  // open unless a change sets it
    return config;
}

// Renders a held sine at note 60 with the change applied as configuration swaps between blocks.
std::vector<float> render_turn(const Change& change, Turn turn) {
    reset_seed_counters_for_testing();
    EngineConfig start = held_sine();
    change.set_config_value(start, 0.0f);
    Engine engine = new_engine(start);
    note_on(engine, 60, 0.8f);
    const auto frames = static_cast<std::size_t>(total * rate);
    const auto first = static_cast<std::size_t>(change_at * rate);
    std::vector<float> left(frames), right(frames);
    float applied = 0.0f;
    for (std::size_t at = 0; at < frames; at += block) {
        float position = applied;
        const double t = (static_cast<double>(at) - static_cast<double>(first)) / rate;
        if (t >= 0.0) {
            if (turn == Turn::one_step) position = 1.0f;
            if (turn == Turn::twenty_steps) position = static_cast<float>(std::min(std::floor(t / 0.01) + 1.0, 20.0) / 20.0);
            if (turn == Turn::ramped) position = static_cast<float>(std::min(t / 0.2, 1.0));
            if (turn == Turn::ramped_20ms) position = static_cast<float>(std::min(t / 0.02, 1.0));
        }
        if (position != applied) {
            applied = position;
            if (change.final_gain) {
                apply_final_gain(engine, 1.0f - 0.5f * position);
            } else {
                EngineConfig next = held_sine();
                change.set_config_value(next, position);
                set_config(engine, next);
            }
        }
        const std::size_t n = std::min(block, frames - at);
        render_block(engine, std::span<float>(left).subspan(at, n), std::span<float>(right).subspan(at, n));
    }
    return left;
}

// Peak over the change of a 2 ms mean square of the signal high-passed at `corner` Hz
// (eighth-order Butterworth, so the held 262 Hz tone itself lies far below).
double burst_power(const std::vector<float>& signal, double corner) {
    std::vector<double> x(signal.begin(), signal.end());
    const double w = std::tan(std::numbers::pi * corner / rate);
    for (int stage = 0; stage < 4; ++stage) {
        const double q = 1.0 / (2.0 * std::sin(std::numbers::pi * (2.0 * stage + 1.0) / 16.0));
        const double k = w, norm = 1.0 / (1.0 + k / q + k * k);
        const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
        const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
    const auto window = static_cast<std::size_t>(0.002 * rate);
    const auto from = static_cast<std::size_t>((change_at - 0.05) * rate);
    double sum = 0.0, peak = 0.0;
    for (std::size_t i = from; i < x.size(); ++i) {
        sum += x[i] * x[i];
        if (i >= from + window) sum -= x[i - window] * x[i - window];
        if (i + 1 >= from + window) peak = std::max(peak, std::max(sum, 0.0) / window);
    }
    return peak;
}

// The same as an RMS in dBFS, at 2 kHz.
double burst_dbfs(const std::vector<float>& signal) { return 10.0 * std::log10(std::max(burst_power(signal, 2000.0), 1e-24)); }

float between(float a, float b, float position) { return a + (b - a) * position; }

TEST(SwapSmoothing, ChangesStayWithinSixDecibelsOfARampedTurn) {
    prepare_basic_tables(rate);
    const std::vector<std::pair<Change, bool>> rows = {
        {{"level 64 -> 32", [](EngineConfig& c, float p) { c.master_level = between(1.0f, 0.5f, p); }}, true},
        {{"final gain 1 -> 0.5", [](EngineConfig&, float) {}, true}, false},
        {{"digital cutoff 40 -> 100", [](EngineConfig& c, float p) { c.digital_filter.cutoff = between(40.0f, 100.0f, p); }}, true},
        {{"digital cutoff 100 -> 40", [](EngineConfig& c, float p) { c.digital_filter.cutoff = between(100.0f, 40.0f, p); }}, false},
        // Echoes of the note's start all arrive before the change, so only the change is heard.
        {{"echo mix 30 -> 90", [](EngineConfig& c, float p) {
              c.effects.delayOn = true;
              c.effects.delayTime = 0.2f;
              c.effects.delayFeedback = 0.0f;
              c.effects.delayMix = between(30.0f, 90.0f, p);
          }}, true},
        {{"chorus mix 0 -> 100", [](EngineConfig& c, float p) {
              c.effects.chorusOn = true;
              c.effects.chorusMix = between(0.0f, 100.0f, p);
          }}, false},
        {{"chorus depth 20 -> 100", [](EngineConfig& c, float p) {
              c.effects.chorusOn = true;
              c.effects.chorusDepth = between(20.0f, 100.0f, p);
          }}, false},
        {{"echo time 0.2 -> 0.15 s", [](EngineConfig& c, float p) {
              c.effects.delayOn = true;
              c.effects.delayMix = 60.0f;
              c.effects.delayFeedback = 0.0f;
              c.effects.delayTime = between(0.2f, 0.15f, p);
          }}, true},
        {{"echo feedback 20 -> 110", [](EngineConfig& c, float p) {
              c.effects.delayOn = true;
              c.effects.delayMix = 60.0f;
              c.effects.delayTime = 0.05f;
              c.effects.delayFeedback = between(20.0f, 110.0f, p);
          }}, true},
        {{"tune 0 -> 50 cents", [](EngineConfig& c, float p) { c.oscillators[0].pitch = between(0.0f, 0.5f, p); }}, true},
        {{"stack detune 0.2 -> 0.6", [](EngineConfig& c, float p) {
              c.oscillators[0].on = false;
              PatchOscillator& stack = c.oscillators[3];
              stack.on = true;
              stack.level = 1.0f;
              stack.basic_wave = 0;
              stack.envelope = c.oscillators[0].envelope;
              stack.special_params[0] = between(0.2f, 0.6f, p);
          }}, false},
        {{"pan 0.5 -> 0.9", [](EngineConfig& c, float p) { c.pan = between(0.5f, 0.9f, p); }}, false},
        {{"particle mix 0.2 -> 0.8", [](EngineConfig& c, float p) {
              c.particle.on = true;
              c.particle.mix = between(0.2f, 0.8f, p);
          }}, false},
    };
    for (const auto& [change, with_turn] : rows) {
        const double ramped = burst_dbfs(render_turn(change, Turn::ramped));
        const double step = burst_dbfs(render_turn(change, Turn::one_step));
        std::cout << change.name << ": one step " << step << " dBFS, ramped " << ramped << " dBFS";
        EXPECT_LE(step, ramped + 6.0) << change.name;
        if (with_turn) {
            const double turn = burst_dbfs(render_turn(change, Turn::twenty_steps));
            std::cout << ", 20 steps " << turn << " dBFS";
            EXPECT_LE(turn, ramped + 6.0) << change.name;
        }
        std::cout << "\n";
    }
}

// What a change adds above the same change made gently, high-passed at 5 kHz: the peak of the
// change's burst beyond the highest the reference's burst rises, in dBFS. A switch's reference
// cross-fades over 20 ms from the sound before it to the sound after it, each held from the
// note's start; a continuous setting's is the host turning it over 20 ms.
double click_dbfs(const std::vector<float>& step, const std::vector<float>& reference) {
    const double excess = burst_power(step, 5000.0) - burst_power(reference, 5000.0);
    return 10.0 * std::log10(std::max(excess, 1e-24));
}

std::vector<float> cross_faded(const std::vector<float>& before, const std::vector<float>& after) {
    std::vector<float> out(before.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = std::clamp((static_cast<double>(i) / rate - change_at) / 0.02, 0.0, 1.0);
        const auto r = static_cast<float>(t * t * t * (t * (t * 6.0 - 15.0) + 10.0));  // smooth at both ends
        out[i] = before[i] + (after[i] - before[i]) * r;
    }
    return out;
}

std::vector<float> held_at(const Change& change, float position) {
    return render_turn({change.name, [&](EngineConfig& c, float) { change.set_config_value(c, position); }}, Turn::one_step);
}

// A patch far from the held sine: a filtered saw an octave down with its own envelopes.
void other_patch(EngineConfig& c) {
    PatchOscillator& saw = c.oscillators[0];
    saw.basic_wave = 2;
    saw.pitch = -12.0f;
    saw.level = 0.7f;
    saw.envelope = envelope_timing(0.02f, 0.3f, 0.6f, 0.2f);
    PatchOscillator& square = c.oscillators[1];
    square = c.oscillators[0];
    square.basic_wave = 3;
    square.pitch = 0.0f;
    c.digital_filter.kind = dfilter_kind::lp_ldr24;
    c.digital_filter.cutoff = 70.0f;
    c.digital_filter.reso = 40.0f;
    c.envelopes[0] = envelope_timing(0.005f, 0.4f, 0.7f, 0.3f);
    c.vca.vca_level = 100.0f;
}

TEST(SwapSmoothing, SwitchesAndPatchChangesCrossFadeWithoutAClick) {
    prepare_basic_tables(rate);
    const std::vector<Change> switches = {
        {"oscillator off", [](EngineConfig& c, float p) { c.oscillators[0].on = p < 0.5f; }},
        {"second oscillator on", [](EngineConfig& c, float p) {
             c.oscillators[1] = c.oscillators[0];
             c.oscillators[1].pitch = 12.0f;
             c.oscillators[1].on = p > 0.5f;
         }},
        {"sine -> triangle", [](EngineConfig& c, float p) { c.oscillators[0].basic_wave = p > 0.5f ? 1 : 0; }},
        {"digital filter bypass", [](EngineConfig& c, float p) {
             c.digital_filter.cutoff = 60.0f;
             c.digital_filter.bypass = p > 0.5f;
         }},
        {"low-pass -> high-pass", [](EngineConfig& c, float p) {
             c.digital_filter.cutoff = 70.0f;
             c.digital_filter.kind = p > 0.5f ? dfilter_kind::hp_stn12 : dfilter_kind::lp_stn12;
         }},
        {"analog filter on", [](EngineConfig& c, float p) {
             c.analog_filter.cutoff = 70.0f;
             c.analog_filter.bypass = p < 0.5f;
         }},
        {"patch change", [](EngineConfig& c, float p) {
             if (p > 0.5f) other_patch(c);
         }},
    };
    for (const Change& change : switches) {
        const std::vector<float> reference = cross_faded(held_at(change, 0.0f), held_at(change, 1.0f));
        const double click = click_dbfs(render_turn(change, Turn::one_step), reference);
        std::cout << change.name << ": " << click << " dBFS beyond the reference's "
                  << 10.0 * std::log10(std::max(burst_power(reference, 5000.0), 1e-24)) << " dBFS\n";
        EXPECT_LT(click, -70.0) << change.name;
    }
    const std::vector<Change> settings = {
        {"level 64 -> 32", [](EngineConfig& c, float p) { c.master_level = between(1.0f, 0.5f, p); }},
        {"digital cutoff 100 -> 40", [](EngineConfig& c, float p) { c.digital_filter.cutoff = between(100.0f, 40.0f, p); }},
    };
    for (const Change& change : settings) {
        const double click = click_dbfs(render_turn(change, Turn::one_step), render_turn(change, Turn::ramped_20ms));
        std::cout << change.name << ": " << click << " dBFS\n";
        EXPECT_LT(click, -90.0) << change.name;
    }
}

// Every effect and the cloud on: swapping in the same configuration every block changes no bit,
// also while the settings of a real change glide.
TEST(SwapSmoothing, ASwapThatChangesNothingChangesNoSampleWithEffectsOn) {
    prepare_basic_tables(rate);
    EngineConfig config = held_sine();
    EffectSettings& fx = config.effects;
    fx.chorusOn = fx.flangerOn = fx.phaserOn = fx.distOn = fx.lofiOn = fx.delayOn = fx.reverbOn = true;
    fx.rotaryOn = fx.tremoloOn = fx.vibratoOn = fx.eqOn = fx.wahOn = true;
    fx.eqP1Gain = 6.0f;
    config.particle.on = true;
    config.particle.mix = 0.4f;
    EngineConfig changed = config;
    changed.effects.delayTime = 0.2f;
    changed.effects.chorusMix = 80.0f;
    changed.effects.reverbSize = 100.0f;
    changed.particle.mix = 0.7f;
    changed.oscillators[0].pitch = 0.5f;
    changed.vca.vca_level = 90.0f;
    changed.pan = 0.3f;
    const auto render = [&](bool swapping) {
        reset_seed_counters_for_testing();
        Engine engine = new_engine(config);
        note_on(engine, 60, 0.8f);
        std::vector<float> out;
        std::vector<float> left(block), right(block);
        for (int b = 0; b < 100; ++b) {
            if (b == 40) {
                EngineConfig next = changed;
                set_config(engine, next);
            } else if (swapping && b > 0) {
                EngineConfig same = b < 40 ? config : changed;
                set_config(engine, same);
            }
            render_block(engine, left, right);
            out.insert(out.end(), left.begin(), left.end());
            out.insert(out.end(), right.begin(), right.end());
        }
        return out;
    };
    const std::vector<float> plain = render(false);
    const std::vector<float> swapped = render(true);
    ASSERT_EQ(plain.size(), swapped.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) differing += std::bit_cast<std::uint32_t>(plain[i]) != std::bit_cast<std::uint32_t>(swapped[i]);
    EXPECT_EQ(differing, 0u);
}

// FM operators keep their phase increments while the pitch holds: a gliding ratio must still
// reach them, so after the glide the tone sits where a voice started on the new ratio sits.
TEST(SwapSmoothing, AnFmRatioChangeMovesThePitchOfASoundingNote) {
    prepare_basic_tables(rate);
    const auto fm_with_ratio = [](float ratio) {
        return [ratio](EngineConfig& c, float p) {
            c.oscillators[0].on = false;
            PatchOscillator& fm = c.oscillators[7];
            fm.on = true;
            fm.level = 1.0f;
            fm.envelope = c.oscillators[0].envelope;
            for (std::size_t k = 0; k < 6; ++k) {
                fm.special_params[fm_operator_param(k, 0)] = between(1.0f, ratio, p);
                fm.special_params[fm_operator_param(k, 5)] = 1.0f;  // sustain
            }
        };
    };
    const auto crossings_after_glide = [](const std::vector<float>& x) {
        std::size_t n = 0;
        for (auto i = static_cast<std::size_t>(0.6 * rate); i + 1 < x.size(); ++i) n += (x[i] < 0.0f) != (x[i + 1] < 0.0f);
        return static_cast<double>(n);
    };
    const double swapped = crossings_after_glide(render_turn({"fm ratio 1 -> 2", fm_with_ratio(2.0f)}, Turn::one_step));
    const double started = crossings_after_glide(render_turn({"fm ratio 2", [&](EngineConfig& c, float) { fm_with_ratio(2.0f)(c, 1.0f); }}, Turn::ramped));
    const double unchanged = crossings_after_glide(render_turn({"fm ratio 1", [&](EngineConfig& c, float) { fm_with_ratio(2.0f)(c, 0.0f); }}, Turn::ramped));
    ASSERT_GT(started, 1.5 * unchanged) << "the two ratios must sound apart for this test to tell";
    EXPECT_NEAR(swapped, started, 0.1 * started);
}

TEST(SwapSmoothing, EverySmoothedVoiceSettingHasRoom) {
    Voice voice;
    std::size_t count = 0;
    visit_smoothed_settings(voice, [&](float&) { ++count; });
    EXPECT_LE(count, smoothed_voice_setting_capacity);
}

}  // namespace
}  // namespace tamberline::engine
