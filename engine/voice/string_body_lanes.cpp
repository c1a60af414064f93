#include "engine/voice/string_body_lanes.hpp"

#include <array>
#include <cstring>

#include "engine/numeric/float_lanes.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"
#include "engine/tables/wave_lanes.hpp"

namespace tamberline::engine {

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"
using float_lanes::IntsOf;
using float_lanes::Lanes4;
using float_lanes::Lanes8;
using float_lanes::width;

// Every partial in a lane of its own; the lanes past the last are silent.
constexpr std::size_t body_lanes = 8;
static_assert(max_body_modes <= body_lanes);

// A partial below this is left as it stands, as body_sample leaves it.
constexpr float heard_amp = 0.000001f;

struct PartialRows {
    std::array<float, body_lanes> phase{};
    std::array<float, body_lanes> inc{};
    std::array<float, body_lanes> amp{};
    std::array<float, body_lanes> coef{};
};

// Whether every heard partial is tuned and steps within one cycle from a phase in 0..1, so that
// each frame's phase stays in 0..1 after its single wrap and reads the sine table in range.
bool partials_fit(const KarplusString& string) {
    for (std::size_t j = 0; j < string.mode_count; ++j) {
        const BodyMode& m = string.modes[j];
        if (m.amp <= heard_amp) continue;
        if (!(m.inc > 0.0f && m.inc < 1.0f && m.phase >= 0.0f && m.phase < 1.0f)) return false;
    }
    return true;
}

// body_sample's frames from the partials' rows: in each frame each heard partial steps its phase,
// reads its sine and decays in its lane; the lanes' parts are added in the partials' order (a
// partial not heard adds −0, which leaves any sum as it is), then the click, as body_sample adds
// them.
template <class V>
[[gnu::always_inline]] inline void partial_frames(KarplusString& string, std::span<float> out) {
    using I = IntsOf<V>;
    constexpr std::size_t rows = body_lanes / width<V>;
    const std::size_t count = string.mode_count;
    PartialRows r;
    for (std::size_t j = 0; j < count; ++j) {
        r.phase[j] = string.modes[j].phase;
        r.inc[j] = string.modes[j].inc;
        r.amp[j] = string.modes[j].amp;
        r.coef[j] = string.modes[j].coef;
    }
    V phase[rows];
    V inc[rows];
    V amp[rows];
    V coef[rows];
    for (std::size_t k = 0; k < rows; ++k) {
        std::memcpy(&phase[k], r.phase.data() + k * width<V>, sizeof(V));
        std::memcpy(&inc[k], r.inc.data() + k * width<V>, sizeof(V));
        std::memcpy(&amp[k], r.amp.data() + k * width<V>, sizeof(V));
        std::memcpy(&coef[k], r.coef.data() + k * width<V>, sizeof(V));
    }
    const float* sine = sine_table().data();
    const V silent = -V{};  // −0 in every lane
    for (float& y : out) {
        std::array<float, body_lanes> parts;
        for (std::size_t k = 0; k < rows; ++k) {
            const I heard = !(amp[k] <= heard_amp);
            V stepped = phase[k] + inc[k];
            stepped = stepped >= 1.0f ? stepped - 1.0f : stepped;
            phase[k] = heard ? stepped : phase[k];
            const V part = wave_lanes::sine_lanes(sine, heard ? stepped : V{}) * amp[k];
            const V part_heard = heard ? part : silent;
            amp[k] = heard ? amp[k] * coef[k] : amp[k];
            std::memcpy(parts.data() + k * width<V>, &part_heard, sizeof(V));
        }
        float sum = 0.0f;
        for (std::size_t j = 0; j < count; ++j) sum += parts[j];
        if (string.strike_level > 0.0001f) {
            string.strike_phase += 0.37f;
            if (string.strike_phase >= 1.0f) string.strike_phase -= 1.0f;
            sum += sine_lookup(string.strike_phase) * string.strike_level;
            string.strike_level *= string.strike_coef;
        }
        y = safe_clamp(sum * 0.5f, -1.0f, 1.0f);
    }
    string.age += out.size();
    for (std::size_t k = 0; k < rows; ++k) {
        std::memcpy(r.phase.data() + k * width<V>, &phase[k], sizeof(V));
        std::memcpy(r.amp.data() + k * width<V>, &amp[k], sizeof(V));
    }
    for (std::size_t j = 0; j < count; ++j) {
        string.modes[j].phase = r.phase[j];
        string.modes[j].amp = r.amp[j];
    }
}

void partial_frames_baseline(KarplusString& string, std::span<float> out) { partial_frames<Lanes4>(string, out); }

#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2"), gnu::flatten]] void partial_frames_wide(KarplusString& string, std::span<float> out) {
    partial_frames<Lanes8>(string, out);
}
#endif

}  // namespace

void body_samples(KarplusString& string, std::span<const float> frequencies, std::span<float> out, bool wide) {
    std::size_t i = 0;
    // The first frame after an excitation tunes the partials at its frequency, one at a time;
    // after it, no frame reads the frequency.
    if (i < out.size() && !partials_fit(string)) {
        out[i] = string_sample(string, frequencies[i]);
        ++i;
    }
    if (!partials_fit(string)) {
        for (; i < out.size(); ++i) out[i] = string_sample(string, frequencies[i]);
        return;
    }
    const std::span<float> rest = out.subspan(i);
#if defined(__x86_64__) && !defined(__AVX2__)
    if (wide) {
        partial_frames_wide(string, rest);
        return;
    }
#else
    static_cast<void>(wide);  // no wider form here
#endif
    partial_frames_baseline(string, rest);
}

}  // namespace tamberline::engine
