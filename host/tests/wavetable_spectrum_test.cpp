/*
 * Feeds FrameAnalyzer a frame with known harmonics and checks the sine and cosine amplitudes it
 * returns. The same analyzer then takes a shorter frame, so nothing from the first call may leak
 * into the second.
 */
#include "host/frame_spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tamberline::host {
namespace {

TEST(FrameSpectrum, RecoversSineAndCosineAmplitudesWithoutTheOffset) {
    std::vector<float> frame(2048);
    for (std::size_t n = 0; n < frame.size(); ++n) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(n) / 2048.0;
        frame[n] = static_cast<float>(0.25 + 0.8 * std::sin(x) - 0.5 * std::cos(3 * x) + 0.1 * std::sin(496 * x + 1.0));
    }
    FrameAnalyzer analyzer(2048);
    const auto spectrum = analyzer.analyze(frame);
    ASSERT_EQ(spectrum.sines.size(), 1024u);
    ASSERT_EQ(spectrum.cosines.size(), 1024u);
    for (std::size_t k = 1; k <= 1024; ++k) {
        double sine = 0.0;
        double cosine = 0.0;
        if (k == 1) sine = 0.8;
        if (k == 3) cosine = -0.5;
        // A phase shift splits into both parts: sin(a + 1) is cos(1)·sin(a) + sin(1)·cos(a).
        if (k == 496) {
            sine = 0.1 * std::cos(1.0);
            cosine = 0.1 * std::sin(1.0);
        }
        // Harmonic k is stored at k - 1; the offset of 0.25 has no slot and must not show up in
        // any other.
        EXPECT_NEAR(spectrum.sines[k - 1], sine, 2e-6) << k;
        EXPECT_NEAR(spectrum.cosines[k - 1], cosine, 2e-6) << k;
    }
    // A shorter frame is zero-padded, and the analyzer is reusable.
    const auto padded = analyzer.analyze(std::vector<float>(1024, 1.0f));
    EXPECT_NEAR(padded.sines[0], 2.0 / std::numbers::pi, 1e-3);  // a pulse over the first half
}

}  // namespace
}  // namespace tamberline::host
