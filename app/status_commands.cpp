/*
 * Reads the running output's state for the page and writes it as JSON. The meter and scope readers
 * first call live_buffers, which releases the live output's lock before a meter buffer's own lock
 * is taken, so the two are not held together. The command functions at the end join a reader to
 * its JSON writer. A missing output or a poisoned buffer lock leads to empty or zero values, so a
 * polling page keeps getting answers of the same shape.
 */
#include "app/status_commands.hpp"

#include <algorithm>

#include "app/command_args.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

// The running output's buffers, taken under the live output's lock and used after it is released.
struct LiveBuffers {
    audio::SharedMeterBuffers meters;
    std::uint32_t rate = 0;
};

// Both a poisoned lock and an absent output give null meters and a rate of 0. Callers must test
// meters before using it.
LiveBuffers live_buffers(AppState& state) {
    const auto live = state.live_audio.lock();
    if (!live || !**live) return {};
    return {(**live)->meters, (**live)->stream_rate};
}

// Copies the first count values under the buffer's lock. The count is cut to N, so a buffer of 16
// asked for 20 gives 16 and the copy cannot run past the array. A poisoned lock gives an empty
// list.
template <std::size_t N>
std::vector<float> copy_of(host::Guarded<std::array<float, N>>& buffer, std::size_t count = N) {
    const auto held = buffer.lock();
    if (!held) return {};
    return std::vector<float>((**held).begin(), (**held).begin() + std::min(count, N));
}

std::vector<float> read_osc_levels(AppState& state) {
    const auto live = live_buffers(state);
    return live.meters ? copy_of(live.meters->osc_meter) : std::vector<float>{};
}

std::vector<float> read_voice_levels(AppState& state) {
    const auto live = live_buffers(state);
    if (!live.meters) return {};
    // The length is an atomic read before the buffer is locked, so it can belong to a slightly
    // different moment than the levels; the cut in copy_of keeps it in bounds.
    return copy_of(live.meters->voice_meter, live.meters->voice_meter_len.load(std::memory_order_relaxed));
}

// Answers two values on all paths, with zeros for a missing output or a poisoned lock, so the page
// can index both channels without a check.
std::vector<float> read_master_vu(AppState& state) {
    const auto live = live_buffers(state);
    if (!live.meters) return {0.0f, 0.0f};
    const auto held = live.meters->peak_pair.lock();
    if (!held) return {0.0f, 0.0f};
    return {(**held).first, (**held).second};
}

void write_numbers(params::JsonWriter& w, const std::vector<float>& values) {
    w.begin_array();
    for (float v : values) w.number(v);
    w.end_array();
}

void write_optional_text(params::JsonWriter& w, const std::optional<std::string>& text) {
    if (text) w.string(*text);
    else w.null();
}

std::string numbers_json(const std::vector<float>& values) {
    params::JsonWriter w;
    write_numbers(w, values);
    return w.take();
}

}  // namespace

// The braces fill osc, voices and vu in the order MeterSnapshot declares them. The four parts look
// up the live buffers separately, so an output replaced in between can leave values of both in one
// snapshot. Without an output, seq keeps its default of no_sequencer_steps.
MeterSnapshot read_meters(AppState& state) {
    MeterSnapshot snapshot{read_osc_levels(state), read_voice_levels(state), read_master_vu(state)};
    if (const auto live = live_buffers(state); live.meters)
        snapshot.seq = live.meters->seq_steps.load(std::memory_order_relaxed);
    return snapshot;
}

// Without an output even the rate is 0. With one, the early returns below still carry the rate,
// and an unchanged scope carries its counter too.
ScopeSnapshot read_scope(AppState& state, std::optional<std::uint64_t> frames, std::optional<std::uint64_t> since) {
    const auto live = live_buffers(state);
    if (!live.meters) return {};
    ScopeSnapshot snapshot{{}, 0, live.rate};
    std::vector<float> ring;
    {
        const auto held = live.meters->scope_ring.lock();
        if (!held) return snapshot;
        // Read while the ring's lock is held, so that a writer holding the same lock cannot change
        // the ring between this counter and the copy.
        snapshot.frames = live.meters->scope_frames.load(std::memory_order_acquire);
        // A page that holds the answer for counter 4800 and sends since 4800 gets 4800 back with
        // no samples until the counter moves, which spares copying and writing the ring.
        if (since && *since == snapshot.frames) return snapshot;
        // Copied whole so that the unrolling and trimming happen after the lock is released.
        ring = **held;
    }
    snapshot.samples = audio::unroll_scope_ring(ring, snapshot.frames);
    // A frame is two samples, left and right. With 1000 samples and frames at 100, the first 800
    // are erased and the newest 200 stay; with frames at 600 all 1000 stay. The counter in the
    // answer is not reduced by the trimming.
    if (frames && 2 * *frames < snapshot.samples.size())
        snapshot.samples.erase(snapshot.samples.begin(), snapshot.samples.end() - static_cast<std::ptrdiff_t>(2 * *frames));
    return snapshot;
}

// The keys are what the page reads, so renaming one changes the interface. A device that is not
// there is written as null, not left out, both for the audio output and inside the nested midi
// object.
std::string write_audio_status_json(const audio::AudioStatus& status) {
    params::JsonWriter w;
    w.begin_object();
    w.key("running");
    w.boolean(status.running);
    w.key("device");
    write_optional_text(w, status.device);
    w.key("sampleRate");
    w.unsigned_integer(status.sampleRate);
    w.key("channels");
    w.unsigned_integer(status.channels);
    w.key("frames");
    w.unsigned_integer(status.frames);
    w.key("peak");
    w.number(status.peak);
    w.key("midi");
    w.begin_object();
    w.key("device");
    write_optional_text(w, status.midi.device);
    w.key("inputs");
    w.begin_array();
    for (const auto& name : status.midi.inputs) w.string(name);
    w.end_array();
    w.end_object();
    w.key("latencyMs");
    w.number(status.latencyMs);
    w.key("bufferMs");
    w.number(status.bufferMs);
    w.key("underruns");
    w.unsigned_integer(status.underruns);
    w.key("bufferRaises");
    w.unsigned_integer(status.bufferRaises);
    w.end_object();
    return w.take();
}

std::string write_meter_snapshot_json(const MeterSnapshot& meters) {
    params::JsonWriter w;
    w.begin_object();
    w.key("osc");
    write_numbers(w, meters.osc);
    w.key("voices");
    write_numbers(w, meters.voices);
    w.key("vu");
    write_numbers(w, meters.vu);
    w.key("seq");
    w.begin_array();
    // Unpacks one byte per track, lowest first: a seq of 0x0302 becomes 2, 3 and then six zeros.
    // The array has eight entries whatever seq holds.
    for (int track = 0; track < 8; ++track) w.unsigned_integer((meters.seq >> (8 * track)) & 0xffu);
    w.end_array();
    w.end_object();
    return w.take();
}

std::string write_scope_snapshot_json(const ScopeSnapshot& scope) {
    params::JsonWriter w;
    w.begin_object();
    w.key("samples");
    write_numbers(w, scope.samples);
    w.key("frames");
    w.unsigned_integer(scope.frames);
    w.key("sampleRate");
    w.unsigned_integer(scope.sampleRate);
    w.end_object();
    return w.take();
}

void audio_status(AppState& state, CommandRequest& request) {
    // Hands over the live output itself and not its buffers, so this command does not pass through
    // live_buffers.
    request.answer_json(write_audio_status_json(audio::read_audio_status(*state.midi_status, state.live_audio)));
}

void meters(AppState& state, CommandRequest& request) { request.answer_json(write_meter_snapshot_json(read_meters(state))); }

void osc_levels(AppState& state, CommandRequest& request) { request.answer_json(numbers_json(read_osc_levels(state))); }

void voice_levels(AppState& state, CommandRequest& request) { request.answer_json(numbers_json(read_voice_levels(state))); }

void master_vu(AppState& state, CommandRequest& request) { request.answer_json(numbers_json(read_master_vu(state))); }

void audio_scope(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto frames = args.optional_unsigned("frames");
    if (!frames) return request.answer_error(frames.error());
    const auto since = args.optional_unsigned("since");
    if (!since) return request.answer_error(since.error());
    // The stars remove just the argument check; a number that was not given reaches read_scope as
    // an empty optional.
    request.answer_json(write_scope_snapshot_json(read_scope(state, *frames, *since)));
}

}  // namespace tamberline::app
