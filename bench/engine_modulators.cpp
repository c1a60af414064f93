// A voice group's envelopes (4 voices × 15) for one 64-frame chunk, stepped as the render used
// to (one envelope_step per envelope per frame, frame by frame) and a chunk at a time, in the
// same loop: the counters are nanoseconds per envelope-frame of each form and their ratios.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

#include "engine/filters/control_clamp.hpp"
#include "engine/modulators/envelope.hpp"
#include "engine/modulators/lfo.hpp"
#include "engine/numeric/denormals.hpp"

namespace tamberline::engine {
namespace {

constexpr std::size_t group_envelopes = 60;
constexpr std::size_t chunk = 64;
constexpr float bench_rate = 48000.0f;

// Most in release or decay with no curvature, a few curved (when `curves`), some held in
// sustain, two idle; two releases end inside the chunk. With `tails`, all in long linear releases.
std::vector<Envelope> group_mix(bool curves, bool tails) {
    std::vector<Envelope> group;
    if (tails) {
        for (std::size_t j = 0; j < group_envelopes; ++j) {
            EnvelopeSettings s = envelope_timing(0.01f, 0.3f, 0.6f, 1.0f + 0.1f * static_cast<float>(j % 7));
            s.sample_rate = bench_rate;
            Envelope e = make_envelope(s);
            envelope_start(e, 0.8f);
            for (int i = 0; i < 600; ++i) envelope_step(e);
            envelope_release(e);
            group.push_back(e);
        }
        return group;
    }
    for (std::size_t j = 0; j < group_envelopes; ++j) {
        const float spread = static_cast<float>(j % 7);
        EnvelopeSettings s = envelope_timing(0.01f, 0.3f + 0.1f * spread, 0.6f, 0.5f + 0.2f * spread);
        s.sample_rate = bench_rate;
        s.vel_env = j % 3 == 0 ? 20.0f : 0.0f;
        const bool curved = curves && j % 12 == 5;
        if (curved) {
            s.decay_curve = -20.0f;
            s.release_curve = 30.0f;
        }
        Envelope e = make_envelope(s);
        envelope_start(e, 0.8f);
        const std::size_t kind = j % 10;
        if (kind < 5 || curved) {  // release
            for (int i = 0; i < 600; ++i) envelope_step(e);
            envelope_release(e);
            e.time = j == 10 || j == 40 ? static_cast<double>(e.release) - 20.0 / bench_rate : 0.01 * spread;
        } else if (kind < 8) {  // decay
            for (int i = 0; i < 600; ++i) envelope_step(e);
            e.time = 0.01 * spread;
        } else if (kind == 8) {  // held sustain
            for (int i = 0; i < 48000; ++i) envelope_step(e);
        } else if (j % 20 == 9) {  // idle
            envelope_release(e);
            for (int i = 0; i < 48000; ++i) envelope_step(e);
        } else {  // sustain
            for (int i = 0; i < 48000; ++i) envelope_step(e);
        }
        group.push_back(e);
    }
    return group;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EnvelopeGroupChunk(benchmark::State& state) {
    ScopedFlushToZero ftz;
    const std::vector<Envelope> mix = group_mix(state.range(0) == 1, state.range(0) == 2);
    std::vector<Envelope> group = mix;
    std::array<std::array<float, chunk>, group_envelopes> outs{};
    std::array<Envelope*, group_envelopes> pointers{};
    std::array<float*, group_envelopes> out_pointers{};
    for (std::size_t j = 0; j < group_envelopes; ++j) {
        pointers[j] = &group[j];
        out_pointers[j] = outs[j].data();
    }
    double per_frame = 0.0, frames = 0.0, many = 0.0, many_baseline = 0.0;
    for (auto _ : state) {
        group = mix;
        auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < chunk; ++i)
            for (std::size_t j = 0; j < group_envelopes; ++j) outs[j][i] = envelope_step(group[j]);
        benchmark::DoNotOptimize(outs);
        per_frame += seconds_since(start);

        group = mix;
        start = std::chrono::steady_clock::now();
        for (std::size_t j = 0; j < group_envelopes; ++j) envelope_step_frames(group[j], outs[j]);
        benchmark::DoNotOptimize(outs);
        frames += seconds_since(start);

        group = mix;
        start = std::chrono::steady_clock::now();
        envelope_step_many(pointers, chunk, out_pointers);
        benchmark::DoNotOptimize(outs);
        many += seconds_since(start);

        group = mix;
        start = std::chrono::steady_clock::now();
        envelope_step_many_baseline(pointers, chunk, out_pointers);
        benchmark::DoNotOptimize(outs);
        many_baseline += seconds_since(start);
    }
    const double envelope_frames = static_cast<double>(state.iterations()) * group_envelopes * chunk;
    state.counters["ns_step"] = 1e9 * per_frame / envelope_frames;
    state.counters["ns_frames"] = 1e9 * frames / envelope_frames;
    state.counters["ns_many"] = 1e9 * many / envelope_frames;
    state.counters["ns_many_sse2"] = 1e9 * many_baseline / envelope_frames;
    state.counters["speedup_many"] = per_frame / many;
    state.counters["speedup_frames"] = per_frame / frames;
}
// mix 0: the mix without curves, 1: with, 2: all in release
BENCHMARK(BM_EnvelopeGroupChunk)->ArgName("mix")->Arg(0)->Arg(1)->Arg(2);

// One LFO for a chunk: lfo_step per frame against lfo_step_frames, per wave shape.
void BM_LfoChunk(benchmark::State& state) {
    ScopedFlushToZero ftz;
    LfoSettings s;
    s.wave = static_cast<std::uint8_t>(state.range(0));
    s.rate = 5.0f;
    s.step_count = 16;
    s.fade_in = 1.0f;
    const Lfo start = make_lfo(s, bench_rate, 0.3f);
    Lfo stepped = start;
    Lfo chunked = start;
    std::array<float, chunk> out{};
    double per_frame = 0.0, frames = 0.0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        for (float& o : out) o = lfo_step(stepped);
        benchmark::DoNotOptimize(out);
        per_frame += seconds_since(begin);
        begin = std::chrono::steady_clock::now();
        lfo_step_frames(chunked, out);
        benchmark::DoNotOptimize(out);
        frames += seconds_since(begin);
    }
    const double lfo_frames = static_cast<double>(state.iterations()) * chunk;
    state.counters["ns_step"] = 1e9 * per_frame / lfo_frames;
    state.counters["ns_frames"] = 1e9 * frames / lfo_frames;
    state.counters["speedup"] = per_frame / frames;
}
BENCHMARK(BM_LfoChunk)->ArgName("wave")->DenseRange(0, 10);

// A voice's five unread LFOs advanced through a 64-frame chunk, one after another with
// lfo_advance_frames against all at once with lfo_advance_many (AVX lanes where the processor
// has them, and the SSE2 pairs), in the same loop: nanoseconds per LFO-frame and the ratios.
// Mix 0: slow to moderate rates, one a running one-shot; 1: the same with a 200 Hz LFO that
// wraps every 240 frames and a smoothing one, which goes on its own.
void BM_LfoAdvanceMany(benchmark::State& state) {
    ScopedFlushToZero ftz;
    constexpr std::size_t voice_lfos = 5;
    const bool wide = state.range(0) == 1;
    const std::array<float, voice_lfos> rates{0.3f, 2.0f, 5.5f, wide ? 200.0f : 7.3f, 1.1f};
    std::array<Lfo, voice_lfos> start{};
    for (std::size_t k = 0; k < voice_lfos; ++k) {
        LfoSettings s;
        s.rate = rates[k];
        s.wave = static_cast<std::uint8_t>(k);
        s.fade_in = 0.5f;
        s.one_shot = k == 4;
        s.smooth = wide && k == 2 ? 0.5f : 0.0f;
        start[k] = make_lfo(s, bench_rate, 0.1f * static_cast<float>(k));
    }
    std::array<Lfo, voice_lfos> single = start, many = start, many_baseline = start;
    std::array<Lfo*, voice_lfos> many_pointers{}, baseline_pointers{};
    for (std::size_t k = 0; k < voice_lfos; ++k) {
        many_pointers[k] = &many[k];
        baseline_pointers[k] = &many_baseline[k];
    }
    double one_by_one = 0.0, at_once = 0.0, at_once_baseline = 0.0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        for (Lfo& l : single) lfo_advance_frames(l, chunk);
        benchmark::DoNotOptimize(single);
        one_by_one += seconds_since(begin);
        begin = std::chrono::steady_clock::now();
        lfo_advance_many(many_pointers, chunk);
        benchmark::DoNotOptimize(many);
        at_once += seconds_since(begin);
        begin = std::chrono::steady_clock::now();
        lfo_advance_many_baseline(baseline_pointers, chunk);
        benchmark::DoNotOptimize(many_baseline);
        at_once_baseline += seconds_since(begin);
    }
    const double lfo_frames = static_cast<double>(state.iterations()) * voice_lfos * chunk;
    state.counters["ns_frames"] = 1e9 * one_by_one / lfo_frames;
    state.counters["ns_many"] = 1e9 * at_once / lfo_frames;
    state.counters["ns_many_sse2"] = 1e9 * at_once_baseline / lfo_frames;
    state.counters["speedup_many"] = one_by_one / at_once;
    state.counters["speedup_many_sse2"] = one_by_one / at_once_baseline;
}
BENCHMARK(BM_LfoAdvanceMany)->ArgName("mix")->Arg(0)->Arg(1);

// envelope_advance_frames as it was before its stages' frames skipped the division: the old
// routine, kept here to be measured beside the new one in the same run.
float stage_progress_before(double time, float length) {
    return clamp_control(static_cast<float>(time / static_cast<double>(length)), 0.0f, 1.0f);
}

void envelope_advance_frames_before(Envelope& e, std::size_t frames) {
    std::size_t i = 0;
    while (i < frames) {
        float length;
        switch (e.stage) {
        case envelope_stage::attack: length = e.attack; break;
        case envelope_stage::decay: length = e.decay; break;
        case envelope_stage::release: length = e.release; break;
        case envelope_stage::idle: envelope_advance(e); return;
        case envelope_stage::sustain:
            if (!e.release_pending) {
                envelope_advance(e);
                return;
            }
            [[fallthrough]];
        default:
            envelope_step(e);
            ++i;
            continue;
        }
        const double dt = envelope_sample_period(e);
        double time = e.time;
        const std::size_t first = i;
        for (; i < frames; ++i) {
            const double next = time + dt;
            if (stage_progress_before(next, length) >= 1.0f) break;
            time = next;
        }
        e.time = time;
        if (i != first) e.output_stale = true;
        if (i < frames) {
            envelope_step_moving(e);
            ++i;
        }
    }
}

// A voice's 18 unread envelopes (its general and noise ones and the slots') advanced through a
// 64-frame chunk with envelope_advance_frames, beside the routine as it was and beside
// envelope_advance_many (AVX and SSE2): nanoseconds per envelope-frame and the ratios
// (speedup: the new routine against the old; speedup_many: all at once against one by one). Mix 0: a held note (most in sustain, a few in long decays);
// 1: a release tail, all in long releases, one ending inside the chunk.
void BM_EnvelopeAdvanceUnread(benchmark::State& state) {
    ScopedFlushToZero ftz;
    constexpr std::size_t voice_envelopes = 18;
    const bool tails = state.range(0) == 1;
    std::vector<Envelope> start;
    for (std::size_t j = 0; j < voice_envelopes; ++j) {
        const float spread = static_cast<float>(j % 5);
        EnvelopeSettings s = envelope_timing(0.01f, 2.0f + spread, 0.6f, 3.0f + spread);
        s.sample_rate = bench_rate;
        Envelope e = make_envelope(s);
        envelope_start(e, 0.8f);
        for (int i = 0; i < 1000; ++i) envelope_step(e);  // into the decay
        if (!tails && j % 3 != 0) e.stage = envelope_stage::sustain;
        if (tails) envelope_release(e);
        if (tails && j == 7) e.time = static_cast<double>(e.release) - 10.0 / bench_rate;
        start.push_back(e);
    }
    std::vector<Envelope> before = start, now = start, many = start, many_baseline = start;
    std::array<Envelope*, voice_envelopes> many_pointers{}, baseline_pointers{};
    for (std::size_t j = 0; j < voice_envelopes; ++j) {
        many_pointers[j] = &many[j];
        baseline_pointers[j] = &many_baseline[j];
    }
    double old_form = 0.0, new_form = 0.0, at_once = 0.0, at_once_baseline = 0.0;
    std::size_t runs = 0;
    for (auto _ : state) {
        if (++runs % 4096 == 0) before = now = many = many_baseline = start;  // the ended one ends again, the tails stay long
        auto begin = std::chrono::steady_clock::now();
        for (Envelope& e : before) envelope_advance_frames_before(e, chunk);
        benchmark::DoNotOptimize(before.data());
        old_form += seconds_since(begin);
        begin = std::chrono::steady_clock::now();
        for (Envelope& e : now) envelope_advance_frames(e, chunk);
        benchmark::DoNotOptimize(now.data());
        new_form += seconds_since(begin);
        begin = std::chrono::steady_clock::now();
        envelope_advance_many(many_pointers, chunk);
        benchmark::DoNotOptimize(many.data());
        at_once += seconds_since(begin);
        begin = std::chrono::steady_clock::now();
        envelope_advance_many_baseline(baseline_pointers, chunk);
        benchmark::DoNotOptimize(many_baseline.data());
        at_once_baseline += seconds_since(begin);
    }
    const double envelope_frames = static_cast<double>(state.iterations()) * voice_envelopes * chunk;
    state.counters["ns_before"] = 1e9 * old_form / envelope_frames;
    state.counters["ns_frames"] = 1e9 * new_form / envelope_frames;
    state.counters["ns_many"] = 1e9 * at_once / envelope_frames;
    state.counters["ns_many_sse2"] = 1e9 * at_once_baseline / envelope_frames;
    state.counters["speedup"] = old_form / new_form;
    state.counters["speedup_many"] = new_form / at_once;
}
BENCHMARK(BM_EnvelopeAdvanceUnread)->ArgName("mix")->Arg(0)->Arg(1);

}  // namespace
}  // namespace tamberline::engine
