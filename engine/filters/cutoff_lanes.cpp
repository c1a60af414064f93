#include "engine/filters/cutoff_lanes.hpp"

#include <cstring>

#include "engine/filters/cutoff_scale.hpp"
#include "engine/numeric/tanh_lanes.hpp"

// Internal to this file and always inlined, so the wider vectors' calling convention never applies.
#pragma GCC diagnostic ignored "-Wpsabi"


namespace tamberline::engine {

namespace {

using tanh_lanes::Doubles;
using tanh_lanes::FloatMask;
using tanh_lanes::Floats;
using tanh_lanes::Longs;

constexpr double ln_1000 = 6.907755278982137052;  // 1000^u = e^(u ln 1000)
// The C library's power is within far less than this of the true value before it rounds, and
// the lanes' exponential (about 3e-15) within less still: where both ends round to one float,
// the library rounds to it too.
constexpr double margin = 0x1p-30;

// Four settings' frequencies; lanes the margin cannot settle are left to the caller in `settled`.
[[gnu::always_inline]] inline Floats four_cutoffs(Floats setting, FloatMask& settled) {
    const Floats u = setting / 128.0f;
    const Floats raised = u > 0.0f ? u : Floats{};  // NaN and below 0 give 20 Hz
    const Doubles x = __builtin_convertvector(raised, Doubles) * ln_1000;
    const Doubles power = tanh_lanes::exp_lanes<Doubles, Longs>(x);
    const Floats low = __builtin_convertvector(power - power * margin, Floats);
    const Floats high = __builtin_convertvector(power + power * margin, Floats);
    settled = low == high;
    const Floats hz = 20.0f * low;
    return u > 1.0f ? Floats{} + 20000.0f : hz;
}

}  // namespace

void cutoff_settings_hz(const float* settings, float* hz, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const std::size_t count = n - i < 4 ? n - i : 4;
        Floats s{};
        std::memcpy(&s, settings + i, count * sizeof(float));
        FloatMask settled;
        const Floats r = four_cutoffs(s, settled);
        if (tanh_lanes::all_of(settled | (s / 128.0f > 1.0f))) [[likely]] {
            std::memcpy(hz + i, &r, count * sizeof(float));
            continue;
        }
        for (std::size_t k = 0; k < count; ++k)
            hz[i + k] = settled[k] != 0 || s[k] / 128.0f > 1.0f ? r[k] : cutoff_setting_hz(s[k]);
    }
}

}  // namespace tamberline::engine
