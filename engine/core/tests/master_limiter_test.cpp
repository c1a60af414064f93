/*
 * Feeds short signals to the limiter and checks its delay, its gain and the output peaks it
 * returns for left and right. Each frame enters a ring of lookahead length and comes out that many
 * frames later, multiplied by a gain that both channels share. The gain drops at once when a peak
 * above the ceiling enters the ring and recovers slowly after it has left. Ring and gain persist
 * between calls, so a test can continue a signal over several blocks. The last test compares every
 * output sample with a plain reference.
 */
#include "engine/core/master_limiter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tamberline::engine {
namespace {

TEST(MasterLimiter, SizesForTheRate) {
    // The lookahead is 3 ms: 132.3 frames become 132 here and 144 at 48 kHz, but never fewer than
    // 4 in the checked case of 100 Hz.
    const auto a = new_master_limiter(44100.0f);
    EXPECT_EQ(a.lookahead, 132u);
    // The value matches 1 - exp(-1 / (0.08 * 44100)), a release with a time constant of 80 ms.
    EXPECT_NEAR(a.release_coeff, 0.00028341f, 1e-7f);
    const auto b = new_master_limiter(48000.0f);
    EXPECT_EQ(b.lookahead, 144u);
    EXPECT_NEAR(b.release_coeff, 0.00026038f, 1e-7f);
    EXPECT_EQ(new_master_limiter(100.0f).lookahead, 4u);
}

TEST(MasterLimiter, IsolatedPeakIsDelayedAndPulledDown) {
    auto l = new_master_limiter(44100.0f);
    std::vector<float> left(400, 0.0f), right(400, 0.0f);
    left[10] = 2.0f;
    const auto [pl, pr] = process_limiter(l, left, right, 1.0f);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (i == 10 + 132) continue;
        EXPECT_EQ(left[i], 0.0f) << i;
    }
    // The peak is leaving the ring as it is output, so the gain has recovered by one step:
    // 0.44562548 + 0.55437452 * 0.00028341 is about 0.445783, and twice that is 0.891565.
    EXPECT_NEAR(left[142], 0.89156520f, 1e-6f);
    EXPECT_NEAR(pl, 0.89156520f, 1e-6f);
    EXPECT_EQ(pr, 0.0f);
    for (float r : right) EXPECT_EQ(r, 0.0f);
}

TEST(MasterLimiter, GainHoldsWhileThePeakIsInTheWindow) {
    auto l = new_master_limiter(44100.0f);
    std::vector<float> left(11, 0.0f), right(11, 0.0f);
    left[10] = 2.0f;
    process_limiter(l, left, right, 1.0f);
    EXPECT_NEAR(l.current_gain, 0.44562548f, 1e-7f);
    std::vector<float> more_l(100, 0.0f), more_r(100, 0.0f);
    // After 100 more frames the peak is still within the 132-frame window, so the gain has not
    // begun to recover.
    process_limiter(l, more_l, more_r, 1.0f);
    EXPECT_NEAR(l.current_gain, 0.44562548f, 1e-7f);
}

TEST(MasterLimiter, SineSettlesAtTheCeilingAndNaNPassesWithoutMoving) {
    auto l = new_master_limiter(48000.0f);
    std::vector<float> left(48000), right(48000);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = std::sin(0.05f * static_cast<float>(i));
    process_limiter(l, left, right, 1.0f);
    float peak = 0.0f;
    for (std::size_t i = 24000; i < left.size(); ++i) peak = std::max(peak, std::fabs(left[i]));
    // The sine repeats about every 126 frames, less than the 144 of lookahead, so a crest is
    // always in the window and the gain cannot recover between crests.
    EXPECT_NEAR(peak, limiter_ceiling, 1e-4f);
    EXPECT_LE(peak, limiter_ceiling + 1e-6f);

    auto quiet = new_master_limiter(48000.0f);
    std::vector<float> nl(300, 0.0f), nr(300, 0.0f);
    nl[0] = std::nanf("");
    const auto [pl, pr] = process_limiter(quiet, nl, nr, 1.0f);
    // The NaN comes out after the usual delay, but it counts neither for the peak nor for the
    // gain.
    EXPECT_TRUE(std::isnan(nl[144]));
    EXPECT_EQ(pl, 0.0f);
    EXPECT_EQ(quiet.current_gain, 1.0f);
}

TEST(MasterLimiter, EmptyBufferChangesNothingAndZeroGainSilences) {
    auto l = new_master_limiter(44100.0f);
    std::vector<float> left(5, 1.0f), none;
    // With one channel empty no frame is processed, so the ring position stays at 0.
    EXPECT_EQ(process_limiter(l, left, none, 1.0f), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(l.write_pos, 0u);
    std::vector<float> a(400, 0.5f), b(400, 0.5f);
    process_limiter(l, a, b, 0.0f);
    for (float v : a) EXPECT_EQ(v, 0.0f);
}

// The running maximum must pick the same peak as a scan of the whole window at every frame.
TEST(MasterLimiter, RunningMaximumMatchesAScanOfTheWindow) {
    auto l = new_master_limiter(8000.0f);  // 24 frames of lookahead
    std::vector<float> ref_left(l.lookahead, 0.0f), ref_right(l.lookahead, 0.0f);
    std::size_t ref_pos = 0;
    float ref_gain = 1.0f;
    // A fixed seed and unsigned wraparound give the same sequence in each run, so a failure can be
    // repeated.
    std::uint32_t x = 12345;
    for (int block = 0; block < 200; ++block) {
        // 37 frames move the 24-frame ring on by 13 places per block, so blocks come to start at
        // every ring position.
        std::vector<float> left(37), right(37);
        for (std::size_t i = 0; i < left.size(); ++i) {
            x = x * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly, so u lies in 0..1 with 1 excluded.
            const float u = static_cast<float>(x >> 8) / 16777216.0f;
            left[i] = (x & 0x300) == 0 ? 4.0f * u : u - 0.5f;  // bursts above the ceiling
            right[i] = (x & 0x7000) == 0 ? -3.0f * u : 0.5f * u;
            if (x % 97 == 0) left[i] = std::nanf("");
            if (x % 211 == 0) right[i] = INFINITY;
        }
        std::vector<float> expected_left = left, expected_right = right;
        for (std::size_t i = 0; i < left.size(); ++i) {
            // Reading the slot before overwriting it gives a delay of exactly the ring length.
            const float dl = ref_left[ref_pos], dr = ref_right[ref_pos];
            ref_left[ref_pos] = expected_left[i] * 0.7f;
            ref_right[ref_pos] = expected_right[i] * 0.7f;
            float p = 0.0f;
            // A NaN fails the comparison, so it leaves the maximum untouched.
            for (float v : ref_left) p = std::fabs(v) > p ? std::fabs(v) : p;
            for (float v : ref_right) p = std::fabs(v) > p ? std::fabs(v) : p;
            const float target = p > limiter_ceiling ? limiter_ceiling / p : 1.0f;
            ref_gain = target < ref_gain ? target : ref_gain + (target - ref_gain) * l.release_coeff;
            expected_left[i] = dl * ref_gain;
            expected_right[i] = dr * ref_gain;
            ref_pos = ref_pos + 1 == ref_left.size() ? 0 : ref_pos + 1;
        }
        process_limiter(l, left, right, 0.7f);
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (std::isnan(expected_left[i])) {
                ASSERT_TRUE(std::isnan(left[i])) << block << " " << i;
            } else {
                ASSERT_EQ(left[i], expected_left[i]) << block << " " << i;
            }
            // The right input has no NaN, but an infinity in the window makes the gain 0, and
            // another infinity leaving the ring at that moment gives infinity times 0, which is
            // NaN.
            if (std::isnan(expected_right[i])) {
                ASSERT_TRUE(std::isnan(right[i])) << block << " " << i;
            } else {
                ASSERT_EQ(right[i], expected_right[i]) << block << " " << i;
            }
        }
        // The gain carries over into the next block, so it must agree exactly here too.
        ASSERT_EQ(l.current_gain, ref_gain);
    }
}

}  // namespace
}  // namespace tamberline::engine
