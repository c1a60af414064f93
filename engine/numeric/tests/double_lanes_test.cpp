// The lanes pass through std::function here, off the audio path.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/numeric/double_lanes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>


namespace tamberline::engine {
namespace {

using double_lanes::Lanes4d;

std::int64_t ulps_apart(double a, double b) {
    return std::abs(std::bit_cast<std::int64_t>(a) - std::bit_cast<std::int64_t>(b));
}

struct AngleCase {
    const char* name;
    double lo;
    double hi;
    std::function<double(double)> scalar;
    std::function<Lanes4d(Lanes4d)> lanes;
    std::function<long double(long double)> truth;
    double tolerance;  // absolute, against the long double value
};

// Each function over its range against long double, and four lanes against the scalar form bit
// for bit.
TEST(DoubleLanes, FunctionsOfAnAngleAreCloseAndLanesEqualTheScalarForm) {
    using namespace double_lanes;
    const AngleCase cases[] = {
        {"sin", -2.0, 2.0, sin_lanes<double>, sin_lanes<Lanes4d>, [](long double x) { return std::sin(x); }, 4e-16},
        {"small sin", -0.3927, 0.3927, small_sin_lanes<double>, small_sin_lanes<Lanes4d>,
         [](long double x) { return std::sin(x); }, 1e-16},
        {"small cos", -0.3927, 0.3927, small_cos_lanes<double>, small_cos_lanes<Lanes4d>,
         [](long double x) { return std::cos(x); }, 2.5e-16},
        {"medium cos", -1.45, 1.45, medium_cos_lanes<double>, medium_cos_lanes<Lanes4d>,
         [](long double x) { return std::cos(x); }, 3e-16},
        {"atan", -60.0, 60.0, [](double t) { return atan2_right_lanes<double>(t, 1.0); },
         [](Lanes4d t) { return atan2_right_lanes<Lanes4d>(t, splat<Lanes4d>(1.0)); },
         [](long double t) { return std::atan(t); }, 6e-16},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int steps = 20000;
        double worst = 0.0;
        for (int i = 0; i <= steps; i += 4) {
            Lanes4d x;
            for (int l = 0; l < 4; ++l) x[l] = c.lo + (c.hi - c.lo) * (i + l) / steps;
            const Lanes4d v = c.lanes(x);
            for (int l = 0; l < 4; ++l) {
                const double s = c.scalar(x[l]);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(v[l]), std::bit_cast<std::uint64_t>(s)) << x[l];
                worst = std::max(worst, static_cast<double>(std::fabs(s - c.truth(x[l]))));
            }
        }
        EXPECT_LT(worst, c.tolerance);
    }
    // Tiny angles keep their relative precision.
    EXPECT_LE(ulps_apart(sin_lanes(1e-9), std::sin(1e-9)), 1);
    EXPECT_LE(ulps_apart(small_sin_lanes(3e-4), std::sin(3e-4)), 1);
    EXPECT_LE(ulps_apart(atan2_right_lanes(1e-12, 1.0), 1e-12), 1);
}

TEST(DoubleLanes, FloorAndFloatPrecisionMatchTheLibrary) {
    using namespace double_lanes;
    for (const double x : {-3.5, -2.0, -1e-300, -0.0, 0.0, 0.49999999999999994, 0.5, 1.0, 2.999999999, 1e15 + 0.5}) {
        EXPECT_EQ(floor_lanes(x), std::floor(x)) << x;
        const Lanes4d v = floor_lanes(splat<Lanes4d>(x));
        EXPECT_EQ(v[3], std::floor(x)) << x;
    }
    for (const double x : {0.1, -0.95, 1.0 / 3.0, 1e-40}) {
        EXPECT_EQ(float_precision(x), static_cast<double>(static_cast<float>(x)));
        EXPECT_EQ(float_precision(splat<Lanes4d>(x))[2], static_cast<double>(static_cast<float>(x)));
    }
}

}  // namespace
}  // namespace tamberline::engine
