#include "engine/voice/voice_oscillators.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/numeric/cpu_features.hpp"
#include "engine/numeric/float_lanes.hpp"
#include "engine/tables/band_limited_shape.hpp"
#include "engine/tables/mip_levels.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/table_sample.hpp"
#include "engine/tables/wave_lanes.hpp"
#include "engine/voice/voice.hpp"

namespace tamberline::engine {

namespace {

constexpr std::uint8_t mode_phase = 0;
constexpr std::uint8_t mode_freq = 1;
constexpr std::uint8_t mode_ring = 2;
constexpr std::uint8_t mode_pw = 3;
constexpr std::uint8_t mode_sync = 4;
constexpr std::uint8_t mode_pd_square = 5;
constexpr std::uint8_t mode_pd_pulse = 7;

constexpr float min_increment = 1e-9f;

// The increment the level choice and the stack use: at least 10^−9 cycles per sample (NaN too).
float floored_increment(float increment) {
    const float magnitude = std::fabs(increment);
    return magnitude > min_increment ? magnitude : min_increment;
}

bool plays_table(const OscillatorState& osc) { return osc.has_table && osc.table != nullptr; }

// The slot moves to another band-limited level only when its increment changes by 1 % or more.
void check_level(OscillatorState& osc, const BasicWaveTables* tables, float increment) {
    osc.checked_increment = increment;
    if (osc.cached_freq > 0.0f && std::fabs(increment / osc.cached_freq - 1.0f) < 0.01f) return;
    osc.cached_freq = increment;
    std::span<const MipLevel> levels;
    if (plays_table(osc)) levels = osc.table->levels;
    else if (tables != nullptr) levels = tables->saw;
    osc.mip_level = select_mip_level(levels, increment);
}

// The increment checked last passes again while cached_freq is the one it was checked against
// (kept, or set to it), so a repeat skips the division.
inline void choose_level(OscillatorState& osc, const BasicWaveTables* tables, float increment) {
    if (!(osc.cached_freq > 0.0f && increment == osc.checked_increment)) check_level(osc, tables, increment);
}

float pulse_width(const OscillatorState& osc, const ModSums& sums, std::size_t k) {
    return safe_clamp(osc.width + sums[mod_sum::osc_width + k], 0.02f, 0.98f);
}

float plain_sample(const OscillatorState& osc, const BasicWaveTables* tables, float phase, float scan, float width) {
    if (plays_table(osc)) return wavetable_sample(*osc.table, phase, scan, osc.mip_level);
    return band_limited_shape(tables, osc.shape, osc.mip_level, phase, width);
}

// The square carriers' own increments and widths, which the pulse-width modulators need.
void square_carrier_controls(const Voice& voice, const ModSums& sums, float pitch_ratio, SlotControls& c) {
    const SlotRoles& roles = voice.slot_roles;
    if (roles.width_modulators.empty()) return;
    for (const std::uint8_t k : roles.square_carriers) {
        const OscillatorState& carrier = voice.oscs[k];
        c.carrier_increment[k] = floored_increment(carrier.phase_inc * pitch_ratio);
        c.width[k] = pulse_width(carrier, sums, k);
    }
}

struct SlotSample {
    float mono;
    float left;
    float right;
};

// A special source's sample `left`, `right` as slot `k` gives it at amplitude `a`.
[[gnu::always_inline]] inline SlotSample special_slot_sample(const OscillatorState& osc, float a, float left,
                                                              float right) {
    if (osc.invert) {
        left = -left;
        right = -right;
    }
    left *= a;
    right *= a;
    return {(left + right) / 2.0f, left, right};
}

[[gnu::noinline]] float phase_with_feedback(float phase, float feedback, float prev_out) {
    return phase + feedback * prev_out;
}

// phase + feedback × prev_out. With no feedback that is the phase itself, but for a phase of −0
// and a last sample that is not finite (0 × it is NaN): the branch, rather than the sum, then
// lets a slot's next read start before its last one has ended.
[[gnu::always_inline]] inline float fed_back_phase(float phase, float feedback, float prev_out) {
    const bool unchanged = feedback == 0.0f && std::isfinite(prev_out) &&
                           std::bit_cast<std::uint32_t>(phase) != std::bit_cast<std::uint32_t>(-0.0f);
    if (__builtin_expect(unchanged, 1)) return phase;
    return phase_with_feedback(phase, feedback, prev_out);
}

// One sample of slot `k`, which is on, under the controls (a SlotControls or a MovingSlotFrame).
template <class Controls>
[[gnu::always_inline]] inline SlotSample slot_sample(Voice& voice, std::size_t k, const Controls& ctl, const BasicWaveTables* tables) {
    OscillatorState& osc = voice.oscs[k];
    const float a = ctl.amplitude[k];
    const float d = ctl.increment[k];
    SpecialSource& source = osc.source;
    if (source.kind == source_kind_table) {
        const float phase = fed_back_phase(osc.phase, ctl.feedback[k], osc.prev_out);
        choose_level(osc, tables, d);
        float v = plain_sample(osc, tables, phase, ctl.scan, ctl.width[k]);
        if (osc.invert) v = -v;
        osc.prev_out = v;
        const float y = v * a;
        return {y, y, y};
    }
    // A special source replaces the plain sample, which would feed only itself.
    float left = 0.0f;
    float right = 0.0f;
    const float f = ctl.frequency[k];
    if (source.kind == source_kind_super_stack) {
        const StereoSample s = super_stack_sample(source.stack, tables, d, ctl.detune[k]);
        left = s.left;
        right = s.right;
    } else if (source.kind == source_kind_plucked_string) {
        left = right = safe_clamp(string_sample(source.string, f), -1.0f, 1.0f);
    } else {
        left = right = safe_clamp(fm_sample(source.fm, f, voice.released), -2.0f, 2.0f);
    }
    return special_slot_sample(osc, a, left, right);
}

// A phase moved by less than a cycle, back into 0..1 (NaN stays).
inline float wrap_once(float phase) {
    if (phase >= 1.0f) return phase - 1.0f;
    if (phase < 0.0f) return phase + 1.0f;
    return phase;
}

// A slot's phase advance without phase distortion.
inline void advance_slot(OscillatorState& osc, float ratio, float pitch_ratio) {
    osc.phase = wrap_once(osc.phase + osc.phase_inc * ratio * pitch_ratio);
}

// Slots that are off: only their phases run on, each its own step a frame, after the shifts of
// the modulators for those that are carriers.
struct IdleSlots {
    std::array<std::uint8_t, oscillator_count> slots{};
    std::array<bool, oscillator_count> shifted{};  // a carrier: the shifts below move it
    std::size_t count = 0;
};

// The modulators' shifts of every carrier, in their order: row t's value a at each frame, added
// as a × the carrier's increment where `by_increment[t]`, else as it is.
struct CarrierShifts {
    std::array<const float*, oscillator_count> rows{};
    std::array<bool, oscillator_count> by_increment{};
    std::size_t count = 0;
};

// One idle slot's phase moved on `n` frames alone: each frame the shift rows' values in their
// order (times `increment` where `by_increment`), then its step and one wrap.
inline float phase_moved_alone(float phase, std::size_t n, std::size_t shift_count, const float* const* rows,
                               const bool* by_increment, float increment, float step) {
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t t = 0; t < shift_count; ++t) {
            const float a = rows[t][i];
            phase += by_increment[t] ? a * increment : a;
        }
        phase = wrap_once(phase + step);
    }
    return phase;
}

#if defined(__SSE2__)
// Up to eight idle slots' phases in two rows of four lanes, with their steps and increments and
// a mask of the lanes the shifts move.
struct IdleLanes {
    __m128 low;
    __m128 high;
    __m128 low_step;
    __m128 high_step;
    __m128 low_inc;
    __m128 high_inc;
    __m128 low_shifted;
    __m128 high_shifted;
    bool two;  // the second row holds any
};

static_assert(oscillator_count == 8);

inline IdleLanes idle_lanes(const std::array<float, oscillator_count>& phases,
                            const std::array<float, oscillator_count>& steps,
                            const std::array<float, oscillator_count>& increments,
                            const std::array<std::int32_t, oscillator_count>& shifted, std::size_t count) {
    IdleLanes l;
    l.low = _mm_loadu_ps(phases.data());
    l.high = _mm_loadu_ps(phases.data() + 4);
    l.low_step = _mm_loadu_ps(steps.data());
    l.high_step = _mm_loadu_ps(steps.data() + 4);
    l.low_inc = _mm_loadu_ps(increments.data());
    l.high_inc = _mm_loadu_ps(increments.data() + 4);
    l.low_shifted = _mm_loadu_ps(reinterpret_cast<const float*>(shifted.data()));
    l.high_shifted = _mm_loadu_ps(reinterpret_cast<const float*>(shifted.data() + 4));
    l.two = count > 4;
    return l;
}

// wrap_once in every lane.
[[gnu::always_inline]] inline __m128 wrap_lanes(__m128 x) {
    return reinterpret_cast<__m128>(wave_lanes::wrap_once_lanes(reinterpret_cast<float_lanes::Lanes4>(x)));
}

// x + by in the lanes of the mask, x in the others.
[[gnu::always_inline]] inline __m128 shift_lanes(__m128 x, __m128 by, __m128 mask) {
    return _mm_or_ps(_mm_and_ps(mask, _mm_add_ps(x, by)), _mm_andnot_ps(mask, x));
}

// Frame i: each shift row's value at it in the rows' order, then the step and the wrap.
[[gnu::always_inline]] inline void step_idle_lanes(IdleLanes& l, std::size_t shift_count, const float* const* rows,
                                                   const bool* by_increment, std::size_t i) {
    for (std::size_t t = 0; t < shift_count; ++t) {
        const __m128 a = _mm_set1_ps(rows[t][i]);
        l.low = shift_lanes(l.low, by_increment[t] ? _mm_mul_ps(a, l.low_inc) : a, l.low_shifted);
        if (l.two) l.high = shift_lanes(l.high, by_increment[t] ? _mm_mul_ps(a, l.high_inc) : a, l.high_shifted);
    }
    l.low = wrap_lanes(_mm_add_ps(l.low, l.low_step));
    if (l.two) l.high = wrap_lanes(_mm_add_ps(l.high, l.high_step));
}

inline void store_idle_lanes(const IdleLanes& l, std::array<float, oscillator_count>& phases) {
    _mm_storeu_ps(phases.data(), l.low);
    _mm_storeu_ps(phases.data() + 4, l.high);
}
#endif

// `n` frames of each idle slot's phase, side by side in vector lanes: in every lane the same
// shifts, addition and wrap as the slot alone makes (NaN stays NaN, as wrap_once leaves it); a
// lane that takes no shifts keeps its phase through them.
void advance_idle_phases(Voice& voice, const IdleSlots& idle, const CarrierShifts& shifts, const SlotControls& ctl,
                         float pitch_ratio, std::size_t n) {
    if (idle.count == 0) return;
    std::array<float, oscillator_count> phases{};
    std::array<float, oscillator_count> steps{};
    std::array<float, oscillator_count> increments{};
    std::array<std::int32_t, oscillator_count> shifted{};
    bool any_shifted = false;
    for (std::size_t j = 0; j < idle.count; ++j) {
        const OscillatorState& osc = voice.oscs[idle.slots[j]];
        phases[j] = osc.phase;
        steps[j] = osc.phase_inc * ctl.ratio[idle.slots[j]] * pitch_ratio;
        increments[j] = osc.phase_inc;
        shifted[j] = idle.shifted[j] ? -1 : 0;
        any_shifted = any_shifted || idle.shifted[j];
    }
    const std::size_t shift_count = any_shifted ? shifts.count : 0;
#if defined(__SSE2__)
    IdleLanes lanes = idle_lanes(phases, steps, increments, shifted, idle.count);
    for (std::size_t i = 0; i < n; ++i)
        step_idle_lanes(lanes, shift_count, shifts.rows.data(), shifts.by_increment.data(), i);
    store_idle_lanes(lanes, phases);
#else
    for (std::size_t j = 0; j < idle.count; ++j)
        phases[j] = phase_moved_alone(phases[j], n, idle.shifted[j] ? shift_count : 0, shifts.rows.data(),
                                      shifts.by_increment.data(), increments[j], steps[j]);
#endif
    for (std::size_t j = 0; j < idle.count; ++j) voice.oscs[idle.slots[j]].phase = phases[j];
}

// A frame's samples of the slots. Only slots that are on write and read their samples and levels,
// so those start unset; a square carrier that is off reads its amplitude, 0.
struct SlotOutput {
    std::array<float, oscillator_count> mono;
    std::array<float, oscillator_count> left;
    std::array<float, oscillator_count> right;
    std::array<float, oscillator_count> mix_level;
    std::array<float, oscillator_count> amplitude{};
    std::array<float, oscillator_count> ring;  // filled with 1 before the modulators
};

// Frames from 0 of a table slot `k` whose feedback is 0, phase `phase` at the first, handing
// each frame's sample to `take`, which moves `phase` on; returns the frame it stopped at, from
// which the slot goes on through slot_sample. A finite previous sample times the feedback adds
// ±0 to the phase, which leaves any phase but −0 and NaN as it is: while the previous sample is
// finite and the phase is neither, a frame need not wait for the sample before it. The
// increment holds through the chunk, so the first frame's level choice serves every frame.
template <class Take>
[[gnu::always_inline]] inline std::size_t unfed_table_frames(OscillatorState& osc, std::size_t k,
                                                             const SlotControls& ctl, const BasicWaveTables* tables,
                                                             const float& phase, std::size_t n, Take take) {
    if (osc.source.kind != source_kind_table || !(ctl.feedback[k] == 0.0f)) return 0;
    choose_level(osc, tables, ctl.increment[k]);
    const float a = ctl.amplitude[k];
    std::size_t i = 0;
    for (; i < n && std::isfinite(osc.prev_out) && phase == phase &&
           std::bit_cast<std::uint32_t>(phase) != std::bit_cast<std::uint32_t>(-0.0f);
         ++i) {
        float v = plain_sample(osc, tables, phase, ctl.scan, ctl.width[k]);
        if (osc.invert) v = -v;
        osc.prev_out = v;
        const float y = v * a;
        take(i, SlotSample{y, y, y});
    }
    return i;
}

// The lane read of a table slot at `level` and scan `scan`: its wavetable, or a basic shape (a
// triangle, a saw, the sine, or a square whose every frame's width is exactly 0.5,
// `half_width`, the one pulse the lanes read). Kind unresolved where the slot reads otherwise.
WaveLaneRead slot_lane_read(const OscillatorState& osc, const BasicWaveTables* tables, bool half_width, float scan,
                            std::uint64_t level) {
    using Kind = WaveLaneRead::Kind;
    WaveLaneRead read = wave_lane_read(plays_table(osc) ? osc.table.get() : nullptr, scan, osc.shape, level, tables);
    if (!(read.kind == Kind::level || read.kind == Kind::sine || read.kind == Kind::silent ||
          read.kind == Kind::wavetable || (read.kind == Kind::square && half_width)))
        read.kind = Kind::unresolved;
    return read;
}

// Every frame's phase from `phase` on, each from the one before through `advance(i, phase)`;
// returns the phase after the last.
template <class Advance>
[[gnu::always_inline]] inline float lane_phases(float phase, Advance advance, std::size_t n, float* phases) {
    for (std::size_t i = 0; i < n; ++i) {
        phases[i] = phase;
        phase = advance(i, phase);
    }
    return phase;
}

// The frames' reads handed to `record` at amplitude `amplitude(i)`, as unfed_table_frames takes
// them, while the previous sample is finite and the frame's phase neither NaN nor −0; returns the
// frame it stopped at.
template <class Amplitude, class Record>
[[gnu::always_inline]] inline std::size_t record_lane_reads(OscillatorState& osc, const float* phases,
                                                            const float* reads, std::size_t n, Amplitude amplitude,
                                                            Record record) {
    std::size_t i = 0;
    for (; i < n && std::isfinite(osc.prev_out) && phases[i] == phases[i] &&
           std::bit_cast<std::uint32_t>(phases[i]) != std::bit_cast<std::uint32_t>(-0.0f);
         ++i) {
        float v = reads[i];
        if (osc.invert) v = -v;
        osc.prev_out = v;
        const float y = v * amplitude(i);
        record(i, SlotSample{y, y, y});
    }
    return i;
}

// Frames from 0 of a table slot with no feedback that reads through `read`: every frame's phase
// first, each from the one before through `advance(i, phase)`, the slot's own advance after
// frame i, then all their reads at once in vector lanes, then each frame at amplitude
// `amplitude(i)` as unfed_table_frames takes it, handed to `record`, which leaves `phase` alone:
// `phase` is moved on to the frame it stopped at, which it returns.
template <class Advance, class Amplitude, class Record>
[[gnu::always_inline]] inline std::size_t take_lane_reads(OscillatorState& osc, const WaveLaneRead& read, float& phase,
                                                          Advance advance, Amplitude amplitude, std::size_t n,
                                                          Record record) {
    std::array<float, oscillator_chunk_frames> phases;
    std::array<float, oscillator_chunk_frames> reads;
    const float at = lane_phases(phase, advance, n, phases.data());
    wave_lane_reads(read, std::span<const float>(phases.data(), n), std::span<float>(reads.data(), n));
    const std::size_t i = record_lane_reads(osc, phases.data(), reads.data(), n, amplitude, record);
    phase = i < n ? phases[i] : at;
    return i;
}

// unfed_table_frames through take_lane_reads for a slot that slot_lane_read reads. 0 where the
// slot reads otherwise.
template <class Advance, class Record>
[[gnu::always_inline]] inline std::size_t lane_table_frames(OscillatorState& osc, std::size_t k,
                                                            const SlotControls& ctl, const BasicWaveTables* tables,
                                                            float& phase, Advance advance, std::size_t n,
                                                            Record take) {
    if (osc.source.kind != source_kind_table || !(ctl.feedback[k] == 0.0f) || n < 4) return 0;
    choose_level(osc, tables, ctl.increment[k]);
    const WaveLaneRead read = slot_lane_read(osc, tables, ctl.width[k] == 0.5f, ctl.scan, osc.mip_level);
    if (read.kind == WaveLaneRead::Kind::unresolved) return 0;
    const float a = ctl.amplitude[k];
    return take_lane_reads(osc, read, phase, advance, [a](std::size_t) { return a; }, n, take);
}

// An FM slot's chunk from its samples: each clamped to ±2, as special_slot_sample gives it at
// amplitude `a`, its left and right (the same) into the rows and its heard size into `peak`.
// In vector lanes the frames make the same operations; the peak, a running maximum of values
// that are never NaN (std::max keeps the peak against a NaN), comes out the same in any order.
void fm_slot_rows(const OscillatorState& osc, const float* samples, std::size_t n, float a, float level, float& peak,
                  float* left, float* right) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 lo = _mm_set1_ps(-2.0f);
    const __m128 hi = _mm_set1_ps(2.0f);
    const __m128 sign = _mm_set1_ps(osc.invert ? -0.0f : 0.0f);
    const __m128 amplitude = _mm_set1_ps(a);
    const __m128 levels = _mm_set1_ps(level);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 peaks = _mm_set1_ps(peak);
    for (; i + 4 <= n; i += 4) {
        // max(lo, y) and min(hi, r) keep y and r where the scalar tests are false, NaN among them.
        const __m128 y = _mm_min_ps(hi, _mm_max_ps(lo, _mm_loadu_ps(samples + i)));
        const __m128 l = _mm_mul_ps(_mm_xor_ps(y, sign), amplitude);
        const __m128 mono = _mm_div_ps(_mm_add_ps(l, l), two);
        // max(v, peak) keeps the peak where v > peak is false, as std::max(peak, v) does.
        peaks = _mm_max_ps(_mm_and_ps(_mm_mul_ps(levels, mono), magnitude), peaks);
        _mm_storeu_ps(left + i, l);
        _mm_storeu_ps(right + i, l);
    }
    alignas(16) std::array<float, 4> lanes;
    _mm_store_ps(lanes.data(), peaks);
    for (const float p : lanes) peak = std::max(peak, p);
#endif
    for (; i < n; ++i) {
        const float y = safe_clamp(samples[i], -2.0f, 2.0f);
        const SlotSample s = special_slot_sample(osc, a, y, y);
        peak = std::max(peak, std::fabs(level * s.mono));
        left[i] = s.left;
        right[i] = s.right;
    }
}

// A chunk's mix at +0, all bits 0, in one store of the whole row rather than two a frame.
void clear_mix(std::span<StereoSum> mix) {
    static_assert(std::is_trivially_copyable_v<StereoSum>);
    std::memset(static_cast<void*>(mix.data()), 0, mix.size_bytes());
}

// A slot's mix level in every frame of a chunk (`step` 0) or frame by frame (`step` 1).
struct LevelRow {
    const float* levels;
    std::size_t step;
    float operator[](std::size_t i) const { return levels[i * step]; }
};

// Adds a heard plain slot's row into the chunk's mix: each frame's sample s (the product of the
// first `ring_count` ring rows, from 1, times its mono sample and level) times its pans, in
// doubles as a frame makes it; four frames to a loop, one frame's pair to a register.
void add_plain_rows(std::span<StereoSum> mix, const float* mono, LevelRow level, double pan_left, double pan_right,
                    const std::array<const float*, oscillator_count>& rings, std::size_t ring_count) {
    const std::size_t n = mix.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(StereoSum) == 2 * sizeof(double));
    double* const m = &mix.data()->left;
    const __m128d pans = _mm_set_pd(pan_right, pan_left);
    for (; i + 4 <= n; i += 4) {
        const __m128 levels = level.step == 0 ? _mm_set1_ps(level[0]) : _mm_loadu_ps(level.levels + i);
        __m128 ring = _mm_set1_ps(1.0f);
        for (std::size_t t = 0; t < ring_count; ++t) ring = _mm_mul_ps(ring, _mm_loadu_ps(rings[t] + i));
        const __m128 s = _mm_mul_ps(_mm_mul_ps(ring, _mm_loadu_ps(mono + i)), levels);
        const __m128 low = _mm_unpacklo_ps(s, s);   // s0 s0 s1 s1
        const __m128 high = _mm_unpackhi_ps(s, s);  // s2 s2 s3 s3
        const __m128d each[4] = {_mm_cvtps_pd(low), _mm_cvtps_pd(_mm_movehl_ps(low, low)), _mm_cvtps_pd(high),
                                 _mm_cvtps_pd(_mm_movehl_ps(high, high))};
        for (std::size_t f = 0; f < 4; ++f) {
            double* const at = m + 2 * (i + f);
            _mm_storeu_pd(at, _mm_add_pd(_mm_loadu_pd(at), _mm_mul_pd(each[f], pans)));
        }
    }
#endif
    for (; i < n; ++i) {
        float ring = 1.0f;
        for (std::size_t t = 0; t < ring_count; ++t) ring *= rings[t][i];
        const float s = ring * mono[i] * level[i];
        mix[i].left += static_cast<double>(s) * pan_left;
        mix[i].right += static_cast<double>(s) * pan_right;
    }
}

// Adds a heard special slot's rows into the chunk's mix: its left and right times its level, in
// doubles as a frame makes them.
void add_special_rows(std::span<StereoSum> mix, const float* left, const float* right, LevelRow level) {
    const std::size_t n = mix.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    double* const m = &mix.data()->left;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = _mm_loadu_ps(left + i);
        const __m128 r = _mm_loadu_ps(right + i);
        const __m128 low = _mm_unpacklo_ps(l, r);   // l0 r0 l1 r1
        const __m128 high = _mm_unpackhi_ps(l, r);  // l2 r2 l3 r3
        const __m128d each[4] = {_mm_cvtps_pd(low), _mm_cvtps_pd(_mm_movehl_ps(low, low)), _mm_cvtps_pd(high),
                                 _mm_cvtps_pd(_mm_movehl_ps(high, high))};
        for (std::size_t f = 0; f < 4; ++f) {
            double* const at = m + 2 * (i + f);
            const __m128d levels = _mm_set1_pd(static_cast<double>(level[i + f]));
            _mm_storeu_pd(at, _mm_add_pd(_mm_loadu_pd(at), _mm_mul_pd(levels, each[f])));
        }
    }
#endif
    for (; i < n; ++i) {
        mix[i].left += static_cast<double>(level[i]) * left[i];
        mix[i].right += static_cast<double>(level[i]) * right[i];
    }
}

}  // namespace

void plan_slot_roles(Voice& voice) {
    SlotRoles& roles = voice.slot_roles;
    roles = SlotRoles{};
    for (std::uint8_t k = 0; k < oscillator_count; ++k) {
        const OscillatorState& osc = voice.oscs[k];
        const bool plain = osc.source.kind == source_kind_table;
        if (voice.slot_on[k]) {
            roles.carriers.push_back(k);
            if (!osc.has_table && osc.shape == basic_wave_square) roles.square_carriers.push_back(k);
        } else if (plain) {
            // A modulator that is off acts with 0: on a phase, a frequency, a width or a sync that
            // does nothing, so only ring (which silences) and phase distortion (whose kind the
            // last modulator names) keep it in the list. Its sign mark stays as the 0 leaves it.
            if (osc.on || osc.mode == mode_ring || (osc.mode >= mode_pd_square && osc.mode <= mode_pd_pulse))
                roles.modulators.push_back(k);
            else voice.oscs[k].mod_sign = 1.0f;
            if (osc.mode == mode_pw) roles.width_modulators.push_back(k);
        }
        if (osc.on && (voice.slot_on[k] || !plain)) roles.heard.push_back(k);
        if (osc.on) roles.on.push_back(k);

    }
}

namespace {

[[gnu::always_inline]] inline void slot_by_slot_controls(const Voice& voice, const ModFrame& frame, const ModSums& sums,
                                                         float pitch_ratio, float scan, SlotControls& c) {
    const float all_initial = sums.single(dest_all_osc_initial);
    const float all_ratio = sums.single(dest_all_osc_ratio);
    const float all_level = sums.single(dest_all_osc_level);
    const SlotRoles& roles = voice.slot_roles;
    c.scan = scan;
    for (std::size_t k = 0; k < oscillator_count; ++k) c.ratio[k] = semitone_ratio(sums[mod_sum::osc_ratio + k] + all_ratio);
    for (const std::uint8_t k : roles.on) {
        const OscillatorState& osc = voice.oscs[k];
        const float r = c.ratio[k];
        const float e = (osc.env_source >= 1 && osc.env_source <= 3) ? frame.env_raw[osc.env_source - 1u]
                                                                        : frame.source_env[k];
        c.amplitude[k] = safe_clamp((osc.env_level + sums[mod_sum::osc_env_level + k]) * e +
                                        (osc.initial_level + sums[mod_sum::osc_initial_level + k] + all_initial) *
                                            amount_factor(osc.velocity_amount, voice.velocity - 1.0f) *
                                            amount_factor(osc.polyat_amount, voice.poly_pressure),
                                    0.0f, 128.0f) /
                         128.0f;
        c.increment[k] = floored_increment(r * osc.phase_inc * pitch_ratio);
        const std::uint8_t kind = osc.source.kind;
        if (kind == source_kind_table) {
            c.feedback[k] = safe_clamp(osc.feedback + sums[mod_sum::osc_feedback + k], 0.0f, 1.0f);
            c.width[k] = pulse_width(osc, sums, k);
        } else {
            c.frequency[k] = r * osc.phase_inc * pitch_ratio * voice.sample_rate;
            if (kind == source_kind_super_stack) c.detune[k] = sums[mod_sum::osc_detune + k];
        }
        c.mix_level[k] = safe_clamp(osc.level + all_level, 0.0f, 2.0f);
    }
    square_carrier_controls(voice, sums, pitch_ratio, c);
}

}  // namespace

void oscillator_controls_scalar(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio,
                                float scan, SlotControls& c) {
    slot_by_slot_controls(voice, frame, sums, pitch_ratio, scan, c);
}

namespace {

constexpr std::int32_t all_bits = -1;

// The settings oscillator_controls reads, side by side. The level factors are the same scalar
// amount_factor calls as the slot-by-slot form makes.
void gather_slot_settings(const Voice& voice, SlotControls::Settings& s) {
    for (std::size_t k = 0; k < oscillator_count; ++k) {
        const OscillatorState& osc = voice.oscs[k];
        s.env_level[k] = osc.env_level;
        s.initial_level[k] = osc.initial_level;
        s.velocity_factor[k] = amount_factor(osc.velocity_amount, voice.velocity - 1.0f);
        s.pressure_factor[k] = amount_factor(osc.polyat_amount, voice.poly_pressure);
        s.phase_inc[k] = osc.phase_inc;
        s.feedback[k] = osc.feedback;
        s.width[k] = osc.width;
        s.level[k] = osc.level;
        const bool general = osc.env_source >= 1 && osc.env_source <= 3;
        s.own_envelope[k] = general ? 0 : all_bits;
        s.first_envelope[k] = osc.env_source == 1 ? all_bits : 0;
        s.second_envelope[k] = osc.env_source == 2 ? all_bits : 0;
        s.on[k] = s.on_plain[k] = s.on_special[k] = s.on_stack[k] = 0;
    }
    for (const std::uint8_t k : voice.slot_roles.on) {
        const std::uint8_t kind = voice.oscs[k].source.kind;
        s.on[k] = all_bits;
        s.on_plain[k] = kind == source_kind_table ? all_bits : 0;
        s.on_special[k] = kind == source_kind_table ? 0 : all_bits;
        s.on_stack[k] = kind == source_kind_super_stack ? all_bits : 0;
    }
    s.voice = &voice;
}

// N slots in the lanes of one vector: four in an SSE register, eight with AVX2. Internal to this
// file and always inlined, so no vector crosses a call and the wider vectors' calling convention
// never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
template <std::size_t N>
struct SlotVectors;
template <>
struct SlotVectors<4> {
    using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
    using Mask = std::int32_t __attribute__((vector_size(4 * sizeof(float))));
};
template <>
struct SlotVectors<8> {
    using Lanes = float __attribute__((vector_size(8 * sizeof(float))));
    using Mask = std::int32_t __attribute__((vector_size(8 * sizeof(float))));
};
template <std::size_t N>
using SlotLanes = typename SlotVectors<N>::Lanes;
template <std::size_t N>
using SlotMask = typename SlotVectors<N>::Mask;

template <std::size_t N>
[[gnu::always_inline]] inline SlotLanes<N> load_lanes(const float* from) {
    SlotLanes<N> v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <std::size_t N>
[[gnu::always_inline]] inline SlotMask<N> load_mask(const std::int32_t* from) {
    SlotMask<N> v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <std::size_t N>
[[gnu::always_inline]] inline void store_lanes(float* to, SlotLanes<N> v) {
    std::memcpy(to, &v, sizeof v);
}

// `a` where the mask's bits are set, else `b`: every bit is one lane's or the other's.
template <std::size_t N>
[[gnu::always_inline]] inline SlotLanes<N> select(SlotMask<N> mask, SlotLanes<N> a, SlotLanes<N> b) {
    return std::bit_cast<SlotLanes<N>>((mask & std::bit_cast<SlotMask<N>>(a)) | (~mask & std::bit_cast<SlotMask<N>>(b)));
}

// Writes `v` where `mask` is set and leaves the other lanes as they were.
template <std::size_t N>
[[gnu::always_inline]] inline void store_where(float* to, SlotMask<N> mask, SlotLanes<N> v) {
    store_lanes<N>(to, select<N>(mask, v, load_lanes<N>(to)));
}

// Every lane x, sign and all (0 + x would turn −0 into +0). Lane by lane, which the compiler
// makes one broadcast: a shuffle of a vector built from x alone went through the stack, its
// pieces stored apart and loaded back whole.
template <std::size_t N>
[[gnu::always_inline]] inline SlotLanes<N> splat(float x) {
    SlotLanes<N> v;
    for (std::size_t i = 0; i < N; ++i) v[i] = x;
    return v;
}

// safe_clamp lane by lane, the same comparisons in the same order.
template <std::size_t N>
[[gnu::always_inline]] inline SlotLanes<N> clamp_lanes(SlotLanes<N> x, float lo, float hi) {
    const SlotLanes<N> raised = x < lo ? splat<N>(lo) : x;
    return hi < raised ? splat<N>(hi) : raised;
}

template <std::size_t N>
[[gnu::always_inline]] inline SlotLanes<N> abs_lanes(SlotLanes<N> x) {
    return std::bit_cast<SlotLanes<N>>(std::bit_cast<SlotMask<N>>(x) & 0x7FFFFFFF);
}

template <std::size_t N>
[[gnu::always_inline]] inline bool all_lanes(SlotMask<N> m) {
    bool all = true;
    for (std::size_t i = 0; i < N; ++i) all = all && m[i] != 0;
    return all;
}

#if defined(__SSE2__)
template <>
[[gnu::always_inline]] inline bool all_lanes<4>(SlotMask<4> m) {
    __m128 bits;
    std::memcpy(&bits, &m, sizeof bits);
    return _mm_movemask_ps(bits) == 0xF;
}

template <>
[[gnu::always_inline]] inline bool all_lanes<8>(SlotMask<8> m) {
    __m128 halves[2];
    std::memcpy(halves, &m, sizeof m);
    return (_mm_movemask_ps(halves[0]) & _mm_movemask_ps(halves[1])) == 0xF;
}
#endif

template <std::size_t N>
[[gnu::always_inline]] inline void controls_in_lanes(const Voice& voice, const ModFrame& frame, const ModSums& sums,
                                                     float pitch_ratio, SlotControls& c) {
    static_assert(oscillator_count % N == 0);
    using Lanes = SlotLanes<N>;
    const SlotControls::Settings& s = c.settings;
    const float* const v = sums.values.data();
    const Lanes all_ratio = splat<N>(sums.single(dest_all_osc_ratio));
    const Lanes all_initial = splat<N>(sums.single(dest_all_osc_initial));
    const Lanes all_level = splat<N>(sums.single(dest_all_osc_level));
    const Lanes general_1 = splat<N>(frame.env_raw[0]);
    const Lanes general_2 = splat<N>(frame.env_raw[1]);
    const Lanes general_3 = splat<N>(frame.env_raw[2]);
    const Lanes pitch = splat<N>(pitch_ratio);
    const Lanes rate = splat<N>(voice.sample_rate);
    for (std::size_t h = 0; h < oscillator_count; h += N) {
        // semitone_ratio: 1 where the shift is at most 0.0001 semitone, else its own exp2.
        const Lanes shift = load_lanes<N>(v + mod_sum::osc_ratio + h) + all_ratio;
        Lanes r = splat<N>(1.0f);
        if (!all_lanes<N>(abs_lanes<N>(shift) <= 0.0001f))
            for (std::size_t k = 0; k < N; ++k) r[k] = semitone_ratio(shift[k]);
        store_lanes<N>(c.ratio.data() + h, r);

        const Lanes e = select<N>(load_mask<N>(s.own_envelope.data() + h), load_lanes<N>(frame.source_env.data() + h),
                                  select<N>(load_mask<N>(s.first_envelope.data() + h), general_1,
                                            select<N>(load_mask<N>(s.second_envelope.data() + h), general_2, general_3)));
        const Lanes moving = (load_lanes<N>(s.env_level.data() + h) + load_lanes<N>(v + mod_sum::osc_env_level + h)) * e;
        const Lanes initial = (load_lanes<N>(s.initial_level.data() + h) + load_lanes<N>(v + mod_sum::osc_initial_level + h) + all_initial) *
                              load_lanes<N>(s.velocity_factor.data() + h) * load_lanes<N>(s.pressure_factor.data() + h);
        const Lanes amplitude = clamp_lanes<N>(moving + initial, 0.0f, 128.0f) / 128.0f;

        const Lanes step = r * load_lanes<N>(s.phase_inc.data() + h) * pitch;
        const Lanes magnitude = abs_lanes<N>(step);
        const Lanes increment = magnitude > min_increment ? magnitude : splat<N>(min_increment);
        const Lanes feedback = clamp_lanes<N>(load_lanes<N>(s.feedback.data() + h) + load_lanes<N>(v + mod_sum::osc_feedback + h), 0.0f, 1.0f);
        const Lanes width = clamp_lanes<N>(load_lanes<N>(s.width.data() + h) + load_lanes<N>(v + mod_sum::osc_width + h), 0.02f, 0.98f);
        const Lanes mix_level = clamp_lanes<N>(load_lanes<N>(s.level.data() + h) + all_level, 0.0f, 2.0f);

        const SlotMask<N> on = load_mask<N>(s.on.data() + h);
        const SlotMask<N> on_plain = load_mask<N>(s.on_plain.data() + h);
        store_where<N>(c.amplitude.data() + h, on, amplitude);
        store_where<N>(c.increment.data() + h, on, increment);
        store_where<N>(c.feedback.data() + h, on_plain, feedback);
        store_where<N>(c.width.data() + h, on_plain, width);
        store_where<N>(c.frequency.data() + h, load_mask<N>(s.on_special.data() + h), step * rate);
        store_where<N>(c.detune.data() + h, load_mask<N>(s.on_stack.data() + h), load_lanes<N>(v + mod_sum::osc_detune + h));
        store_where<N>(c.mix_level.data() + h, on, mix_level);
    }
}

void controls_in_lanes_baseline(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio,
                                SlotControls& c) {
    controls_in_lanes<4>(voice, frame, sums, pitch_ratio, c);
}

// The same code for processors with AVX2, whose registers hold all eight slots.
#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void controls_in_lanes_avx2(const Voice& voice, const ModFrame& frame, const ModSums& sums,
                                                   float pitch_ratio, SlotControls& c) {
    controls_in_lanes<8>(voice, frame, sums, pitch_ratio, c);
}
#endif

using LanesForm = void (*)(const Voice&, const ModFrame&, const ModSums&, float, SlotControls&);

// The controls in the lanes of `lanes` once the settings are gathered. A lone frame, and every
// frame while a setting glides, goes slot by slot instead: gathering would cost more than it saves.
[[gnu::always_inline]] inline void controls_by_lanes(const Voice& voice, const ModFrame& frame, const ModSums& sums,
                                                     float pitch_ratio, float scan, SlotControls& c, LanesForm lanes) {
    SlotControls::Settings& s = c.settings;
    if (voice.setting_ramps.total != 0 || (s.voice != &voice && s.seen != &voice)) {
        s.voice = nullptr;
        s.seen = &voice;
        slot_by_slot_controls(voice, frame, sums, pitch_ratio, scan, c);
        return;
    }
    if (s.voice != &voice) gather_slot_settings(voice, s);
    c.scan = scan;
    lanes(voice, frame, sums, pitch_ratio, c);
    square_carrier_controls(voice, sums, pitch_ratio, c);
}

}  // namespace

void oscillator_controls(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio, float scan,
                         SlotControls& c) {
#if defined(__x86_64__) && !defined(__AVX2__)
    controls_by_lanes(voice, frame, sums, pitch_ratio, scan, c,
                      cpu_has_avx2 ? controls_in_lanes_avx2 : controls_in_lanes_baseline);
#else
    controls_by_lanes(voice, frame, sums, pitch_ratio, scan, c, controls_in_lanes_baseline);
#endif
}

void oscillator_controls_baseline(const Voice& voice, const ModFrame& frame, const ModSums& sums, float pitch_ratio,
                                  float scan, SlotControls& c) {
    controls_by_lanes(voice, frame, sums, pitch_ratio, scan, c, controls_in_lanes_baseline);
}

StereoSum oscillator_signal(Voice& voice, const SlotControls& ctl, std::span<float, oscillator_count> peaks,
                            OscillatorFrame& out) {
    const BasicWaveTables* tables = voice.tables.get();
    const SlotRoles& roles = voice.slot_roles;
    SlotOutput slot;

    out.pd_amount = {};
    out.pd_kind = {};
    out.any_pd = false;
    slot.ring.fill(1.0f);
    // A slot that is off is not heard and modulates nothing: only its phase runs on (in the
    // phase advance). Its source waits where it is until the slot is switched on again.
    for (const std::uint8_t k : roles.on) {
        const SlotSample s = slot_sample(voice, k, ctl, tables);
        const float level = ctl.mix_level[k];
        peaks[k] = std::max(peaks[k], std::fabs(level * s.mono));
        slot.mono[k] = s.mono;
        slot.left[k] = s.left;
        slot.right[k] = s.right;
        slot.mix_level[k] = level;
        slot.amplitude[k] = ctl.amplitude[k];
    }

    // Modulators: unlisted plain slots act on every carrier through their mode; one that is off
    // acts with 0.
    for (const std::uint8_t m : roles.modulators) {
        OscillatorState& mod = voice.oscs[m];
        const float a = mod.on ? slot.mono[m] * slot.mix_level[m] * voice.fm_depth : 0.0f;
        const bool edge = a > 0.0f && mod.mod_sign <= 0.0f;
        for (const std::uint8_t c : roles.carriers) {
            OscillatorState& carrier = voice.oscs[c];
            switch (mod.mode) {
            case mode_phase:
                carrier.phase += a;
                break;
            case mode_freq:
                carrier.phase += a * carrier.phase_inc;
                break;
            case mode_ring:
                slot.ring[c] *= a;
                break;
            case mode_pw:
                break;
            case mode_sync:
                if (edge) carrier.phase = carrier.sync_phase;
                break;
            default:
                if (mod.mode >= mode_pd_square && mod.mode <= mode_pd_pulse) {
                    out.pd_amount[c] += std::fabs(a);
                    out.pd_kind[c] = static_cast<std::uint8_t>(mod.mode - mode_pd_square + 1);
                    out.any_pd = true;
                }
                break;
            }
        }
        mod.mod_sign = std::signbit(a) ? -1.0f : 1.0f;
    }

    // Pulse-width modulators: the last one sets the width of every square carrier.
    for (const std::uint8_t m : roles.width_modulators) {
        const float b = voice.oscs[m].on ? slot.mono[m] * slot.mix_level[m] * voice.fm_depth * 0.5f : 0.0f;
        for (const std::uint8_t c : roles.square_carriers) {
            OscillatorState& carrier = voice.oscs[c];
            choose_level(carrier, tables, ctl.carrier_increment[c]);
            const float w = safe_clamp(ctl.width[c] + b, 0.02f, 0.98f);
            float v = band_limited_shape(tables, basic_wave_square, carrier.mip_level, carrier.phase, w);
            if (carrier.invert) v = -v;
            slot.mono[c] = v * slot.amplitude[c];
        }
    }

    StereoSum mix;
    for (const std::uint8_t k : roles.heard) {
        const OscillatorState& osc = voice.oscs[k];
        if (osc.source.kind == source_kind_table) {
            const float s = slot.ring[k] * slot.mono[k] * slot.mix_level[k];
            mix.left += static_cast<double>(s) * osc.pan_left;
            mix.right += static_cast<double>(s) * osc.pan_right;
        } else {
            mix.left += static_cast<double>(slot.mix_level[k]) * slot.left[k];
            mix.right += static_cast<double>(slot.mix_level[k]) * slot.right[k];
        }
    }
    return mix;
}


void advance_phases(Voice& voice, const SlotControls& controls, const OscillatorFrame& frame, float pitch_ratio) {
    static_assert(oscillator_count == 8);
    if (!frame.any_pd) {  // every factor is 1, and x × 1 is x
        for (std::size_t k = 0; k < oscillator_count; ++k) advance_slot(voice.oscs[k], controls.ratio[k], pitch_ratio);
        return;
    }
    for (std::size_t k = 0; k < oscillator_count; ++k) {
        OscillatorState& osc = voice.oscs[k];
        float factor = 1.0f;
        const float q = std::min(frame.pd_amount[k], 1.0f);
        if (frame.pd_kind[k] != 0 && q > 0.0001f) {
            const float h = safe_clamp(osc.phase, 0.0f, 0.9999f);
            const float sigma = h < 0.5f ? 1.0f : -1.0f;
            float g = sigma;
            if (frame.pd_kind[k] == 2) g = 2.0f * h - 1.0f;
            else if (frame.pd_kind[k] == 3) g = (2.0f * h - 1.0f) * sigma;
            factor = safe_clamp(1.0f + 2.0f * q * g, 0.05f, 4.0f);
        }
        osc.phase = wrap_once(osc.phase + osc.phase_inc * controls.ratio[k] * pitch_ratio * factor);
    }
}


bool oscillator_frames_fit(const Voice& voice) {
    const SlotRoles& roles = voice.slot_roles;
    if (!roles.width_modulators.empty()) return false;
    for (const std::uint8_t m : roles.modulators) {
        const std::uint8_t mode = voice.oscs[m].mode;
        if (mode != mode_phase && mode != mode_freq && mode != mode_ring) return false;
    }
    return true;
}

std::size_t fm_slot_ahead(const Voice& voice) {
    // An FM source that modulates another slot is sampled frame by frame with the modulators.
    for (std::size_t k = 0; k < oscillator_count; ++k) {
        const OscillatorState& osc = voice.oscs[k];
        if (osc.source.kind != source_kind_fm || !osc.on) continue;
        const auto& modulators = voice.slot_roles.modulators;
        if (std::find(modulators.begin(), modulators.end(), k) != modulators.end()) return oscillator_count;
        return k;
    }
    return oscillator_count;
}

namespace {

// A chunk's slots row by row, as oscillator_frames and oscillator_frames_moving fill them.
struct SlotRows {
    std::array<std::array<float, oscillator_chunk_frames>, oscillator_count> mono;
    std::array<std::array<float, oscillator_chunk_frames>, oscillator_count> left;
    std::array<std::array<float, oscillator_chunk_frames>, oscillator_count> right;
    std::array<std::array<float, oscillator_chunk_frames>, oscillator_count> acts;  // each modulator's a, in list order
    std::array<bool, oscillator_count> done{};
    // The shifting and ringing modulators' rows of `acts`, in list order.
    std::array<std::uint8_t, oscillator_count> shift_rows{};
    std::array<bool, oscillator_count> by_increment{};
    std::array<std::uint8_t, oscillator_count> ring_rows{};
    std::size_t shifts = 0;
    std::size_t rings = 0;

    // Modulator j of the list, by its mode: it rings the carriers, or shifts their phases.
    void add_modulator(std::size_t j, std::uint8_t mode) {
        if (mode == mode_ring) {
            ring_rows[rings++] = static_cast<std::uint8_t>(j);
        } else {
            shift_rows[shifts] = static_cast<std::uint8_t>(j);
            by_increment[shifts++] = mode == mode_freq;
        }
    }
};

}  // namespace

void oscillator_frames(Voice& voice, const SlotControls& ctl, float pitch_ratio, std::span<StereoSum> mix,
                       std::span<float, oscillator_count> peaks, std::span<const float> fm_ready,
                       IdlePhaseAdvance* idle_left) {
    const BasicWaveTables* tables = voice.tables.get();
    const SlotRoles& roles = voice.slot_roles;
    const std::size_t n = std::min(mix.size(), oscillator_chunk_frames);
    if (n == 0) return;
    SlotRows rows;
    auto& [mono, left, right, acts, done, shift_rows, by_increment, ring_rows, shifts, rings] = rows;
    const float fm_depth = voice.fm_depth;

    // The modulators first: nothing acts on them, and the carriers take what they give.
    for (std::size_t j = 0; j < roles.modulators.size(); ++j) {
        const std::uint8_t m = roles.modulators[j];
        OscillatorState& mod = voice.oscs[m];
        rows.add_modulator(j, mod.mode);
        if (!mod.on) {
            acts[j].fill(0.0f);
        } else {
            const float level = ctl.mix_level[m];
            const float step = mod.phase_inc * ctl.ratio[m] * pitch_ratio;
            float peak = peaks[m];
            float phase = mod.phase;
            auto record = [&](std::size_t i, const SlotSample& s) {
                peak = std::max(peak, std::fabs(level * s.mono));
                mono[m][i] = s.mono;
                acts[j][i] = s.mono * level * fm_depth;
            };
            auto take = [&](std::size_t i, const SlotSample& s) {
                record(i, s);
                phase = wrap_once(phase + step);
            };
            std::size_t first = lane_table_frames(
                mod, m, ctl, tables, phase, [&](std::size_t, float p) { return wrap_once(p + step); }, n, record);
            if (first == 0) first = unfed_table_frames(mod, m, ctl, tables, phase, n, take);
            for (std::size_t i = first; i < n; ++i) {
                mod.phase = phase;
                take(i, slot_sample(voice, m, ctl, tables));
            }
            mod.phase = phase;
            peaks[m] = peak;
            done[m] = true;
        }
        mod.mod_sign = std::signbit(acts[j][n - 1]) ? -1.0f : 1.0f;
    }
    IdleSlots idle;
    // Every other slot: its sample at the frame's phase, then the modulators' shifts of a
    // carrier in their order, then the advance, as a frame does them.
    for (std::size_t k = 0; k < oscillator_count; ++k) {
        if (done[k]) continue;
        OscillatorState& osc = voice.oscs[k];
        const bool carrier = voice.slot_on[k];
        const std::size_t slot_shifts = carrier ? shifts : 0;
        const float inc = osc.phase_inc;
        const float step = inc * ctl.ratio[k] * pitch_ratio;
        float phase = osc.phase;
        // The phase after frame i from the one it had.
        auto advanced = [&](std::size_t i, float p) {
            for (std::size_t t = 0; t < slot_shifts; ++t) {
                const float a = acts[shift_rows[t]][i];
                p += by_increment[t] ? a * inc : a;
            }
            return wrap_once(p + step);
        };
        auto shift_and_advance = [&](std::size_t i) { phase = advanced(i, phase); };
        if (osc.on) {
            const float level = ctl.mix_level[k];
            float peak = peaks[k];
            auto record = [&](std::size_t i, const SlotSample& s) {
                peak = std::max(peak, std::fabs(level * s.mono));
                mono[k][i] = s.mono;
                left[k][i] = s.left;
                right[k][i] = s.right;
            };
            auto take = [&](std::size_t i, const SlotSample& s) {
                record(i, s);
                shift_and_advance(i);
            };
            if (osc.source.kind == source_kind_fm) {
                // The FM source runs the chunk in one call; the slot's phase only runs on meanwhile.
                std::array<float, oscillator_chunk_frames> fm;
                const float* samples = fm_ready.data();
                if (fm_ready.size() < n) {
                    fm_samples(osc.source.fm, ctl.frequency[k], voice.released, std::span<float>(fm.data(), n));
                    samples = fm.data();
                }
                // The samples do not move the phase: it runs on after them, with the idle slots'
                // where nothing shifts it.
                fm_slot_rows(osc, samples, n, ctl.amplitude[k], level, peak, left[k].data(), right[k].data());
                if (slot_shifts == 0) {
                    peaks[k] = peak;
                    idle.slots[idle.count] = static_cast<std::uint8_t>(k);
                    idle.shifted[idle.count++] = false;
                    continue;
                }
                for (std::size_t i = 0; i < n; ++i) shift_and_advance(i);
            } else if (osc.source.kind == source_kind_super_stack) {
                // The stack runs the chunk in one call too: it does not read the slot's phase.
                std::array<float, oscillator_chunk_frames> increments;
                std::array<float, oscillator_chunk_frames> detunes;
                std::array<StereoSample, oscillator_chunk_frames> samples;
                increments.fill(ctl.increment[k]);
                detunes.fill(ctl.detune[k]);
                super_stack_samples(osc.source.stack, tables, std::span<const float>(increments.data(), n),
                                    std::span<const float>(detunes.data(), n), std::span<StereoSample>(samples.data(), n));
                for (std::size_t i = 0; i < n; ++i)
                    take(i, special_slot_sample(osc, ctl.amplitude[k], samples[i].left, samples[i].right));
            } else {
                std::size_t first = lane_table_frames(osc, k, ctl, tables, phase, advanced, n, record);
                if (first == 0) first = unfed_table_frames(osc, k, ctl, tables, phase, n, take);
                for (std::size_t i = first; i < n; ++i) {
                    osc.phase = phase;
                    take(i, slot_sample(voice, k, ctl, tables));
                }
            }
            peaks[k] = peak;
        } else {
            // Runs on below, with the others.
            idle.slots[idle.count] = static_cast<std::uint8_t>(k);
            idle.shifted[idle.count++] = slot_shifts > 0;
            continue;
        }
        osc.phase = phase;
    }
    CarrierShifts carrier_shifts;
    for (std::size_t t = 0; t < shifts; ++t) {
        carrier_shifts.rows[t] = acts[shift_rows[t]].data();
        carrier_shifts.by_increment[t] = by_increment[t];
    }
    carrier_shifts.count = shifts;
    if (idle_left != nullptr) {
        // Those the shifts move advance here; the others are left.
        IdlePhaseAdvance::Shifted& shifted = idle_left->shifted;
        idle_left->count = 0;
        idle_left->frames = n;
        shifted.count = 0;
        for (std::size_t j = 0; j < idle.count; ++j) {
            const std::uint8_t k = idle.slots[j];
            OscillatorState& osc = voice.oscs[k];
            const float step = osc.phase_inc * ctl.ratio[k] * pitch_ratio;
            if (idle.shifted[j] && shifts > 0) {
                shifted.phases[shifted.count] = &osc.phase;
                shifted.steps[shifted.count] = step;
                shifted.increments[shifted.count++] = osc.phase_inc;
                continue;
            }
            idle_left->phases[idle_left->count] = &osc.phase;
            idle_left->steps[idle_left->count++] = step;
        }
        // The shifts are the chunk's: kept for the advance after it.
        shifted.rows = shifted.count > 0 ? shifts : 0;
        for (std::size_t t = 0; t < shifted.rows; ++t) {
            shifted.by_increment[t] = by_increment[t];
            std::copy_n(acts[shift_rows[t]].data(), n, shifted.shifts[t].data());
        }
    } else {
        advance_idle_phases(voice, idle, carrier_shifts, ctl, pitch_ratio, n);
    }
    // The mix of what is heard, frame by frame in the slots' order.
    clear_mix(mix.first(n));
    std::array<const float*, oscillator_count> ring_acts{};
    for (std::size_t t = 0; t < rings; ++t) ring_acts[t] = acts[ring_rows[t]].data();
    const std::span<StereoSum> chunk = mix.first(n);
    for (const std::uint8_t k : roles.heard) {
        const OscillatorState& osc = voice.oscs[k];
        const float level = ctl.mix_level[k];
        if (osc.source.kind == source_kind_table)
            add_plain_rows(chunk, mono[k].data(), {&level, 0}, osc.pan_left, osc.pan_right, ring_acts,
                           voice.slot_on[k] ? rings : 0);
        else
            add_special_rows(chunk, left[k].data(), right[k].data(), {&level, 0});
    }
}

namespace {

// The phases at `phases` (a multiple of four rows of lanes) each moved on `frames` times by its
// step and wrapped once, four rows at a time so that their chains run side by side.
// Where no phase and no step is below 0, no sum is either, so wrap_once only ever takes a cycle
// off: the test for a phase below 0 is left out, with the same results.
template <class V>
[[gnu::always_inline]] inline void advance_phase_rows(float* phases, const float* steps, std::size_t lanes,
                                                      std::size_t frames) {
    constexpr std::size_t w = float_lanes::width<V>;
    constexpr std::size_t rows = 4;
    bool forward = true;
    for (std::size_t l = 0; l < lanes; ++l) forward = forward && !(phases[l] < 0.0f) && !(steps[l] < 0.0f);
    for (std::size_t first = 0; first < lanes; first += rows * w) {
        V p[rows];
        V s[rows];
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(&p[r], phases + first + r * w, sizeof(V));
            std::memcpy(&s[r], steps + first + r * w, sizeof(V));
        }
        if (forward) {
            for (std::size_t i = 0; i < frames; ++i) {
                for (std::size_t r = 0; r < rows; ++r) {
                    const V q = p[r] + s[r];
                    p[r] = q >= 1.0f ? q - 1.0f : q;
                }
            }
        } else {
            for (std::size_t i = 0; i < frames; ++i) {
                for (std::size_t r = 0; r < rows; ++r) p[r] = wave_lanes::wrap_once_lanes(p[r] + s[r]);
            }
        }
        for (std::size_t r = 0; r < rows; ++r) std::memcpy(phases + first + r * w, &p[r], sizeof(V));
    }
}

#if defined(__x86_64__) && !defined(__AVX2__)
[[gnu::target("avx2")]] void advance_phase_rows_wide(float* phases, const float* steps, std::size_t lanes,
                                                     std::size_t frames) {
    advance_phase_rows<float_lanes::Lanes8>(phases, steps, lanes, frames);
}
#endif

// Whether slot k has the same frequency, every bit, in each frame.
bool one_frequency(std::span<const MovingSlotFrame> frames, std::size_t k) {
    const auto first = std::bit_cast<std::uint32_t>(frames[0].frequency[k]);
    for (const MovingSlotFrame& f : frames)
        if (std::bit_cast<std::uint32_t>(f.frequency[k]) != first) return false;
    return true;
}

// What a slot's level choice keeps, to go back to.
struct LevelChoice {
    float checked_increment;
    float cached_freq;
    std::uint64_t mip_level;
};

LevelChoice level_choice(const OscillatorState& osc) { return {osc.checked_increment, osc.cached_freq, osc.mip_level}; }

void restore_level_choice(OscillatorState& osc, const LevelChoice& c) {
    osc.checked_increment = c.checked_increment;
    osc.cached_freq = c.cached_freq;
    osc.mip_level = c.mip_level;
}

// Runs shorter than this read frame by frame: a row of lanes for one or two would cost more.
constexpr std::size_t shortest_lane_run = 4;

// Frames [from, to) of table slot `k`'s reads at `phases`, all at level `level` (and for a
// wavetable at the scan of frame `from`, which they share), as table_slot_frames reads them:
// in vector lanes where the run is long enough and the wave is one the lanes read, a square
// only at a pulse width of exactly a half in every frame.
void moving_run_reads(const OscillatorState& osc, const BasicWaveTables* tables, std::span<const MovingSlotFrame> frames,
                      std::size_t k, std::uint64_t level, const float* phases, float* reads, std::size_t from,
                      std::size_t to) {
    const bool table = plays_table(osc);
    bool half_width = true;
    if (!table && osc.shape == basic_wave_square)
        for (std::size_t i = from; i < to; ++i) half_width = half_width && frames[i].width[k] == 0.5f;
    if (to - from >= shortest_lane_run) {
        const WaveLaneRead read = slot_lane_read(osc, tables, half_width, frames[from].scan, level);
        if (read.kind != WaveLaneRead::Kind::unresolved) {
            wave_lane_reads(read, std::span<const float>(phases + from, to - from), std::span<float>(reads + from, to - from));
            return;
        }
        // A square of another width, or of widths that move, reads each frame at its own.
        const WaveLaneRead pulse = table || osc.shape != basic_wave_square
                                       ? WaveLaneRead{}
                                       : wave_lane_read(nullptr, frames[from].scan, osc.shape, level, tables);
        if (pulse.kind == WaveLaneRead::Kind::square) {
            std::array<float, oscillator_chunk_frames> widths;
            for (std::size_t i = from; i < to; ++i) widths[i] = frames[i].width[k];
            pulse_lane_reads(pulse, std::span<const float>(phases + from, to - from),
                             std::span<const float>(widths.data() + from, to - from),
                             std::span<float>(reads + from, to - from));
            return;
        }
    }
    if (table) {
        const WavetableReader wave = wavetable_reader(*osc.table, frames[from].scan, level);
        for (std::size_t i = from; i < to; ++i) reads[i] = wavetable_read(wave, phases[i]);
        return;
    }
    const BandLimitedReader shape = band_limited_reader(tables, osc.shape, level);
    for (std::size_t i = from; i < to; ++i) reads[i] = band_limited_read(shape, phases[i], frames[i].width[k]);
}

// A moving chunk's frames from 0 of table slot `k`, where the slot has no feedback in any frame:
// every frame's level choice first, in their order; then every frame's phase, each from the one
// before through `advance(i, phase)`; then the reads, in vector lanes for each run of frames
// at one level (and for a wavetable one scan, every bit); then each frame at its amplitude,
// handed to `record`, which leaves `phase` alone. A frame needs no sample before it while the
// previous sample is finite and its phase neither NaN nor −0 (see unfed_table_frames); where
// one is, the frames from it are left, with the level choice and `phase` as they were before
// it. Returns the frame it stopped at; 0 where the slot has feedback.
template <class Advance, class Record>
[[gnu::always_inline]] inline std::size_t moving_lane_table_frames(OscillatorState& osc, const BasicWaveTables* tables,
                                                                   std::span<const MovingSlotFrame> frames,
                                                                   std::size_t k, float& phase, Advance advance,
                                                                   Record record) {
    const std::size_t n = frames.size();
    if (n < shortest_lane_run) return 0;
    for (const MovingSlotFrame& f : frames)
        if (!(f.feedback[k] == 0.0f)) return 0;
    const LevelChoice before = level_choice(osc);
    std::array<std::uint64_t, oscillator_chunk_frames> levels;
    for (std::size_t i = 0; i < n; ++i) {
        choose_level(osc, tables, frames[i].increment[k]);
        levels[i] = osc.mip_level;
    }
    std::array<float, oscillator_chunk_frames> phases;
    std::array<float, oscillator_chunk_frames> reads;
    const float at = lane_phases(phase, advance, n, phases.data());
    const bool table = plays_table(osc);
    for (std::size_t from = 0; from < n;) {
        std::size_t to = from + 1;
        const auto scan = std::bit_cast<std::uint32_t>(frames[from].scan);
        while (to < n && levels[to] == levels[from] && (!table || std::bit_cast<std::uint32_t>(frames[to].scan) == scan))
            ++to;
        moving_run_reads(osc, tables, frames, k, levels[from], phases.data(), reads.data(), from, to);
        from = to;
    }
    const std::size_t i = record_lane_reads(
        osc, phases.data(), reads.data(), n, [&](std::size_t j) { return frames[j].amplitude[k]; }, record);
    if (i < n) {
        // The level choice as the frames before i left it.
        restore_level_choice(osc, before);
        for (std::size_t j = 0; j < i; ++j) choose_level(osc, tables, frames[j].increment[k]);
        phase = phases[i];
    } else {
        phase = at;
    }
    return i;
}

// A table slot's frames from `from` as slot_sample reads them, its phase in `phase` (which `take` moves
// on), with the wave's reader resolved once for as long as its level (and a wavetable's scan)
// stays, and band_limited_read's choice of shape made once for the chunk: band_limited_shape and
// wavetable_sample are those readers' reads.
template <class Take>
[[gnu::always_inline]] inline void table_slot_frames(OscillatorState& osc, const BasicWaveTables* tables,
                                                     std::span<const MovingSlotFrame> frames, std::size_t k,
                                                     const float& phase, Take& take, std::size_t from) {
    if (from >= frames.size()) return;
    bool resolved = false;
    std::uint64_t level = 0;
    auto run = [&](auto resolve, auto read) {
        for (std::size_t i = from; i < frames.size(); ++i) {
            const MovingSlotFrame& f = frames[i];
            const float at = fed_back_phase(phase, f.feedback[k], osc.prev_out);
            choose_level(osc, tables, f.increment[k]);
            resolve(f, !resolved || osc.mip_level != level);
            resolved = true;
            level = osc.mip_level;
            float v = read(f, at);
            if (osc.invert) v = -v;
            osc.prev_out = v;
            const float y = v * f.amplitude[k];
            take(i, SlotSample{y, y, y});
        }
    };
    if (plays_table(osc)) {
        WavetableReader wave;
        std::uint32_t scan = 0;
        run([&](const MovingSlotFrame& f, bool moved) {
                if (moved || std::bit_cast<std::uint32_t>(f.scan) != scan) {
                    wave = wavetable_reader(*osc.table, f.scan, osc.mip_level);
                    scan = std::bit_cast<std::uint32_t>(f.scan);
                }
            },
            [&](const MovingSlotFrame&, float at) { return wavetable_read(wave, at); });
        return;
    }
    BandLimitedReader shape;
    auto resolve = [&](const MovingSlotFrame&, bool moved) {
        if (moved) shape = band_limited_reader(tables, osc.shape, osc.mip_level);
    };
    switch (osc.shape) {
    case basic_wave_triangle:
    case basic_wave_saw:
        run(resolve, [&](const MovingSlotFrame&, float at) { return shape.has_level ? triangle_or_saw_read(shape, at) : 0.0f; });
        break;
    case basic_wave_square:
        run(resolve, [&](const MovingSlotFrame& f, float at) {
            return shape.has_level ? square_read(shape, at, f.width[k]) : 0.0f;
        });
        break;
    default:
        run([](const MovingSlotFrame&, bool) {}, [](const MovingSlotFrame&, float at) { return sine_lookup(phase_fraction(at)); });
        break;
    }
}

constexpr std::size_t shifted_together = 4;
using ShiftedPhases = std::array<std::array<float, oscillator_count>, shifted_together>;

#if defined(__x86_64__) && !defined(__AVX2__)
// The same steps with all eight lanes of a voice in one vector, each lane's shift taken or
// passed by a blend: the same additions and wraps, so the same phases.
[[gnu::target("avx2")]] void shifted_phase_rows_wide(std::span<IdlePhaseAdvance* const> g, ShiftedPhases& phases) {
    const std::size_t frames = g[0]->frames;
    __m256 p[shifted_together];
    __m256 steps[shifted_together];
    __m256 increments[shifted_together];
    __m256 masks[shifted_together];
    for (std::size_t v = 0; v < g.size(); ++v) {
        const IdlePhaseAdvance::Shifted& s = g[v]->shifted;
        alignas(32) std::array<std::int32_t, oscillator_count> mask{};
        for (std::size_t j = 0; j < s.count; ++j) mask[j] = -1;
        p[v] = _mm256_loadu_ps(phases[v].data());
        steps[v] = _mm256_loadu_ps(s.steps.data());
        increments[v] = _mm256_loadu_ps(s.increments.data());
        masks[v] = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(mask.data())));
    }
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t v = 0; v < g.size(); ++v) {
            const IdlePhaseAdvance::Shifted& s = g[v]->shifted;
            __m256 x = p[v];
            for (std::size_t t = 0; t < s.rows; ++t) {
                const __m256 a = _mm256_set1_ps(s.shifts[t][i]);
                x = _mm256_blendv_ps(x, _mm256_add_ps(x, s.by_increment[t] ? _mm256_mul_ps(a, increments[v]) : a),
                                     masks[v]);
            }
            p[v] = reinterpret_cast<__m256>(
                wave_lanes::wrap_once_lanes(reinterpret_cast<float_lanes::Lanes8>(_mm256_add_ps(x, steps[v]))));
        }
    }
    for (std::size_t v = 0; v < g.size(); ++v) _mm256_storeu_ps(phases[v].data(), p[v]);
}
#endif

// The shifted idle slots' phases of up to four voices' advances, each voice in its own lanes as
// advance_idle_phases steps them, the voices side by side so that their chains overlap.
void shifted_phase_rows(std::span<IdlePhaseAdvance* const> g, ShiftedPhases& phases) {
    const std::size_t frames = g[0]->frames;
    std::array<std::array<const float*, oscillator_count>, shifted_together> rows{};
    for (std::size_t v = 0; v < g.size(); ++v)
        for (std::size_t t = 0; t < g[v]->shifted.rows; ++t) rows[v][t] = g[v]->shifted.shifts[t].data();
#if defined(__SSE2__)
    std::array<IdleLanes, shifted_together> lanes;
    for (std::size_t v = 0; v < g.size(); ++v) {
        const IdlePhaseAdvance::Shifted& s = g[v]->shifted;
        std::array<std::int32_t, oscillator_count> mask{};
        for (std::size_t j = 0; j < s.count; ++j) mask[j] = -1;
        lanes[v] = idle_lanes(phases[v], s.steps, s.increments, mask, s.count);
    }
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t v = 0; v < g.size(); ++v)
            step_idle_lanes(lanes[v], g[v]->shifted.rows, rows[v].data(), g[v]->shifted.by_increment.data(), i);
    for (std::size_t v = 0; v < g.size(); ++v) store_idle_lanes(lanes[v], phases[v]);
#else
    for (std::size_t v = 0; v < g.size(); ++v) {
        const IdlePhaseAdvance::Shifted& s = g[v]->shifted;
        for (std::size_t j = 0; j < s.count; ++j)
            phases[v][j] = phase_moved_alone(phases[v][j], frames, s.rows, rows[v].data(), s.by_increment.data(),
                                             s.increments[j], s.steps[j]);
    }
#endif
}

// The shifted idle slots of each advance, four voices' at a time, in the wide form where `wide`.
void advance_shifted_phases_together(std::span<IdlePhaseAdvance* const> advances, bool wide) {
    constexpr std::size_t together = shifted_together;
    std::array<IdlePhaseAdvance*, together> group{};
    auto run = [wide](std::span<IdlePhaseAdvance* const> g) {
        ShiftedPhases phases{};
        for (std::size_t v = 0; v < g.size(); ++v)
            for (std::size_t j = 0; j < g[v]->shifted.count; ++j) phases[v][j] = *g[v]->shifted.phases[j];
#if defined(__x86_64__) && !defined(__AVX2__)
        if (wide) shifted_phase_rows_wide(g, phases);
        else shifted_phase_rows(g, phases);
#else
        static_cast<void>(wide);  // no wider form here
        shifted_phase_rows(g, phases);
#endif
        for (std::size_t v = 0; v < g.size(); ++v)
            for (std::size_t j = 0; j < g[v]->shifted.count; ++j) *g[v]->shifted.phases[j] = phases[v][j];
    };
    std::size_t count = 0;
    for (IdlePhaseAdvance* a : advances) {
        if (a->shifted.count == 0) continue;
        if (count > 0 && (count == together || group[0]->frames != a->frames)) {
            run(std::span<IdlePhaseAdvance* const>(group.data(), count));
            count = 0;
        }
        group[count++] = a;
    }
    if (count > 0) run(std::span<IdlePhaseAdvance* const>(group.data(), count));
}

void idle_phases_together(std::span<IdlePhaseAdvance* const> advances, bool wide) {
    advance_shifted_phases_together(advances, wide);
    constexpr std::size_t most = 8 * oscillator_count;  // a group's voices, every slot idle
    // Advances of one frame count go together; the lanes past the last take a step of 0.
    for (std::size_t from = 0; from < advances.size();) {
        alignas(32) std::array<float, most> phases{};
        alignas(32) std::array<float, most> steps{};
        std::array<float*, most> homes{};
        std::size_t lanes = 0;
        const std::size_t frames = advances[from]->frames;
        std::size_t to = from;
        for (; to < advances.size() && advances[to]->frames == frames; ++to) {
            const IdlePhaseAdvance& a = *advances[to];
            if (lanes + a.count > most) break;
            for (std::size_t j = 0; j < a.count; ++j) {
                homes[lanes] = a.phases[j];
                phases[lanes] = *a.phases[j];
                steps[lanes++] = a.steps[j];
            }
        }
#if defined(__x86_64__) && !defined(__AVX2__)
        if (wide) advance_phase_rows_wide(phases.data(), steps.data(), lanes, frames);
        else advance_phase_rows<float_lanes::Lanes4>(phases.data(), steps.data(), lanes, frames);
#else
        advance_phase_rows<float_lanes::Lanes4>(phases.data(), steps.data(), lanes, frames);
#endif
        for (std::size_t l = 0; l < lanes; ++l) *homes[l] = phases[l];
        from = to;
    }
}

}  // namespace

void advance_idle_phases_together(std::span<IdlePhaseAdvance* const> advances) {
    idle_phases_together(advances, cpu_has_avx2);
}

void advance_idle_phases_together_baseline(std::span<IdlePhaseAdvance* const> advances) {
    idle_phases_together(advances, false);
}

void oscillator_frames_moving(Voice& voice, std::span<const MovingSlotFrame> frames, std::span<StereoSum> mix,
                              std::span<float, oscillator_count> peaks, const FmSamplesAhead* fm_ahead) {
    const BasicWaveTables* tables = voice.tables.get();
    const SlotRoles& roles = voice.slot_roles;
    const std::size_t n = std::min({mix.size(), frames.size(), oscillator_chunk_frames});
    if (n == 0) return;
    SlotRows rows;
    auto& [mono, left, right, acts, done, shift_rows, by_increment, ring_rows, shifts, rings] = rows;
    const float fm_depth = voice.fm_depth;
    // The step advance_phases takes in frame i.
    auto step = [&](const OscillatorState& osc, std::size_t k, std::size_t i) {
        return osc.phase_inc * frames[i].ratio[k] * frames[i].pitch_ratio;
    };

    // The modulators first: nothing acts on them, and the carriers take what they give.
    for (std::size_t j = 0; j < roles.modulators.size(); ++j) {
        const std::uint8_t m = roles.modulators[j];
        OscillatorState& mod = voice.oscs[m];
        rows.add_modulator(j, mod.mode);
        if (!mod.on) {
            acts[j].fill(0.0f);
        } else {
            float peak = peaks[m];
            auto record = [&](std::size_t i, const SlotSample& s) {
                const float level = frames[i].mix_level[m];
                peak = std::max(peak, std::fabs(level * s.mono));
                mono[m][i] = s.mono;
                acts[j][i] = s.mono * level * fm_depth;
            };
            std::size_t first = 0;
            if (mod.source.kind == source_kind_table) {
                float phase = mod.phase;
                first = moving_lane_table_frames(
                    mod, tables, frames.first(n), m, phase,
                    [&](std::size_t i, float p) { return wrap_once(p + step(mod, m, i)); }, record);
                mod.phase = phase;
            }
            for (std::size_t i = first; i < n; ++i) {
                record(i, slot_sample(voice, m, frames[i], tables));
                mod.phase = wrap_once(mod.phase + step(mod, m, i));
            }
            peaks[m] = peak;
            done[m] = true;
        }
        mod.mod_sign = std::signbit(acts[j][n - 1]) ? -1.0f : 1.0f;
    }
    // Every other slot: its sample at the frame's phase, then the modulators' shifts of a
    // carrier in their order, then the advance, as a frame does them.
    for (std::size_t k = 0; k < oscillator_count; ++k) {
        if (done[k]) continue;
        OscillatorState& osc = voice.oscs[k];
        const bool carrier = voice.slot_on[k];
        const std::size_t slot_shifts = carrier ? shifts : 0;
        const float inc = osc.phase_inc;
        float phase = osc.phase;
        // The phase after frame i from the one it had.
        auto advanced = [&](std::size_t i, float p) {
            for (std::size_t t = 0; t < slot_shifts; ++t) {
                const float a = acts[shift_rows[t]][i];
                p += by_increment[t] ? a * inc : a;
            }
            return wrap_once(p + step(osc, k, i));
        };
        auto shift_and_advance = [&](std::size_t i) { phase = advanced(i, phase); };
        if (osc.on) {
            float peak = peaks[k];
            auto record = [&](std::size_t i, const SlotSample& s) {
                peak = std::max(peak, std::fabs(frames[i].mix_level[k] * s.mono));
                mono[k][i] = s.mono;
                left[k][i] = s.left;
                right[k][i] = s.right;
            };
            auto take = [&](std::size_t i, const SlotSample& s) {
                record(i, s);
                shift_and_advance(i);
            };
            // A stack's samples and an FM source's at one frequency come from one call for the
            // chunk: neither reads the slot's phase.
            const std::uint8_t kind = osc.source.kind;
            if (kind == source_kind_super_stack) {
                std::array<float, oscillator_chunk_frames> increments;
                std::array<float, oscillator_chunk_frames> detunes;
                std::array<StereoSample, oscillator_chunk_frames> samples;
                for (std::size_t i = 0; i < n; ++i) {
                    increments[i] = frames[i].increment[k];
                    detunes[i] = frames[i].detune[k];
                }
                super_stack_samples(osc.source.stack, tables, std::span<const float>(increments.data(), n),
                                    std::span<const float>(detunes.data(), n),
                                    std::span<StereoSample>(samples.data(), n));
                for (std::size_t i = 0; i < n; ++i)
                    take(i, special_slot_sample(osc, frames[i].amplitude[k], samples[i].left, samples[i].right));
            } else if (kind == source_kind_fm && one_frequency(frames.first(n), k)) {
                std::array<float, oscillator_chunk_frames> own;
                const float frequency = frames[0].frequency[k];
                const float* samples = own.data();
                if (fm_ahead != nullptr && fm_ahead->ready && fm_ahead->slot == k && fm_ahead->frames == n &&
                    std::bit_cast<std::uint32_t>(fm_ahead->frequency) == std::bit_cast<std::uint32_t>(frequency) &&
                    fm_ahead->released == voice.released) {
                    osc.source.fm = *fm_ahead->set;
                    samples = fm_ahead->samples.data();
                } else {
                    fm_samples(osc.source.fm, frequency, voice.released, std::span<float>(own.data(), n));
                }
                for (std::size_t i = 0; i < n; ++i) {
                    const float y = safe_clamp(samples[i], -2.0f, 2.0f);
                    take(i, special_slot_sample(osc, frames[i].amplitude[k], y, y));
                }
            } else if (kind == source_kind_fm) {
                // A pitch that moves within the chunk: the samples in one call, each at its frame's
                // frequency.
                std::array<float, oscillator_chunk_frames> frequencies;
                std::array<float, oscillator_chunk_frames> own;
                for (std::size_t i = 0; i < n; ++i) frequencies[i] = frames[i].frequency[k];
                fm_samples_at(osc.source.fm, std::span<const float>(frequencies.data(), n), voice.released,
                              std::span<float>(own.data(), n));
                for (std::size_t i = 0; i < n; ++i) {
                    const float y = safe_clamp(own[i], -2.0f, 2.0f);
                    take(i, special_slot_sample(osc, frames[i].amplitude[k], y, y));
                }
            } else if (kind == source_kind_plucked_string) {
                // The string's retunings for the chunk are worked out side by side first.
                std::array<float, oscillator_chunk_frames> frequencies;
                std::array<float, oscillator_chunk_frames> samples;
                for (std::size_t i = 0; i < n; ++i) frequencies[i] = frames[i].frequency[k];
                string_samples(osc.source.string, std::span<const float>(frequencies.data(), n),
                               std::span<float>(samples.data(), n));
                for (std::size_t i = 0; i < n; ++i) {
                    const float y = safe_clamp(samples[i], -1.0f, 1.0f);
                    take(i, special_slot_sample(osc, frames[i].amplitude[k], y, y));
                }
            } else if (kind == source_kind_table) {
                const std::size_t first = moving_lane_table_frames(osc, tables, frames.first(n), k, phase, advanced, record);
                table_slot_frames(osc, tables, frames.first(n), k, phase, take, first);
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    osc.phase = phase;
                    take(i, slot_sample(voice, k, frames[i], tables));
                }
            }
            peaks[k] = peak;
        } else {
            for (std::size_t i = 0; i < n; ++i) shift_and_advance(i);
        }
        osc.phase = phase;
    }
    // The mix of what is heard, frame by frame in the slots' order.
    clear_mix(mix.first(n));
    std::array<const float*, oscillator_count> ring_acts{};
    for (std::size_t t = 0; t < rings; ++t) ring_acts[t] = acts[ring_rows[t]].data();
    const std::span<StereoSum> chunk = mix.first(n);
    std::array<float, oscillator_chunk_frames> levels;
    for (const std::uint8_t k : roles.heard) {
        const OscillatorState& osc = voice.oscs[k];
        for (std::size_t i = 0; i < n; ++i) levels[i] = frames[i].mix_level[k];
        const LevelRow level{levels.data(), 1};
        if (osc.source.kind == source_kind_table)
            add_plain_rows(chunk, mono[k].data(), level, osc.pan_left, osc.pan_right, ring_acts,
                           voice.slot_on[k] ? rings : 0);
        else
            add_special_rows(chunk, left[k].data(), right[k].data(), level);
    }
}

}  // namespace tamberline::engine
