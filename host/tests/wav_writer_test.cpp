/*
 * Pins down the 16-bit samples and the header bytes that the WAV writer produces.
 */
#include "host/wav_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tamberline::host {
namespace {

TEST(WavWriter, SampleConversion) {
    const float inf = std::numeric_limits<float>::infinity();
    // Values are clamped to plus or minus 1, scaled by 32767 and cut toward zero: 0.5 gives
    // 16383.5, hence 16383. NaN becomes silence, and -32768 is not reached.
    const std::pair<float, std::int16_t> cases[] = {
        {0.0f, 0}, {1.0f, 32767}, {-1.0f, -32767}, {2.5f, 32767}, {-7.0f, -32767}, {0.5f, 16383},
        {-0.5f, -16383}, {std::nanf(""), 0}, {inf, 32767}, {-inf, -32767}, {1e-6f, 0},
    };
    for (auto [in, want] : cases) EXPECT_EQ(pcm16_from_float(in), want) << in;
}

TEST(WavWriter, HeaderAndInterleavedSamples) {
    const float left[] = {1.0f, 0.0f, -1.0f};
    const float right[] = {0.0f, 0.5f, std::nanf("")};
    const auto wav = pcm16_stereo_wav(left, right, 44100);
    ASSERT_EQ(wav.size(), 44u + 12u);
    // Numbers are little-endian: 48 is 36 header bytes plus 12 of data, 0xAC44 is 44100 and
    // 0x2B110 is 176400, or 44100 frames of 4 bytes.
    const unsigned char header[44] = {'R', 'I', 'F', 'F', 48, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                                      'd', 'a', 't', 'a', 12, 0, 0, 0};
    EXPECT_EQ(std::memcmp(wav.data(), header, 44), 0);
    std::int16_t samples[6];
    std::memcpy(samples, wav.data() + 44, sizeof samples);
    const std::int16_t want[6] = {32767, 0, 0, 16383, -32767, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(samples[i], want[i]) << i;
}

}  // namespace
}  // namespace tamberline::host
