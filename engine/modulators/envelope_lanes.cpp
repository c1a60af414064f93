// Many envelopes stepped together: those in attack, decay or release go four at a time through
// vector lanes, every other stage (and the frame in which a lane's stage ends) through the
// scalar step. The lanes do the scalar step's operations in its order, so each gives exactly
// the scalar result.
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/modulators/envelope.hpp"
#include "engine/modulators/lane_sums.hpp"
#include "engine/numeric/cpu_features.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tamberline::engine {

namespace {

// Internal to this file and always inlined, so the wider vectors' calling convention never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
constexpr std::size_t lane_count = 4;
constexpr std::size_t lane_pass_frames = 64;  // frames a pass of the lanes runs at most

using Doubles = double __attribute__((vector_size(lane_count * sizeof(double))));
using Floats = float __attribute__((vector_size(lane_count * sizeof(float))));
using Mask = std::int32_t __attribute__((vector_size(lane_count * sizeof(float))));

// One envelope's place in the group: where its next frame goes and how many are left.
struct Slot {
    Envelope* envelope = nullptr;
    float* out = nullptr;
    std::size_t left = 0;
};

// Steps the slot's envelope on its own until it is in a lane stage; false once its frames are done.
bool settle(Slot& s) {
    while (s.left > 0) {
        if (envelope_in_lane_stage(*s.envelope)) return true;
        const std::size_t k = envelope_step_stage(*s.envelope, {s.out, s.left});
        s.out += k;
        s.left -= k;
    }
    return false;
}

// The group's envelopes in turn, handed to the lanes as they free up.
struct EnvelopeQueue {
    std::span<Envelope* const> envelopes;
    std::span<float* const> outs;
    std::size_t frames;
    std::size_t next = 0;

    // Fills the slot with the next envelope that has frames for the lanes, or empties it.
    void fill(Slot& s) {
        while (next < envelopes.size()) {
            const std::size_t j = next++;
            if (envelopes[j] == nullptr) continue;
            s = {envelopes[j], outs[j], frames};
            if (settle(s)) return;
        }
        s = {};
    }
};

[[gnu::always_inline]] inline unsigned lanes_set(Mask m) {
#if defined(__SSE2__)
    static_assert(sizeof(Mask) == sizeof(__m128));
    __m128 v;
    std::memcpy(&v, &m, sizeof m);
    return static_cast<unsigned>(_mm_movemask_ps(v));
#else
    unsigned bits = 0;
    for (std::size_t k = 0; k < lane_count; ++k) bits |= m[k] != 0 ? 1u << k : 0u;
    return bits;
#endif
}

// The settings and sums of the envelopes in the slots, one lane each; an empty slot's lane
// stands still at 0.
struct LaneState {
    Doubles time{};
    Doubles dt{};
    Doubles length = Doubles{} + 1.0;
    Floats fall{};   // 1 − sustain, for the decay
    Floats from{};   // the release's start value
    Floats level{};
    Floats gain{};
    Floats curve{};
    Floats value{};  // the stage value of the last frame stepped
    Mask attack{};
    Mask decay{};
    unsigned curved = 0;  // lanes whose stage has a curvature
};

[[gnu::always_inline]] inline LaneState load_lanes(const std::array<Slot, lane_count>& slots, std::size_t& frames) {
    LaneState l;
    for (std::size_t k = 0; k < lane_count; ++k) {
        if (slots[k].envelope == nullptr) continue;
        Envelope& e = *slots[k].envelope;
        frames = slots[k].left < frames ? slots[k].left : frames;
        l.dt[k] = envelope_sample_period(e);
        l.time[k] = e.time;
        float length, curve;
        switch (e.stage) {
        case envelope_stage::attack:
            length = e.attack;
            curve = e.attackCurve;
            l.attack[k] = -1;
            break;
        case envelope_stage::decay:
            length = e.decay;
            curve = e.decayCurve;
            l.decay[k] = -1;
            break;
        default:
            length = e.release;
            curve = e.releaseCurve;
            break;
        }
        l.length[k] = static_cast<double>(length);
        l.curve[k] = curve;
        if (!envelope_curve_is_linear(curve)) l.curved |= 1u << k;
        l.fall[k] = 1.0f - e.sustain;
        l.from[k] = e.release_from;
        l.level[k] = e.level;
        l.gain[k] = e.velocity_gain;
        l.value[k] = e.output;
    }
    return l;
}

// stage_progress in every lane: the quotient as float, NaN to 0, then limited to 0..1.
[[gnu::always_inline]] inline Floats progress_lanes(Doubles time, Doubles length) {
    const Floats zero{};
    const Floats one = zero + 1.0f;
    const Floats q = __builtin_convertvector(time / length, Floats);
    Floats x = q == q ? q : zero;
    x = x < zero ? zero : x;
    return one < x ? one : x;
}

// The stage value from the curved progress, and the output from that.
[[gnu::always_inline]] inline Floats value_lanes(const LaneState& l, Floats y) {
    const Floats one = Floats{} + 1.0f;
    return l.attack ? y : (l.decay ? one - l.fall * y : (one - y) * l.from);
}

[[gnu::always_inline]] inline void store_lanes(const std::array<float*, lane_count>& outs, std::size_t i,
                                               Floats scaled) {
    outs[0][i] = scaled[0];
    outs[1][i] = scaled[1];
    outs[2][i] = scaled[2];
    outs[3][i] = scaled[3];
}

// Up to `frames` frames of every lane into its output, stopping before the first frame in which
// a lane's stage ends; returns the frames run, with the lanes that end next in `ending`.
[[gnu::always_inline]] inline std::size_t run_linear_lanes(LaneState& l, const std::array<float*, lane_count>& outs,
                                                           std::size_t frames, unsigned& ending) {
    const Floats one = Floats{} + 1.0f;
    Doubles time = l.time;
    Floats value = l.value;
    std::size_t i = 0;
    ending = 0;
    for (; i < frames; ++i) {
        const Doubles next = time + l.dt;
        const Floats x = progress_lanes(next, l.length);
        ending = lanes_set(x >= one);
        if (ending != 0) break;
        value = value_lanes(l, x);
        store_lanes(outs, i, value * l.level * l.gain);
        time = next;
    }
    l.time = time;
    l.value = value;
    return i;
}

// The same with curved lanes, in three loops: the progress of every frame in the lanes, the
// curve (std::pow) lane by lane, then the values in the lanes. No loop both sums and calls, so
// the sums stay in registers.
[[gnu::always_inline]] inline std::size_t run_curved_lanes(LaneState& l, const std::array<float*, lane_count>& outs,
                                                           std::size_t frames, unsigned& ending) {
    const Floats one = Floats{} + 1.0f;
    Floats curved[lane_pass_frames];
    Doubles time = l.time;
    std::size_t ran = 0;
    ending = 0;
    for (; ran < frames; ++ran) {
        const Doubles next = time + l.dt;
        const Floats x = progress_lanes(next, l.length);
        ending = lanes_set(x >= one);
        if (ending != 0) break;
        curved[ran] = x;
        time = next;
    }
    l.time = time;
    for (unsigned c = l.curved; c != 0; c &= c - 1) {
        const auto k = static_cast<std::size_t>(__builtin_ctz(c));
        const float curve = l.curve[k];
        for (std::size_t i = 0; i < ran; ++i) curved[i][k] = envelope_curve(curved[i][k], curve);
    }
    for (std::size_t i = 0; i < ran; ++i) {
        l.value = value_lanes(l, curved[i]);
        store_lanes(outs, i, l.value * l.level * l.gain);
    }
    return ran;
}

[[gnu::always_inline]] inline void step_many(std::span<Envelope* const> envelopes, std::size_t frames,
                                             std::span<float* const> outs) {
    EnvelopeQueue queue{envelopes, outs, frames};
    std::array<Slot, lane_count> slots;
    for (Slot& s : slots) queue.fill(s);
    float unused[lane_pass_frames];  // where an empty lane's frames go
    for (;;) {
        bool any = false;
        for (const Slot& s : slots) any = any || s.envelope != nullptr;
        if (!any) return;
        std::size_t pass = lane_pass_frames;
        LaneState lanes = load_lanes(slots, pass);
        std::array<float*, lane_count> lane_outs;
        for (std::size_t k = 0; k < lane_count; ++k) lane_outs[k] = slots[k].envelope != nullptr ? slots[k].out : unused;
        unsigned ending;
        const std::size_t ran = lanes.curved != 0 ? run_curved_lanes(lanes, lane_outs, pass, ending)
                                                  : run_linear_lanes(lanes, lane_outs, pass, ending);
        for (std::size_t k = 0; k < lane_count; ++k) {
            Slot& s = slots[k];
            if (s.envelope == nullptr) continue;
            Envelope& e = *s.envelope;
            if (ran != 0) {
                e.time = lanes.time[k];
                e.output = lanes.value[k];
                e.output_stale = false;
                s.out += ran;
                s.left -= ran;
            }
            if ((ending >> k) & 1u) {  // the stage ends in this frame: the scalar step takes it
                *s.out++ = envelope_step_moving(e);
                --s.left;
            }
            if (!settle(s)) queue.fill(s);
        }
    }
}

// Unread envelopes advanced together: the time sums of those in attack, decay or release go
// through the lanes side by side, with no test per frame. The time only grows, so a lane whose
// time ends a pass short of envelope_surely_short ended no stage in it; one that got that far
// takes the pass again through envelope_advance_frames, as does every other stage.
constexpr std::size_t advance_group_size = 16;  // envelopes a pass takes at most

// The lanes take an envelope in a moving stage of positive length with a finite period.
[[gnu::always_inline]] inline bool advances_in_lanes(Envelope& e) {
    if (!(envelope_moving_length(e) > 0.0f)) return false;
    const double dt = envelope_sample_period(e);
    return dt > 0.0 && dt < std::numeric_limits<double>::infinity();
}

template <class V>
[[gnu::always_inline]] inline void advance_group(const std::array<Envelope*, advance_group_size>& group,
                                                 std::size_t count, std::size_t frames) {
    lane_sums::Sums<V, advance_group_size * sizeof(double) / sizeof(V)> g;
    for (std::size_t k = 0; k < count; ++k) g.set(k, group[k]->time, group[k]->sample_period);
    lane_sums::add_lanes(g, count, frames);
    for (std::size_t k = 0; k < count; ++k) {
        Envelope& e = *group[k];
        if (g.at(k) < envelope_surely_short(envelope_moving_length(e))) {
            e.time = g.at(k);
            e.output_stale = true;
        } else {
            envelope_advance_frames(e, frames);  // the stage may end: the pass again, frame by frame
        }
    }
}

template <class V>
[[gnu::always_inline]] inline void advance_many(std::span<Envelope* const> envelopes, std::size_t frames) {
    std::array<Envelope*, advance_group_size> group{};
    for (std::size_t done = 0; done < frames; done += lane_pass_frames) {
        const std::size_t pass = frames - done < lane_pass_frames ? frames - done : lane_pass_frames;
        std::size_t next = 0;
        while (next < envelopes.size()) {
            std::size_t count = 0;
            for (; next < envelopes.size() && count < advance_group_size; ++next) {
                Envelope* e = envelopes[next];
                if (e == nullptr) continue;
                if (advances_in_lanes(*e)) group[count++] = e;
                else envelope_advance_frames(*e, pass);
            }
            if (count != 0) advance_group<V>(group, count, pass);
        }
    }
}

// The same code for processors with AVX, whose registers hold four doubles.
#if defined(__x86_64__) && !defined(__AVX__)
[[gnu::target("avx")]] void step_many_avx(std::span<Envelope* const> envelopes, std::size_t frames,
                                          std::span<float* const> outs) {
    step_many(envelopes, frames, outs);
}

[[gnu::target("avx")]] void advance_many_avx(std::span<Envelope* const> envelopes, std::size_t frames) {
    advance_many<lane_sums::Quad>(envelopes, frames);
}
#endif

}  // namespace

void envelope_step_many(std::span<Envelope* const> envelopes, std::size_t frames, std::span<float* const> outs) {
#if defined(__x86_64__) && !defined(__AVX__)
    if (cpu_has_avx) {
        step_many_avx(envelopes, frames, outs);
        return;
    }
#endif
    envelope_step_many_baseline(envelopes, frames, outs);
}

void envelope_step_many_baseline(std::span<Envelope* const> envelopes, std::size_t frames,
                                 std::span<float* const> outs) {
    step_many(envelopes, frames, outs);
}

void envelope_advance_many(std::span<Envelope* const> envelopes, std::size_t frames) {
#if defined(__x86_64__) && !defined(__AVX__)
    if (cpu_has_avx) {
        advance_many_avx(envelopes, frames);
        return;
    }
#endif
    envelope_advance_many_baseline(envelopes, frames);
}

void envelope_advance_many_baseline(std::span<Envelope* const> envelopes, std::size_t frames) {
    advance_many<lane_sums::Pair>(envelopes, frames);
}

}  // namespace tamberline::engine
