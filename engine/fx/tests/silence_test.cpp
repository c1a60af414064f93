// Long silence after a loud burst, through every effect at once: the tails stay finite, decay,
// and never leave subnormal numbers behind while the renderer flushes them to zero.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/numeric/denormals.hpp"
#include "engine/fx/effect_chain.hpp"
#include "engine/fx/tests/signals.hpp"


namespace tamberline::engine {
namespace {

using namespace fx_test;

// Drives a full chain with half a second of loud noise, then feeds it zeros and tallies what still
// comes out. burst_then_silence returns the counts of non-finite and subnormal samples and the
// peak of roughly the final second, which two tests judge for three reverb types: default settings
// must fade away, extreme ones must stay bounded. Both tests create their flush-to-zero guard
// before the chain and hold it until the end, so the whole tail is rendered under it.
struct TailReport {
    std::size_t not_finite = 0;
    std::size_t subnormal = 0;
    float last_second_peak = 0.0f;
};

TailReport burst_then_silence(EffectSettings fx, float seconds) {
    EffectChain chain = fixed_chain();
    std::vector<float> l = noise(24000, 1.0f, 41);  // half a second at full scale
    std::vector<float> r = noise(24000, 1.0f, 42);
    run(chain, l, r, fx);
    TailReport report;
    const std::size_t blocks = static_cast<std::size_t>(seconds * rate) / 512;
    std::vector<float> bl(512);
    std::vector<float> br(512);
    for (std::size_t b = 0; b < blocks; ++b) {
        // Blocks are processed in place, so the previous output has to be wiped or it would go
        // back in as input.
        std::fill(bl.begin(), bl.end(), 0.0f);
        std::fill(br.begin(), br.end(), 0.0f);
        process_effects(chain, bl, br, fx);
        // The product is the number of frames from this block to the end, so the last 93 blocks,
        // 47616 frames, qualify.
        const bool last_second = (blocks - b) * 512 <= 48000;
        for (const std::vector<float>* channel : {&bl, &br}) {
            for (float v : *channel) {
                // std::max keeps its first argument when the second is NaN, so a NaN would not
                // show in the peak and needs its own count.
                if (!std::isfinite(v)) ++report.not_finite;
                if (std::fpclassify(v) == FP_SUBNORMAL) ++report.subnormal;
                if (last_second) report.last_second_peak = std::max(report.last_second_peak, std::fabs(v));
            }
        }
    }
    return report;
}

TEST(EffectTails, SixtySecondsOfSilenceAfterABurstDieOutCleanly) {
    const ScopedFlushToZero flush;
    for (std::uint8_t type : {reverb_hall, reverb_plate, reverb_shimmer}) {
        EffectSettings fx = all_on();
        fx.reverb_type = type;
        const TailReport report = burst_then_silence(fx, 60);
        EXPECT_EQ(report.not_finite, 0u) << int(type);
        EXPECT_EQ(report.subnormal, 0u) << int(type);
        EXPECT_LT(report.last_second_peak, 1e-6f) << int(type);
    }
}

TEST(EffectTails, EndlessDecayAndFullFeedbackStayBounded) {
    const ScopedFlushToZero flush;
    for (std::uint8_t type : {reverb_hall, reverb_plate, reverb_shimmer}) {
        EffectSettings fx = all_on();
        fx.reverb_type = type;
        fx.reverbTime = 90;
        fx.reverbDensity = 128;
        fx.delayFeedback = 128;
        fx.delayFeedbackTone = 0;
        fx.chorusFeedback = fx.flangerFeedback = fx.phaserFeedback = 63;
        // Ten seconds may be too short for a decay at these settings, so the peak is held to a
        // ceiling of 4 and not to near silence.
        const TailReport report = burst_then_silence(fx, 10);
        EXPECT_EQ(report.not_finite, 0u) << int(type);
        EXPECT_EQ(report.subnormal, 0u) << int(type);
        EXPECT_LE(report.last_second_peak, 4.0f) << int(type);
    }
}

}  // namespace
}  // namespace tamberline::engine
