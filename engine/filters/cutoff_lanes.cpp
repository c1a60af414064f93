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

constexpr double ln_1000 = 6.907755278982137052;  // 1000^u = e^(u ln 1000)

// Four settings' frequencies; lanes the margin cannot settle are left to the caller in `settled`.
[[gnu::always_inline]] inline Floats four_cutoffs(Floats setting, FloatMask& settled) {
    const Floats u = setting / 128.0f;
    const Floats raised = u > 0.0f ? u : Floats{};  // NaN and below 0 give 20 Hz
    const Floats low = tanh_lanes::settled_float_exp(__builtin_convertvector(raised, Doubles) * ln_1000, settled);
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
