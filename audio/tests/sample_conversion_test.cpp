/*
 * Checks how float samples become device samples and how left and right are laid out as
 * interleaved frames. The first test settles scaling, saturation and non-finite input for single
 * samples; the second relies on those values for stereo, mono, six channels and none.
 */
#include "audio/sample_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tamberline::audio {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(SampleConversion, SixteenBitTruncatesAndSaturates) {
    struct Case {
        float in;
        std::int16_t i16;
        std::uint16_t u16;
    };
    // Scaled by 32768 and cut toward zero: 0.7 gives 22937.6, hence 22937, and the unsigned value
    // is that plus 32768, 55705. Infinities become silence like nan, not full scale.
    const Case cases[] = {
        {0.5f, 16384, 49152},   {-0.25f, -8192, 24576}, {0.00001f, 0, 32768},  {0.7f, 22937, 55705},
        {-0.99999f, -32767, 1}, {1.0f, 32767, 65535},   {-1.0f, -32768, 0},    {1.5f, 32767, 65535},
        {-7.0f, -32768, 0},     {nan, 0, 32768},        {inf, 0, 32768},       {-inf, 0, 32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_device_sample_i16(c.in), c.i16) << c.in;
        EXPECT_EQ(to_device_sample_u16(c.in), c.u16) << c.in;
    }
    EXPECT_EQ(to_device_sample_f32(1.4f), 1.0f);
    EXPECT_EQ(to_device_sample_f32(-0.3f), -0.3f);
    EXPECT_EQ(to_device_sample_f32(nan), 0.0f);
}

TEST(SampleConversion, FramesByChannelCount) {
    const std::vector<float> left = {1.4f, nan, 0.5f};
    const std::vector<float> right = {-0.3f, 0.25f, 0.5f};

    std::vector<float> stereo(6, 9.0f);
    write_device_frames(std::span<float>(stereo), 2, left, right);
    EXPECT_EQ(stereo, (std::vector<float>{1.0f, -0.3f, 0.0f, 0.25f, 0.5f, 0.5f}));

    // Clamped before mixing: (1.0 + 0.2) / 2, not (1.4 + 0.2) / 2.
    std::vector<float> mono(1);
    write_device_frames(std::span<float>(mono), 1, std::vector<float>{1.4f}, std::vector<float>{0.2f});
    EXPECT_FLOAT_EQ(mono[0], 0.6f);

    std::vector<std::uint16_t> six(2 * 6 + 3, 7);  // two frames and a partial one
    // There are three input frames but room for two: the third is dropped and the partial frame
    // keeps its 7s. Channels past the second get silence, which is 32768 in unsigned samples and 0
    // in signed ones.
    write_device_frames(std::span<std::uint16_t>(six), 6, left, right);
    EXPECT_EQ(six, (std::vector<std::uint16_t>{65535, to_device_sample_u16(-0.3f), 32768, 32768, 32768, 32768,  //
                                               32768, 40960, 32768, 32768, 32768, 32768, 7, 7, 7}));

    std::vector<std::int16_t> six_signed(6, 7);
    write_device_frames(std::span<std::int16_t>(six_signed), 6, left, right);
    EXPECT_EQ(six_signed, (std::vector<std::int16_t>{32767, -9830, 0, 0, 0, 0}));

    std::vector<float> untouched(4, 9.0f);
    // Zero channels must write nothing at all.
    write_device_frames(std::span<float>(untouched), 0, left, right);
    EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));
}

}  // namespace
}  // namespace tamberline::audio
