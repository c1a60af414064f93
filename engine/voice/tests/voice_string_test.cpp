#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

TEST(KarplusString, GuitarAt440FillsAHundredSamplesAndCombsOnlyTheMainLine) {
    KarplusString string(rate);
    EXPECT_EQ(string.line_a.size(), 2209u);
    start_karplus_string(string, settings_for(excite_guitar), 440.0f, rate);
    EXPECT_EQ(string.period, 100u);
    bool any_burst = false;
    for (std::size_t l = 0; l < 100; ++l) {
        any_burst = any_burst || string.line_b[l] != 0.0f;
        EXPECT_FLOAT_EQ(string.line_a[l], string.line_b[l] - 0.7f * string.line_b[(22 + l) % 100]) << l;
    }
    EXPECT_TRUE(any_burst);
    for (std::size_t l = 100; l < string.line_a.size(); ++l) ASSERT_EQ(string.line_a[l], 0.0f) << l;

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

TEST(KarplusString, StringsSoundNearTheirNote) {
    for (std::uint8_t code : {excite_guitar, excite_piano}) {
        for (float note_hz : {110.0f, 220.0f, 440.0f}) {
            SCOPED_TRACE(::testing::Message() << int(code) << " " << note_hz);
            KarplusString string(rate);
            start_karplus_string(string, settings_for(code), note_hz, rate);
            const std::vector<float> out = play(string, note_hz, 32768);
            const auto mag = testing::magnitude_spectrum(out);
            const double f = testing::peak_frequency(mag, rate, 0.7 * note_hz, 1.3 * note_hz);
            // The loop length is rounded to whole samples and its filters shift it a little.
            EXPECT_NEAR(f, note_hz, 0.03 * note_hz);
        }
    }
}

TEST(KarplusString, BelowTwentyHertzUsesTheTwentyHertzLoop) {
    KarplusString string(rate);
    start_karplus_string(string, settings_for(excite_guitar), 5.0f, rate);
    EXPECT_EQ(string.period, 2205u);
    string_sample(string, 5.0f);
    EXPECT_EQ(string.period, 2205u);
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

}  // namespace
}  // namespace tamberline::engine
