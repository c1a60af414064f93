/*
 * Checks the double-precision lane functions in two ways: a four-wide call must equal the
 * one-double call in every bit, and the one-double result must lie within a fixed error of the
 * long double library value. Each table row pairs both forms of one function with its range,
 * reference and tolerance, and one loop runs the whole table. Separate checks cover tiny angles,
 * floor and rounding to float precision.
 */
#pragma GCC diagnostic ignored "-Wpsabi"

#include "engine/numeric/double_lanes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>


namespace tamberline::engine {
namespace {

using double_lanes::Lanes4d;

// Reads both doubles as integers, whose difference counts the representable steps between them;
// that holds for two values of the same sign, as in the calls below.
std::int64_t ulps_apart(double a, double b) {
    return std::abs(std::bit_cast<std::int64_t>(a) - std::bit_cast<std::int64_t>(b));
}

enum class Angle { sin, small_sin, small_cos, medium_cos, atan };

template <class V, Angle F>
[[gnu::always_inline]] inline V of_angle(V x) {
    using namespace double_lanes;
    // The choice is made at compile time, so each instantiation holds one call; atan is atan2 with
    // its second argument fixed at 1.
    if constexpr (F == Angle::sin) return sin_lanes(x);
    if constexpr (F == Angle::small_sin) return small_sin_lanes(x);
    if constexpr (F == Angle::small_cos) return small_cos_lanes(x);
    if constexpr (F == Angle::medium_cos) return medium_cos_lanes(x);
    if constexpr (F == Angle::atan) return atan2_right_lanes(x, splat<V>(1.0));
}

// The vectors stay inside: passed by value they would change the calling convention.
template <Angle F>
void four_lanes(const double* in, double* out) {
    Lanes4d x;
    std::memcpy(&x, in, sizeof x);
    const Lanes4d y = of_angle<Lanes4d, F>(x);
    std::memcpy(out, &y, sizeof y);
}

template <Angle F>
double one_lane(double x) {
    return of_angle<double, F>(x);
}

struct AngleCase {
    const char* name;
    double lo;
    double hi;
    double (*scalar)(double);
    void (*lanes)(const double*, double*);
    long double (*truth)(long double);
    double tolerance;  // absolute, against the long double value
};

// Plain functions give the overloaded std names a single address each for the table's pointer.
long double true_sin(long double x) { return std::sin(x); }
long double true_cos(long double x) { return std::cos(x); }
long double true_atan(long double x) { return std::atan(x); }

template <Angle F>
AngleCase angle_case(const char* name, double lo, double hi, long double (*truth)(long double), double tolerance) {
    return {name, lo, hi, one_lane<F>, four_lanes<F>, truth, tolerance};
}

// Each function over its range against long double, and four lanes against the scalar form bit
// for bit.
TEST(DoubleLanes, FunctionsOfAnAngleAreCloseAndLanesEqualTheScalarForm) {
    using namespace double_lanes;
    const AngleCase cases[] = {
        angle_case<Angle::sin>("sin", -2.0, 2.0, true_sin, 4e-16),
        angle_case<Angle::small_sin>("small sin", -0.3927, 0.3927, true_sin, 1e-16),
        angle_case<Angle::small_cos>("small cos", -0.3927, 0.3927, true_cos, 2.5e-16),
        angle_case<Angle::medium_cos>("medium cos", -1.45, 1.45, true_cos, 3e-16),
        angle_case<Angle::atan>("atan", -60.0, 60.0, true_atan, 6e-16),
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int steps = 20000;
        double worst = 0.0;
        // The last pass starts at i = 20000, so it takes hi and three points just past it: for
        // sin, up to -2 + 4 * 20003 / 20000 = 2.0006.
        for (int i = 0; i <= steps; i += 4) {
            double x[4];
            double v[4];
            for (int l = 0; l < 4; ++l) x[l] = c.lo + (c.hi - c.lo) * (i + l) / steps;
            c.lanes(x, v);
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
    // atan(x) differs from x by about x^3 / 3, here far below one ulp, so x itself is the
    // reference.
    EXPECT_LE(ulps_apart(atan2_right_lanes(1e-12, 1.0), 1e-12), 1);
}

TEST(DoubleLanes, FloorAndFloatPrecisionMatchTheLibrary) {
    using namespace double_lanes;
    // 0.49999999999999994 is the largest double below 0.5: adding 0.5 to it rounds to 1, so a
    // floor built on that sum would fail here. Doubles near 1e15 still hold a fraction, so 1e15 +
    // 0.5 must come down.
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
