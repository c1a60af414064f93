#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/voice/karplus_string.hpp"
#include "engine/voice/tests/voice_signal_analysis.hpp"

namespace tamberline::engine {
namespace {

constexpr float rate = 44100.0f;

StringSettings settings_for(std::uint8_t code) {
    StringSettings s;
    s.excite_code = code;
    return s;
}

std::vector<float> play(KarplusString& string, float frequency, std::size_t n) {
    std::vector<float> out(n);
    for (float& x : out) x = string_sample(string, frequency);
    return out;
}

TEST(KarplusString, GuitarAt440FillsItsWholeSamplesAndCombsOnlyTheMainLine) {
    KarplusString string(rate);
    EXPECT_EQ(string.line_a.size(), 2209u);
    start_karplus_string(string, settings_for(excite_guitar), 440.0f, rate);
    // 100.23 samples a period, less the low-pass's and the allpass's delay and the tuning fraction.
    const std::size_t p = string.period;
    EXPECT_GE(p, 97u);
    EXPECT_LE(p, 99u);
    const auto k = static_cast<std::size_t>(0.22 * static_cast<double>(p));
    bool any_burst = false;
    // Both lines lose their offsets and are scaled back to their energy, so the comb holds up to
    // one constant and one factor.
    const auto combed = [&](std::size_t l) {
        return string.line_b[l] - 0.7f * string.line_b[(k + l) % p] - (string.line_b[0] - 0.7f * string.line_b[k % p]);
    };
    double along = 0.0, norm = 0.0;
    for (std::size_t l = 0; l < p; ++l) {
        along += static_cast<double>(string.line_a[l] - string.line_a[0]) * combed(l);
        norm += static_cast<double>(combed(l)) * combed(l);
    }
    const auto scale = static_cast<float>(along / norm);
    EXPECT_GT(scale, 0.5f);
    for (std::size_t l = 0; l < p; ++l) {
        any_burst = any_burst || string.line_b[l] != 0.0f;
        EXPECT_NEAR(string.line_a[l] - string.line_a[0], scale * combed(l), 1e-4f) << l;
    }
    EXPECT_TRUE(any_burst);
    for (std::size_t l = p; l < string.line_a.size(); ++l) ASSERT_EQ(string.line_a[l], 0.0f) << l;

    // The second line is silent for the guitar: the output is the main line's average.
    const float expected = 0.5f * (string.line_a[0] + string.line_a[1]);
    ASSERT_GT(string.dispersion, 0.001f);
    EXPECT_FLOAT_EQ(string_sample(string, 440.0f), 0.5f * 1.1f * (string.dispersion * expected));
}

TEST(KarplusString, EveryExcitationIsTheSame) {
    for (std::uint8_t code : {excite_guitar, excite_piano, excite_metal, excite_glass}) {
        SCOPED_TRACE(int(code));
        KarplusString a(rate);
        KarplusString b(rate);
        start_karplus_string(a, settings_for(code), 220.0f, rate);
        play(b, 300.0f, 500);  // storage that has played before
        start_karplus_string(b, settings_for(code), 220.0f, rate);
        EXPECT_EQ(play(a, 220.0f, 3000), play(b, 220.0f, 3000));
    }
}

std::vector<float> play_at(const StringSettings& settings, float frequency, float sample_rate, double seconds) {
    KarplusString string(sample_rate);
    start_karplus_string(string, settings, frequency, sample_rate);
    return play(string, frequency, static_cast<std::size_t>(seconds * sample_rate));
}

double cents(double f, double target) { return 1200.0 * std::log2(f / target); }

// The shapes that move the loop's delay most: the presets, a woody damping with much dispersion
// (the factory strings' range), no damping, and the strongest low-pass and allpass, whose notes
// above C6 die within a few periods.
struct LoopShape {
    const char* name;
    StringSettings settings;
    int top_note;
};

std::vector<LoopShape> loop_shapes() {
    StringSettings woody = settings_for(excite_guitar);
    woody.damping = 0.55f;
    woody.dispersion = 0.6f;
    StringSettings light = settings_for(excite_guitar);
    light.damping = light.dispersion = -1.0f;
    StringSettings heavy = settings_for(excite_guitar);
    heavy.damping = heavy.dispersion = 1.0f;
    StringSettings piano = settings_for(excite_piano);
    piano.dispersion = 1.0f;
    return {{"guitar", settings_for(excite_guitar), 96}, {"piano", settings_for(excite_piano), 96},
            {"woody", woody, 96},  {"light", light, 96}, {"piano dispersive", piano, 96}, {"heavy", heavy, 84}};
}

TEST(KarplusString, StringsPlayInTuneFromC2ToC7AtEveryRate) {
    for (float sample_rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (const auto& [name, settings, top_note] : loop_shapes()) {
            for (int note = 36; note <= top_note; note += 4) {
                SCOPED_TRACE(::testing::Message() << name << " at " << sample_rate << " Hz, note " << note);
                const double target = 440.0 * std::exp2((note - 69) / 12.0);
                const double period = sample_rate / target;
                // Windows of 8 periods, 40 periods apart, from the 10th period on: the high
                // notes have died away soon after.
                const std::vector<float> out =
                    play_at(settings, static_cast<float>(target), sample_rate, 62.0 * period / sample_rate);
                const auto at = [&](double periods) { return static_cast<std::size_t>(periods * period); };
                const double f = testing::fundamental_frequency(out, sample_rate, target, at(10), at(8), at(40));
                EXPECT_NEAR(cents(f, target), 0.0, 2.0);
            }
        }
    }
}

// RMS in dBFS of x[from, to) seconds.
double level_db(const std::vector<float>& x, float sample_rate, double from, double to) {
    const auto a = static_cast<std::size_t>(from * sample_rate);
    const auto b = std::min(x.size(), static_cast<std::size_t>(to * sample_rate));
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(b - a) + 1e-30);
}

TEST(KarplusString, AStringSoundsAsLoudAndDecaysAlikeAtEveryRate) {
    for (const auto& [name, settings, top_note] : loop_shapes()) {
        for (int note : {36, 48, 60, 72, 84}) {
            const auto target = static_cast<float>(440.0 * std::exp2((note - 69) / 12.0));
            const std::vector<float> reference = play_at(settings, target, 44100.0f, 1.0);
            for (float sample_rate : {48000.0f, 96000.0f}) {
                SCOPED_TRACE(::testing::Message() << name << " at " << sample_rate << " Hz, note " << note);
                const std::vector<float> out = play_at(settings, target, sample_rate, 1.0);
                // The level of the attack and of the whole note within 1 dB; the ring after it
                // within 1.5 dB while it lies within 30 dB of the attack (the low-pass matches
                // the fundamental's loss at every rate, the harmonics' only nearly).
                const double attack = level_db(reference, 44100.0f, 0.0, 0.1);
                for (const auto& [from, to, within] : {std::tuple{0.0, 0.1, 1.0}, std::tuple{0.0, 0.5, 1.0},
                                                       std::tuple{0.1, 0.4, 1.5}, std::tuple{0.4, 1.0, 1.5}}) {
                    const double expected = level_db(reference, 44100.0f, from, to);
                    if (expected < attack - 30.0) continue;
                    EXPECT_NEAR(level_db(out, sample_rate, from, to), expected, within) << from << " to " << to << " s";
                }
            }
        }
    }
}

// A string's attack keeps its level up the keyboard: a short loop's burst keeps its energy
// when the offset is taken out, and what a high note's loop loses over the attack is made up.
// The guitar's top octave still loses some: its few harmonics die within the attack.
TEST(KarplusString, TheAttackKeepsItsLevelFromC2ToC7) {
    StringSettings woody = settings_for(excite_guitar);
    woody.damping = 0.42f;
    woody.dispersion = 0.25f;
    for (const auto& [name, settings, top_note, within] :
         {std::tuple{"piano", settings_for(excite_piano), 96, 4.5}, std::tuple{"guitar", settings_for(excite_guitar), 84, 3.5},
          std::tuple{"guitar to C7", settings_for(excite_guitar), 96, 8.5}, std::tuple{"woody guitar", woody, 84, 3.5}}) {
        std::vector<double> levels;
        for (int note = 36; note <= top_note; note += 6) {
            const auto target = static_cast<float>(440.0 * std::exp2((note - 69) / 12.0));
            levels.push_back(level_db(play_at(settings, target, 48000.0f, 0.1), 48000.0f, 0.0, 0.1));
        }
        const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LT(*loudest - *quietest, within) << name << ::testing::PrintToString(levels);
    }
}

TEST(KarplusString, BelowTwentyHertzUsesTheTwentyHertzLoop) {
    KarplusString low(rate);
    KarplusString twenty(rate);
    start_karplus_string(low, settings_for(excite_guitar), 5.0f, rate);
    start_karplus_string(twenty, settings_for(excite_guitar), 20.0f, rate);
    EXPECT_GE(low.period, 2200u);  // 2205 samples less the filters' delay
    EXPECT_EQ(play(low, 5.0f, 3000), play(twenty, 20.0f, 3000));
}

TEST(KarplusString, ModalBodiesPutTheirPartialsAtTheirRatios) {
    struct Case {
        std::uint8_t code;
        std::vector<double> ratios;
        float gain;
    };
    const Case cases[] = {
        {excite_metal, {1.0, 2.76, 5.4, 8.93, 13.34}, 0.9f},
        {excite_glass, {1.0, 2.32, 4.25, 6.63, 9.38, 12.4}, 0.72f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        KarplusString body(rate);
        start_karplus_string(body, settings_for(c.code), 100.0f, rate);
        ASSERT_EQ(body.mode_count, c.ratios.size());
        for (std::size_t i = 0; i < body.mode_count; ++i) {
            EXPECT_FLOAT_EQ(body.modes[i].amp, c.gain / (1.0f + 0.55f * static_cast<float>(i)));
        }
        const std::vector<float> out = play(body, 100.0f, 65536);
        const auto mag = testing::magnitude_spectrum(out);
        for (double r : c.ratios) {
            const double expected = 100.0 * r;
            EXPECT_NEAR(testing::peak_frequency(mag, rate, expected - 20.0, expected + 20.0), expected, 0.5);
        }
    }
}

TEST(KarplusString, BodyPartialsAreFixedAtTheFirstSampleAndHeldBelowNyquist) {
    KarplusString body(rate);
    start_karplus_string(body, settings_for(excite_metal), 2000.0f, rate);
    string_sample(body, 2000.0f);
    EXPECT_FLOAT_EQ(body.modes[0].inc, 2000.0f / rate);
    EXPECT_FLOAT_EQ(body.modes[4].inc, 0.45f);  // 13.34 × 2 kHz is above 0.45 × rate
    string_sample(body, 500.0f);                 // a later pitch change does not move them
    EXPECT_FLOAT_EQ(body.modes[0].inc, 2000.0f / rate);
}

TEST(KarplusString, PresetsShapeTheLoop) {
    KarplusString string(rate);
    StringSettings s = settings_for(excite_guitar);
    s.decay = 0.0f;
    s.dispersion = -1.0f;  // 0.02 − 0.35 is held at 0: no allpass
    start_karplus_string(string, s, 440.0f, rate);
    EXPECT_FLOAT_EQ(string.decay, 0.55f);
    EXPECT_FLOAT_EQ(string.loop_gain, std::pow(10.0f, -3.0f / ((0.05f + 4.95f * 0.55f) * rate)));
    EXPECT_EQ(string.dispersion, 0.0f);
    play(string, 440.0f, 100);
    EXPECT_EQ(string.ap_x1, 0.0f);
    EXPECT_EQ(string.ap_y1, 0.0f);

    s.dispersion = 0.0f;
    configure_string(string, s);
    EXPECT_FLOAT_EQ(string.dispersion, 0.02f);
    s.damping = 10.0f;
    configure_string(string, s);
    EXPECT_FLOAT_EQ(string.damping, 0.9f);
}

TEST(KarplusString, ReconfiguringKeepsAnExistingBodyOfTheSameKind) {
    KarplusString body(rate);
    start_karplus_string(body, settings_for(excite_glass), 300.0f, rate);
    play(body, 300.0f, 1000);
    const float amp = body.modes[0].amp;
    StringSettings s = settings_for(excite_glass);
    s.brightness = 0.9f;
    configure_string(body, s);
    EXPECT_EQ(body.modes[0].amp, amp);  // not struck again
    configure_string(body, settings_for(excite_metal));
    EXPECT_EQ(body.mode_count, 5u);
    EXPECT_FLOAT_EQ(body.modes[0].amp, 0.9f);  // a new body is struck
}

TEST(KarplusString, ExtremePitchesStayDefinedAndBounded) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::uint8_t code : {excite_guitar, excite_piano, excite_metal, excite_glass}) {
        for (float f : {0.0f, -1e5f, 1e5f, 20000.0f, 1e30f, inf, -inf, nan}) {
            SCOPED_TRACE(::testing::Message() << int(code) << " " << f);
            KarplusString string(rate);
            StringSettings s = settings_for(code);
            s.damping = s.brightness = s.dispersion = s.decay = 1e5f;
            start_karplus_string(string, s, f, rate);
            for (float x : play(string, f, 2000)) {
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_LE(std::fabs(x), 1.0f);
            }
            s.damping = s.brightness = s.dispersion = s.decay = -1e5f;
            start_karplus_string(string, s, f, rate);
            for (float x : play(string, 440.0f, 200)) ASSERT_TRUE(std::isfinite(x));
        }
    }
}

TEST(KarplusString, WithoutStorageTheStringIsSilent) {
    KarplusString string;
    start_karplus_string(string, settings_for(excite_guitar), 440.0f, rate);
    for (float x : play(string, 440.0f, 100)) EXPECT_EQ(x, 0.0f);
}

// A pitch that moves every sample: a 6 Hz vibrato of a semitone and a slow glide up a fifth, the
// kind of drift a patch's LFOs and glide give.
std::vector<float> moving_pitch(float base, float sample_rate, std::size_t n) {
    std::vector<float> f(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double semitones = std::sin(2.0 * std::numbers::pi * 6.0 * t) + 7.0 * t / (static_cast<double>(n) / sample_rate);
        f[i] = static_cast<float>(base * std::exp2(semitones / 12.0));
    }
    // Runs of equal frequencies too, as a held control gives.
    std::fill(f.begin() + 100, f.begin() + 300, f[100]);
    return f;
}

std::vector<LoopShape> moving_shapes() {
    std::vector<LoopShape> shapes = loop_shapes();
    shapes.push_back({"metal", settings_for(excite_metal), 0});
    shapes.push_back({"glass", settings_for(excite_glass), 0});
    return shapes;
}

using StringRun = void (*)(KarplusString&, std::span<const float>, std::span<float>);

// The chunk forms retune in lanes, and step a body's partials in lanes: each must give what the
// samples one at a time give, in the processor's lanes and in the baseline's.
TEST(KarplusString, SamplesInRunsEqualSamplesOneAtATime) {
    const std::pair<const char*, StringRun> forms[] = {{"dispatched", string_samples},
                                                       {"baseline", string_samples_baseline}};
    for (const auto& [form, samples] : forms) {
        for (float sample_rate : {44100.0f, 48000.0f}) {
            for (const auto& [name, settings, top_note] : moving_shapes()) {
                SCOPED_TRACE(::testing::Message() << name << " at " << sample_rate << ", " << form);
                const std::vector<float> f = moving_pitch(196.0f, sample_rate, 3000);
                KarplusString one(sample_rate);
                KarplusString runs(sample_rate);
                start_karplus_string(one, settings, f[0], sample_rate);
                start_karplus_string(runs, settings, f[0], sample_rate);
                std::vector<float> out(f.size());
                // Uneven runs, one of a single frame and one longer than the lanes' batch.
                for (std::size_t from = 0, run = 1; from < f.size(); from += run, run = run * 3 % 97 + 1) {
                    run = std::min(run, f.size() - from);
                    samples(runs, std::span<const float>(f).subspan(from, run), std::span<float>(out).subspan(from, run));
                }
                for (std::size_t i = 0; i < f.size(); ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(string_sample(one, f[i])))
                        << i;
            }
        }
    }
}

// A body whose partials fall silent one by one within a run, then is struck again (its
// partials tuned anew at the next frame's pitch): the lanes leave each silent partial where it
// stopped, as the samples one at a time do.
TEST(KarplusString, BodyRunsFollowPartialsThatFallSilentAndAStrikeAgain) {
    const std::pair<const char*, StringRun> forms[] = {{"dispatched", string_samples},
                                                       {"baseline", string_samples_baseline}};
    for (const auto& [form, samples] : forms) {
        for (const std::uint8_t code : {excite_metal, excite_glass}) {
            SCOPED_TRACE(::testing::Message() << int{code} << ", " << form);
            KarplusString one(rate);
            KarplusString runs(rate);
            const std::vector<float> f = moving_pitch(330.0f, rate, 2000);
            for (KarplusString* s : {&one, &runs}) {
                start_karplus_string(*s, settings_for(code), f[0], rate);
                // Partials that pass below hearing after 20, 40, ... frames of the first run.
                for (std::size_t j = 0; j < s->mode_count; ++j) {
                    s->modes[j].amp = 2e-6f;
                    s->modes[j].coef = std::pow(0.5f, 1.0f / (20.0f * static_cast<float>(j + 1)));
                }
                s->modes[0].amp = 0.7f;  // one stays heard
            }
            std::vector<float> out(f.size());
            for (std::size_t from = 0; from < f.size(); from += 64) {
                const std::size_t run = std::min<std::size_t>(64, f.size() - from);
                if (from == 1024) excite(runs);
                samples(runs, std::span<const float>(f).subspan(from, run), std::span<float>(out).subspan(from, run));
            }
            for (std::size_t i = 0; i < f.size(); ++i) {
                if (i == 1024) excite(one);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]), std::bit_cast<std::uint32_t>(string_sample(one, f[i]))) << i;
            }
            for (std::size_t j = 0; j < one.mode_count; ++j) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(runs.modes[j].phase), std::bit_cast<std::uint32_t>(one.modes[j].phase));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(runs.modes[j].amp), std::bit_cast<std::uint32_t>(one.modes[j].amp));
            }
        }
    }
}

// The loop's tuning as the C library's functions gave it in double precision, kept to hold the
// polynomial form to it.
namespace library_tuning {

float loop_pole_at(float reference_pole, float sample_rate, double w) {
    const double ratio = static_cast<double>(sample_rate) / string_reference_rate;
    const double w_reference = w * ratio;
    if (ratio == 1.0 || !(w_reference < 0.9 * std::numbers::pi)) return reference_pole;
    const double a = reference_pole;
    const double reference_loss =
        std::cos(w_reference / 2.0) * (1.0 - a) / std::sqrt(1.0 - 2.0 * a * std::cos(w_reference) + a * a);
    const double t = reference_loss / std::cos(w / 2.0);
    if (!(t < 1.0)) return 0.0f;
    const double b = (1.0 - t * t * std::cos(w)) / (1.0 - t * t);
    return static_cast<float>(b - std::sqrt(std::max(b * b - 1.0, 0.0)));
}

double lowpass_delay(double pole, double w) { return std::atan2(pole * std::sin(w), 1.0 - pole * std::cos(w)) / w; }
double allpass_delay(double c, double w) { return 1.0 - 2.0 / w * std::atan2(c * std::sin(w), 1.0 + c * std::cos(w)); }

float allpass_for_delay(double delay, double w) {
    const double c = std::sin((1.0 - delay) * w / 2.0) / std::sin((1.0 + delay) * w / 2.0);
    return static_cast<float>(std::clamp(c, -0.95, 0.95));
}

void tune(KarplusString& string, float frequency) {
    string.tuned_for = frequency;
    const double rate = string.sample_rate;
    const double longest = static_cast<double>(string.line_length) - 2.0;
    const double loop = std::clamp(rate / (frequency > 20.0f ? frequency : 20.0f), 8.0, longest);
    const double w = 2.0 * std::numbers::pi / loop;
    string.loop_pole = loop_pole_at(string.damping, string.sample_rate, w);
    const double filter = lowpass_delay(string.loop_pole, w);
    const double spread = string.dispersion > 0.001f ? allpass_delay(string.ap_coef, w) : 0.0;
    const double whole = std::clamp(std::floor(loop - filter - spread), 2.0, longest);
    string.period = static_cast<std::size_t>(whole);
    string.tuned_loop = loop;
    string.tune_a.coef = allpass_for_delay(std::clamp(loop + 0.5 - whole - filter - spread, 0.1, 4.0), w);
    string.tune_b.coef = allpass_for_delay(std::clamp(loop + 0.5 - whole - filter, 0.1, 4.0), w);
}

}  // namespace library_tuning

// Retuned with polynomials instead of the C library, a string under a moving pitch stays within
// −110 dB of full scale of the same string retuned with the library, and tunes each frequency to
// the same whole samples.
TEST(KarplusString, TheRetuneFormStaysWithinAHairOfTheLibraryForm) {
    const float limit = std::pow(10.0f, -110.0f / 20.0f);
    for (float sample_rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (const auto& [name, settings, top_note] : loop_shapes()) {
            for (float base : {65.4f, 261.6f, 1046.5f}) {
                SCOPED_TRACE(::testing::Message() << name << " at " << sample_rate << " Hz from " << base);
                const std::vector<float> f = moving_pitch(base, sample_rate, static_cast<std::size_t>(sample_rate));
                KarplusString ours(sample_rate);
                KarplusString library(sample_rate);
                start_karplus_string(ours, settings, f[0], sample_rate);
                start_karplus_string(library, settings, f[0], sample_rate);
                library_tuning::tune(library, f[0]);
                excite(library);  // the library's period and burst
                float worst = 0.0f;
                std::size_t periods_apart = 0;
                for (std::size_t i = 0; i < f.size(); ++i) {
                    if (!(f[i] == library.tuned_for)) library_tuning::tune(library, f[i]);
                    const float a = string_sample(ours, f[i]);
                    const float b = string_sample(library, f[i]);
                    worst = std::max(worst, std::fabs(a - b));
                    periods_apart += ours.period != library.period;
                }
                EXPECT_LT(worst, limit);
                EXPECT_EQ(periods_apart, 0u);
            }
        }
    }
}

}  // namespace
}  // namespace tamberline::engine
