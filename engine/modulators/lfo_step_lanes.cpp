// Read LFOs stepped together: plainly shaped sines, triangles and saws, four of one wave at a
// time, their time and phase sums and their fades' division in pairs of double lanes and the
// wave's arithmetic in float lanes. A lane takes the steps such an LFO takes alone
// (lfo_step_frames), in their order, so it gives exactly its values and sums. The phase wrap is
// the subtraction of 1 where the phase reached it, as the scalar branch makes; a fade of exactly
// 1 leaves the wave's value as it is.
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
constexpr std::size_t window = 64;       // LFOs sorted by wave at a time
constexpr std::uint8_t alone = 0xFF;

constexpr std::array<std::uint8_t, 4> lane_waves{lfo_wave::sine, lfo_wave::triangle, lfo_wave::saw_up,
                                                 lfo_wave::saw_down};

// The wave whose lanes take the LFO, or `alone`: a plainly shaped wave whose phase lies in 0..1
// and whose step is below 1 stays in 0..1 with one subtraction a wrap, so its phase as a float
// lies in 0..1, where the wave needs no clamp. Anything else, NaN included, goes on its own.
std::uint8_t lane_wave(Lfo& lfo) {
    if (std::find(lane_waves.begin(), lane_waves.end(), lfo.wave) == lane_waves.end() || !lfo_shapes_plain(lfo))
        return alone;
    const double step = static_cast<double>(lfo.rate) * lfo_sample_period(lfo);
    const bool fits = lfo.phase >= 0.0 && lfo.phase < 1.0 && step >= 0.0 && step < 1.0;
    return fits ? lfo.wave : alone;
}

// The wave at cycle positions `x`, each in 0..1, as wave_value works it out.
template <std::uint8_t wave>
[[gnu::always_inline]] inline __m128 wave_at(__m128 x, const SineTable& sine) {
    const __m128 one = _mm_set1_ps(1.0f);
    if constexpr (wave == lfo_wave::triangle) {
        const __m128 centred = _mm_sub_ps(x, _mm_set1_ps(0.5f));
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), centred);
        return _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(4.0f), magnitude));
    } else if constexpr (wave == lfo_wave::saw_up) {
        return _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), x), one);
    } else if constexpr (wave == lfo_wave::saw_down) {
        return _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(2.0f), x));
    } else {
        // sine_interpolate: x below 1 keeps the position below the table's size, so the index
        // needs no clamp and the fraction lies in 0..1.
        const __m128 at = _mm_mul_ps(x, _mm_set1_ps(static_cast<float>(sine_table_size)));
        const __m128i index = _mm_cvttps_epi32(at);
        const __m128 t = _mm_sub_ps(at, _mm_cvtepi32_ps(index));
        alignas(16) std::int32_t i[group_size];
        _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
        const float* const e0 = &sine[static_cast<std::size_t>(i[0])];
        const float* const e1 = &sine[static_cast<std::size_t>(i[1])];
        const float* const e2 = &sine[static_cast<std::size_t>(i[2])];
        const float* const e3 = &sine[static_cast<std::size_t>(i[3])];
        const __m128 low = _mm_setr_ps(e0[0], e1[0], e2[0], e3[0]);
        const __m128 high = _mm_setr_ps(e0[1], e1[1], e2[1], e3[1]);
        return _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(high, low), t));
    }
}

// Each lane's fade at its time, as fade_factor works it out: 0 before the delay, then the part
// of the fade-in gone by, limited to 0..1 (NaN to 0), or 1 without a fade-in.
struct LaneFades {
    __m128d delay_lo, delay_hi;
    __m128d fade_in_lo, fade_in_hi;
    __m128 fades_in;  // the lanes with a fade-in

    [[gnu::always_inline]] __m128 at(__m128d time_lo, __m128d time_hi) const {
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 part = _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(time_lo, delay_lo), fade_in_lo)),
                                    _mm_cvtpd_ps(_mm_div_pd(_mm_sub_pd(time_hi, delay_hi), fade_in_hi)));
        part = _mm_and_ps(part, _mm_cmpeq_ps(part, part));
        part = _mm_andnot_ps(_mm_cmplt_ps(part, zero), part);
        const __m128 above = _mm_cmpgt_ps(part, one);
        part = _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, part));
        const __m128 fade = _mm_or_ps(_mm_and_ps(fades_in, part), _mm_andnot_ps(fades_in, one));
        const __m128 waiting = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(time_lo, delay_lo)),
                                              _mm_castpd_ps(_mm_cmplt_pd(time_hi, delay_hi)), _MM_SHUFFLE(2, 0, 2, 0));
        return _mm_andnot_ps(waiting, fade);
    }
};

// `frames` (at most pass_frames) steps of the group's `count` LFOs of one wave, from frame `at`
// of their rows; with `fading`, each value times the lane's fade.
template <std::uint8_t wave, bool fading>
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
    LaneFades fades{};
    if constexpr (fading) {
        alignas(16) double delay[group_size] = {};
        alignas(16) double fade_in[group_size] = {1.0, 1.0, 1.0, 1.0};
        alignas(16) std::uint32_t fades_in[group_size] = {};
        for (std::size_t k = 0; k < count; ++k) {
            delay[k] = group[k]->delay;
            fade_in[k] = group[k]->fadeIn;
            fades_in[k] = group[k]->fadeIn > 0.000001f ? 0xFFFFFFFFu : 0u;
        }
        fades = {_mm_load_pd(delay),      _mm_load_pd(delay + 2), _mm_load_pd(fade_in), _mm_load_pd(fade_in + 2),
                 _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(fades_in)))};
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
    alignas(16) float values[pass_frames][group_size];
    for (std::size_t i = 0; i < frames; ++i) {
        time_lo = _mm_add_pd(time_lo, dt_lo);
        time_hi = _mm_add_pd(time_hi, dt_hi);
        const __m128 phi = _mm_movelh_ps(_mm_cvtpd_ps(phase_lo), _mm_cvtpd_ps(phase_hi));
        // phase_fraction of a value in 0..1: itself below 1, 0 at 1.
        const __m128 x = _mm_and_ps(phi, _mm_cmplt_ps(phi, one));
        if constexpr (fading) _mm_store_ps(values[i], _mm_mul_ps(fades.at(time_lo, time_hi), wave_at<wave>(x, sine)));
        else _mm_store_ps(values[i], wave_at<wave>(x, sine));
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

template <std::uint8_t wave>
void step_lanes(const std::array<Lfo*, group_size>& group, const std::array<float*, group_size>& outs,
                std::size_t count, std::size_t frames) {
    // One alone costs less in its own loop than in a pass of lanes.
    if (count == 1) {
        lfo_step_frames(*group[0], std::span<float>(outs[0], frames));
        return;
    }
    // At full fade from the first frame on, a lane's fade stays 1 (it only grows with the time),
    // and 1 times the wave is the wave.
    bool fading = false;
    for (std::size_t k = 0; k < count; ++k) fading = fading || !lfo_steps_bare_wave(*group[k]);
    for (std::size_t done = 0; done < frames; done += pass_frames) {
        const std::size_t pass = std::min(pass_frames, frames - done);
        if (fading) step_group<wave, true>(group, outs, count, done, pass);
        else step_group<wave, false>(group, outs, count, done, pass);
    }
}

void step_lanes_of(std::uint8_t wave, const std::array<Lfo*, group_size>& group,
                   const std::array<float*, group_size>& outs, std::size_t count, std::size_t frames) {
    switch (wave) {
    case lfo_wave::triangle: step_lanes<lfo_wave::triangle>(group, outs, count, frames); break;
    case lfo_wave::saw_up: step_lanes<lfo_wave::saw_up>(group, outs, count, frames); break;
    case lfo_wave::saw_down: step_lanes<lfo_wave::saw_down>(group, outs, count, frames); break;
    default: step_lanes<lfo_wave::sine>(group, outs, count, frames); break;
    }
}

// Up to `window` LFOs: each sorted to its wave's lanes or left alone before any steps, since a
// step can change which an LFO fits.
void step_window(std::span<Lfo* const> lfos, std::span<float* const> outs, std::size_t frames) {
    std::array<std::uint8_t, window> waves;
    for (std::size_t j = 0; j < lfos.size(); ++j) waves[j] = lane_wave(*lfos[j]);
    for (std::size_t j = 0; j < lfos.size(); ++j)
        if (waves[j] == alone) lfo_step_frames(*lfos[j], std::span<float>(outs[j], frames));
    for (const std::uint8_t wave : lane_waves) {
        std::array<Lfo*, group_size> group{};
        std::array<float*, group_size> group_outs{};
        std::size_t count = 0;
        for (std::size_t j = 0; j < lfos.size(); ++j) {
            if (waves[j] != wave) continue;
            group[count] = lfos[j];
            group_outs[count++] = outs[j];
            if (count == group_size) {
                step_lanes_of(wave, group, group_outs, count, frames);
                count = 0;
            }
        }
        if (count > 0) step_lanes_of(wave, group, group_outs, count, frames);
    }
}

#endif

}  // namespace

void lfo_step_frames_many(std::span<Lfo* const> lfos, std::span<float* const> outs, std::size_t frames) {
#if defined(__SSE2__)
    for (std::size_t first = 0; first < lfos.size(); first += window) {
        const std::size_t count = std::min(window, lfos.size() - first);
        step_window(lfos.subspan(first, count), outs.subspan(first, count), frames);
    }
#else
    for (std::size_t j = 0; j < lfos.size(); ++j) lfo_step_frames(*lfos[j], std::span<float>(outs[j], frames));
#endif
}

}  // namespace tamberline::engine
