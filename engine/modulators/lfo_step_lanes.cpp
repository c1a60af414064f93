// Read LFOs stepped together: plain sines, four at a time, their time and phase sums in pairs of
// double lanes and the table read's arithmetic in float lanes. A lane takes the steps a plain
// sine takes alone (lfo_step_frames), in their order, so it gives exactly its values and sums.
// The phase wrap is the subtraction of 1 where the phase reached it, as the scalar branch makes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/modulators/lfo.hpp"
#include "engine/tables/sine_table.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamberline::engine {

namespace {

#if defined(__SSE2__)

constexpr std::size_t group_size = 4;    // LFOs a pass takes
constexpr std::size_t pass_frames = 64;  // frames a pass keeps before it hands them out

// A plain sine whose phase lies in 0..1 and whose step is below 1 stays in 0..1 with one
// subtraction a wrap: its phase as a float then lies in 0..1, where the table read needs no
// clamp. Anything else, NaN included, goes on its own.
bool fits_lanes(Lfo& lfo) {
    if (!lfo_steps_plain_sine(lfo)) return false;
    const double step = static_cast<double>(lfo.rate) * lfo.sample_period;
    return lfo.phase >= 0.0 && lfo.phase < 1.0 && step >= 0.0 && step < 1.0;
}

// `frames` (at most pass_frames) steps of the group's `count` LFOs, from frame `at` of their rows.
void step_group(const std::array<Lfo*, group_size>& group, const std::array<float*, group_size>& outs,
                std::size_t count, std::size_t at, std::size_t frames) {
    const SineTable& sine = sine_table();
    alignas(16) double time[group_size] = {};
    alignas(16) double dt[group_size] = {};
    alignas(16) double phase[group_size] = {};
    alignas(16) double step[group_size] = {};
    for (std::size_t k = 0; k < count; ++k) {
        const Lfo& lfo = *group[k];
        time[k] = lfo.time;
        dt[k] = lfo.sample_period;
        phase[k] = lfo.phase;
        step[k] = static_cast<double>(lfo.rate) * lfo.sample_period;
    }
    __m128d time_lo = _mm_load_pd(time);
    __m128d time_hi = _mm_load_pd(time + 2);
    const __m128d dt_lo = _mm_load_pd(dt);
    const __m128d dt_hi = _mm_load_pd(dt + 2);
    __m128d phase_lo = _mm_load_pd(phase);
    __m128d phase_hi = _mm_load_pd(phase + 2);
    const __m128d step_lo = _mm_load_pd(step);
    const __m128d step_hi = _mm_load_pd(step + 2);
    const __m128d whole = _mm_set1_pd(1.0);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 table_size = _mm_set1_ps(static_cast<float>(sine_table_size));
    alignas(16) float values[pass_frames][group_size];
    for (std::size_t i = 0; i < frames; ++i) {
        time_lo = _mm_add_pd(time_lo, dt_lo);
        time_hi = _mm_add_pd(time_hi, dt_hi);
        const __m128 phi = _mm_movelh_ps(_mm_cvtpd_ps(phase_lo), _mm_cvtpd_ps(phase_hi));
        // phase_fraction of a value in 0..1: itself below 1, 0 at 1.
        const __m128 d = _mm_and_ps(phi, _mm_cmplt_ps(phi, one));
        // sine_interpolate: d below 1 keeps x below the table's size, so the index needs no clamp
        // and the fraction lies in 0..1.
        const __m128 x = _mm_mul_ps(d, table_size);
        const __m128i index = _mm_cvttps_epi32(x);
        const __m128 t = _mm_sub_ps(x, _mm_cvtepi32_ps(index));
        alignas(16) std::int32_t at_index[group_size];
        _mm_store_si128(reinterpret_cast<__m128i*>(at_index), index);
        const float* const e0 = &sine[static_cast<std::size_t>(at_index[0])];
        const float* const e1 = &sine[static_cast<std::size_t>(at_index[1])];
        const float* const e2 = &sine[static_cast<std::size_t>(at_index[2])];
        const float* const e3 = &sine[static_cast<std::size_t>(at_index[3])];
        const __m128 low = _mm_setr_ps(e0[0], e1[0], e2[0], e3[0]);
        const __m128 high = _mm_setr_ps(e0[1], e1[1], e2[1], e3[1]);
        _mm_store_ps(values[i], _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(high, low), t)));
        phase_lo = _mm_add_pd(phase_lo, step_lo);
        phase_hi = _mm_add_pd(phase_hi, step_hi);
        phase_lo = _mm_sub_pd(phase_lo, _mm_and_pd(_mm_cmpge_pd(phase_lo, whole), whole));
        phase_hi = _mm_sub_pd(phase_hi, _mm_and_pd(_mm_cmpge_pd(phase_hi, whole), whole));
    }
    _mm_store_pd(time, time_lo);
    _mm_store_pd(time + 2, time_hi);
    _mm_store_pd(phase, phase_lo);
    _mm_store_pd(phase + 2, phase_hi);
    for (std::size_t k = 0; k < count; ++k) {
        group[k]->time = time[k];
        group[k]->phase = phase[k];
        float* const out = outs[k] + at;
        for (std::size_t i = 0; i < frames; ++i) out[i] = values[i][k];
    }
}

#endif

}  // namespace

void lfo_step_frames_many(std::span<Lfo* const> lfos, std::span<float* const> outs, std::size_t frames) {
#if defined(__SSE2__)
    std::array<Lfo*, group_size> group{};
    std::array<float*, group_size> group_outs{};
    std::size_t next = 0;
    while (next < lfos.size()) {
        std::size_t count = 0;
        for (; next < lfos.size() && count < group_size; ++next) {
            if (fits_lanes(*lfos[next])) {
                group[count] = lfos[next];
                group_outs[count++] = outs[next];
            } else {
                lfo_step_frames(*lfos[next], std::span<float>(outs[next], frames));
            }
        }
        // One alone costs less in its own loop than in a pass of lanes.
        if (count == 1) {
            lfo_step_frames(*group[0], std::span<float>(group_outs[0], frames));
            continue;
        }
        for (std::size_t done = 0; count != 0 && done < frames; done += pass_frames)
            step_group(group, group_outs, count, done, std::min(pass_frames, frames - done));
    }
#else
    for (std::size_t j = 0; j < lfos.size(); ++j) lfo_step_frames(*lfos[j], std::span<float>(outs[j], frames));
#endif
}

}  // namespace tamberline::engine
