// Whole-engine renders of rich patches, compared by a hash of every output sample against the
// output this engine gave when the figures were recorded. Any change to what is heard, however
// small, shows here; a deliberate change of sound must record new figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/core/tests/golden_patches.hpp"

namespace tamberline::engine {
namespace {

using golden::modulated_patch;
using golden::modulated_swap;
using golden::rich_patch;
using golden::swapped_patch;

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

struct Rendered {
    std::uint64_t hash;
    float peak;
};

Rendered render_hash(const EngineConfig& first, EngineConfig next) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    float peak = 0.0f;
    golden::render(first, std::move(next), [&](std::span<const float> left, std::span<const float> right) {
        h = fnv1a(h, left);
        h = fnv1a(h, right);
        for (std::size_t i = 0; i < left.size(); ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    });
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
