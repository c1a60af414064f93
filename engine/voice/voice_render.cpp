// The voice render and its forms. Every form gives, bit for bit, what the frame steps give frame
// by frame in their order (the tests render each against a voice with `frame_by_frame` set); what
// differs is which work is done once for many frames, and which runs in vector lanes.
//
// A block runs in groups of up to eight voices (render_group), chunk by chunk (64 frames, the
// ladder lanes' run). For each chunk the group steps the read envelopes of its voices together
// (step_envelopes_ahead), then each voice renders its chunk in one of these forms (render_chunk).
// The read LFOs whose controls hold through the chunk and that a form takes as columns are
// stepped for the group's voices side by side in lanes (step_lfos_together): a moving chunk's
// before the voices render, held slots' with moving stages once each voice's first frame ran.
//
// - Frame by frame: each frame's modulators, routes and controls, then its slots, noise, level and
//   ring, analog stage and filters. Taken for a `frame_by_frame` voice, while a setting glides into
//   a new value, when a steal fade may end the voice within the chunk, or when the slots cannot run
//   ahead (oscillator_frames_fit).
// - Held (chunk_may_hold): no LFO read, no LFO control routed and every read envelope holding;
//   once the first frame leaves no level or glide moving, its controls serve the whole chunk. The
//   slots run the other frames slot by slot (oscillator_frames; the group's FM sources take their
//   samples side by side, take_held_fm_samples), then each later stage runs over every frame in
//   turn (held_frames: the noise sources' gains and pans once, then a loop a colour; the ring's
//   sines in lanes), and the idle slots' phases advance for the whole group in lanes. A held
//   chunk after a held one of the same block takes that one's controls and sums from its first
//   frame (chunk_holds_on), so all its frames run ahead.
// - Held slots, moving stages (chunk_stages_move_alone): as held, for a voice whose read LFOs
//   and general envelopes reach only the filters, the amplifier, the pan and the LFOs' own rates
//   and levels, while the slots' own envelopes hold (so every control before the filters is the
//   first frame's); the filters' stage then works out each frame's controls, gain and pan from
//   that frame's LFO steps, envelope values and routes before it takes the frame
//   (moving_stage_frames). It works them out as columns of frames (moving_stage_rows): each LFO
//   steps the chunk in one loop (one whose rate or level a route moves in runs of equal rate,
//   after the sums of those controls), then each sum a moving stage reads is built term by term
//   over the frames, and a control whose sums hold is worked out once; only a voice whose
//   routed LFO controls read an LFO they control goes a frame at a time. The frames' cutoff
//   frequencies are worked out side by side in lanes (cutoff_hz_column). Where of the digital
//   filter's controls only the cutoff and resonance move, the filter works out each frame's
//   coefficients as columns before its states step, the ladder and one-pole kinds' exponentials
//   side by side (dfilter_process_pair_cutoffs); the analog ladders prepare each run of frames of
//   equal controls in one loop, the runs' coefficients worked out side by side first
//   (run_moving_filters). All give the frame steps' bits.
// - Moving (chunk_moves): every frame's controls first, kept per frame, as columns of frames
//   (moving_control_rows, as moving_stage_rows does) once the block's first frame has set the
//   LFOs' controls, unless an LFO control reads an LFO it controls; then the slots slot by slot
//   under each frame's own (oscillator_frames_moving; the group's moving FM sources sample side by
//   side beforehand, take_moving_fm_samples, and one whose pitch moves takes its chunk in one call
//   at each frame's frequency, fm_samples_at; a plucked string works out the chunk's retunings side
//   by side in lanes before it runs its loop, string_samples, with the one tuning form that a
//   single frame uses too, and a struck body steps its partials side by side in lanes,
//   body_samples; a plain slot without feedback makes every frame's level choice and phase
//   first, then reads each run of frames at one level in lanes, a square at each frame's own
//   pulse width, pulse_lane_reads); then the stages after the slots, each over every frame
//   before the next (moving_chunk_stages: the noise sources' frames from one loop a source, the
//   ring's sines in lanes, the filters' controls from the kept sums with their cutoffs side by
//   side, then the filters as in the held-slots form).
//
// The group's FM sources, held or moving, sample in vector lanes a set a lane (fm_lanes): the same
// operations in the same order as a set alone, with two lanes' sine table pairs read into one
// register and each frame's samples kept a row a store, then turned into runs of frames a set.
//
// In every form the ladder filters of the group's voices run last, side by side in lanes
// (run_ladder_lanes), and each voice's chunk is added into the output in the voices' order.
// Modulators nothing reads (read_modulators: a filter that is off reads nothing) only advance:
// after the block's last chunk, the group's side by side (advance_unread_together), unless their
// rates move from frame to frame; an envelope already settled in its sustain or idle is left.
#include "engine/voice/voice_render.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/filters/cutoff_lanes.hpp"
#include "engine/filters/digital_filter_cutoffs.hpp"
#include "engine/filters/cutoff_scale.hpp"
#include "engine/filters/stereo_lanes.hpp"
#include "engine/core/voice_setting_glide.hpp"
#include "engine/numeric/finite_guard.hpp"
#include "engine/numeric/safe_math.hpp"
#include "engine/tables/sine_table.hpp"
#include "engine/voice/voice.hpp"
#include "engine/voice/voice_modulation.hpp"
#include "engine/voice/fm_lanes.hpp"
#include "engine/voice/analog_stage.hpp"
#include "engine/voice/held_stages.hpp"
#include "engine/voice/noise_stage.hpp"
#include "engine/voice/ring_sine.hpp"
#include "engine/voice/voice_oscillators.hpp"

namespace tamberline::engine {

namespace {

// LFO fixed destination codes.
constexpr std::uint8_t lfo_dest_pitch = 1;
constexpr std::uint8_t lfo_dest_cutoff = 2;
constexpr std::uint8_t lfo_dest_reso = 3;
constexpr std::uint8_t lfo_dest_vca = 4;
constexpr std::uint8_t lfo_dest_pan = 5;
constexpr std::uint8_t lfo_dest_wave = 6;

constexpr float keytrack_scale = 1.0666667f;  // 128 / 120: one cutoff semitone per key at 100

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// A double sum as a float; beyond the float range it saturates instead of being undefined.
float to_float(double x) {
    constexpr double limit = std::numeric_limits<float>::max();
    return static_cast<float>(safe_clamp(x, -limit, limit));
}

// Values that stay fixed for a whole block.
struct BlockConstants {
    float analog_smoothing;  // 30 ms one-pole coefficient
    float ring_increment;    // cycles per sample of the ring sine at the note's pitch
    bool dfilter_on;
    bool afilter_on;
    bool digital_drive;      // the digital filter kind takes a drive
};

// 20 × 1000^(c/128) for cutoff setting c, remembered for the next frame by the setting as
// clamped: a modulator that drives the cutoff past either end costs no power there.
float cutoff_hz(Voice& voice, std::size_t filter, float setting) {
    const float clamped = safe_clamp(setting, 0.0f, 128.0f);
    if (clamped != voice.cutoff_setting_cache[filter]) {
        voice.cutoff_setting_cache[filter] = clamped;
        voice.cutoff_hz_cache[filter] = cutoff_setting_hz(clamped);
    }
    return voice.cutoff_hz_cache[filter];
}

// cutoff_hz of settings[0..n) of successive frames, in place, leaving the cache as the last
// frame's call would; where the clamped setting moves, the powers are worked out side by side.
void cutoff_hz_column(Voice& voice, std::size_t filter, float* settings, std::size_t n) {
    if (n == 0) return;
    float& setting_cache = voice.cutoff_setting_cache[filter];
    float& hz_cache = voice.cutoff_hz_cache[filter];
    bool moves = false;
    for (std::size_t i = 0; i < n; ++i) {
        settings[i] = safe_clamp(settings[i], 0.0f, 128.0f);
        moves = moves || settings[i] != setting_cache;
    }
    if (!moves) {
        std::fill_n(settings, n, hz_cache);
        return;
    }
    setting_cache = settings[n - 1];
    cutoff_settings_hz(settings, settings, n);
    hz_cache = settings[n - 1];
}

// The sum an LFO's fixed destination adds into; the amplifier's is a factor instead.
std::size_t lfo_dest_sum(std::uint8_t dest) {
    switch (dest) {
    case lfo_dest_pitch: return mod_sum::pitch;
    case lfo_dest_cutoff: return mod_sum::single(dest_d_cutoff);
    case lfo_dest_reso: return mod_sum::single(dest_d_reso);
    case lfo_dest_pan: return mod_sum::single(dest_pan);
    case lfo_dest_wave: return mod_sum::single(dest_scan);
    default: return mod_sum::count;
    }
}

// The frame's sums, kept across a block: every frame adds into the same few slots (the routes'
// and the LFO destinations', fixed for the block), so clearing those leaves all of them 0 without
// clearing the whole array every frame.
class FrameSums {
public:
    explicit FrameSums(const Voice& voice) {
        for (std::size_t i = 0; i < voice.routes.size(); ++i)
            if (voice.route_sums[i] != no_mod_sum) slots_[count_++] = voice.route_sums[i];
        for (const LfoRoute& route : voice.lfo_routes) {
            const std::size_t slot = lfo_dest_sum(route.dest);
            if (slot != mod_sum::count) slots_[count_++] = static_cast<std::uint8_t>(slot);
        }
    }
    ModSums& sums() { return sums_; }
    void clear() {
        for (std::size_t i = 0; i < count_; ++i) sums_[slots_[i]] = 0.0f;
    }
    // The frame's values, all that clear() sets back to 0, kept aside and put back.
    static constexpr std::size_t most = max_route_count + lfo_count;
    std::size_t size() const { return count_; }
    std::uint8_t slot(std::size_t i) const { return slots_[i]; }
    void save(float* to) const {
        for (std::size_t i = 0; i < count_; ++i) to[i] = sums_[slots_[i]];
    }
    void restore(const float* from) {
        for (std::size_t i = 0; i < count_; ++i) sums_[slots_[i]] = from[i];
    }

private:
    ModSums sums_;
    std::array<std::uint8_t, max_route_count + lfo_count> slots_{};
    std::size_t count_ = 0;
};

// The LFOs with a fixed destination that is heard; a block does not change one (a glide may
// move the amount).
using LfoRouted = FixedVector<std::uint8_t, lfo_count>;

LfoRouted lfos_routed(const Voice& voice) {
    LfoRouted routed;
    for (std::uint8_t k = 0; k < lfo_count; ++k) {
        const LfoRoute& route = voice.lfo_routes[k];
        if (route.dest != 0 && lfo_route_heard(voice, {route.dest, 1.0f})) routed.push_back(k);
    }
    return routed;
}

void add_lfo_destinations(const Voice& voice, const LfoRouted& routed, const ModFrame& frame, ModSums& sums,
                          float& amplitude_factor) {
    for (const std::uint8_t k : routed) {
        const LfoRoute& route = voice.lfo_routes[k];
        if (route.amount == 0.0f) continue;
        const float v = route.amount * frame.lfo[k];
        switch (route.dest) {
        case lfo_dest_pitch:
            sums[mod_sum::pitch] += v;
            break;
        case lfo_dest_cutoff:
            sums[mod_sum::single(dest_d_cutoff)] += v;
            break;
        case lfo_dest_reso:
            sums[mod_sum::single(dest_d_reso)] += v;
            break;
        case lfo_dest_vca:
            amplitude_factor *= 1.0f + safe_clamp(v, -0.98f, 0.98f);
            break;
        case lfo_dest_pan:
            sums[mod_sum::single(dest_pan)] += v;
            break;
        case lfo_dest_wave:
            sums[mod_sum::single(dest_scan)] += v;
            break;
        default:
            break;
        }
    }
}

// What the frame sets both digital filters to.
struct DigitalControls {
    float hz;
    float resonance;
    float morph;
    float drive;
    float out_level;
    bool operator==(const DigitalControls& o) const { return std::memcmp(this, &o, sizeof(DigitalControls)) == 0; }
};

// What the digital filter's controls read of a frame: its envelope and LFO, and the sums of its
// destinations.
struct DigitalInputs {
    float env;
    float lfo;
    float env_amt;
    float lfo_amt;
    float cutoff;
    float reso;
    float morph;
    float drive;
    float level;
};

DigitalInputs digital_inputs(const ModFrame& frame, const ModSums& sums) {
    return {frame.env_used[0],           frame.lfo[0],
            sums.single(dest_d_env_amt), sums.single(dest_d_lfo_amt),
            sums.single(dest_d_cutoff),  sums.single(dest_d_reso),
            sums.single(dest_d_morph),   sums.single(dest_d_drive),
            sums.single(dest_d_level)};
}

// The key-tracked part of a filter's cutoff setting: the same for every frame of a note.
float keytrack_term(const Voice& voice, float keytrack) {
    const float keys = static_cast<float>(voice.note) - 36.0f;
    return keys * keytrack / 100.0f * keytrack_scale;
}

// The digital filter's cutoff setting (0..128 scale, before its clamp) for the frame.
[[gnu::always_inline]] inline float digital_cutoff_setting(const DigitalFilterSettings& s, float env, float lfo,
                                                           float env_amt, float lfo_amt, float cutoff, float keys) {
    return s.cutoff + (s.env_amt + env_amt) * env + (s.lfo_amt + lfo_amt) * lfo + cutoff + keys;
}

// The digital filter's controls but for the cutoff frequency, which is left 0.
[[gnu::always_inline]] inline float digital_resonance(const DigitalFilterSettings& s, float reso) {
    return safe_clamp(s.reso + reso, 0.0f, 128.0f) / 128.0f;
}

[[gnu::always_inline]] inline DigitalControls digital_controls_but_cutoff(const DigitalFilterSettings& s,
                                                                          const DigitalInputs& in,
                                                                          const BlockConstants& block) {
    const float resonance = digital_resonance(s, in.reso);
    const float morph = safe_clamp(s.morph_drive + in.morph, 0.0f, 128.0f) / 128.0f;
    const float drive = block.digital_drive ? safe_clamp((s.morph_drive + in.drive) / 128.0f, 0.0f, 1.0f) : 0.0f;
    const float out_level = safe_clamp((s.level + in.level) / 64.0f, 0.0f, 2.0f);
    return {0.0f, resonance, morph, drive, out_level};
}

[[gnu::always_inline]] inline DigitalControls digital_controls_of(Voice& voice, const DigitalInputs& in, float keys,
                                                                  const BlockConstants& block) {
    const DigitalFilterSettings& s = voice.dfilter_settings;
    DigitalControls d = digital_controls_but_cutoff(s, in, block);
    d.hz = cutoff_hz(voice, 0, digital_cutoff_setting(s, in.env, in.lfo, in.env_amt, in.lfo_amt, in.cutoff, keys));
    return d;
}

DigitalControls digital_controls(Voice& voice, const ModFrame& frame, const ModSums& sums, const BlockConstants& block) {
    return digital_controls_of(voice, digital_inputs(frame, sums), keytrack_term(voice, voice.dfilter_settings.keytrack),
                               block);
}

void set_digital_filters(Voice& voice, const DigitalControls& d) {
    for (DigitalFilter& filter : voice.dfilters) {
        filter.drive = d.drive;
        filter.out_level = d.out_level;
        dfilter_setup(filter, d.hz, d.resonance, d.morph);
    }
}

void control_digital_filters(Voice& voice, const ModFrame& frame, const ModSums& sums, const BlockConstants& block) {
    set_digital_filters(voice, digital_controls(voice, frame, sums, block));
}

// What the frame sets both analog filters to.
struct AnalogControls {
    float drive;
    float hz;
    float resonance;
};

// What the analog filter's controls read of a frame, as DigitalInputs.
struct AnalogInputs {
    float env;
    float lfo;
    float drive;
    float env_amt;
    float lfo_amt;
    float cutoff;
    float reso;
};

AnalogInputs analog_inputs(const ModFrame& frame, const ModSums& sums) {
    return {frame.env_used[1],           frame.lfo[1],
            sums.single(dest_a_pre_drive), sums.single(dest_a_env_amt),
            sums.single(dest_a_lfo_amt), sums.single(dest_a_cutoff),
            sums.single(dest_a_reso)};
}

// The analog filter's cutoff setting (0..128 scale, before its clamp) for the frame.
[[gnu::always_inline]] inline float analog_cutoff_setting(const AnalogFilterSettings& s, const AnalogInputs& in,
                                                          float keys) {
    return s.cutoff + (s.env_amt + in.env_amt) * in.env + (s.lfo_amt + in.lfo_amt) * in.lfo + in.cutoff + keys;
}

// The analog filter's controls for the frame's cutoff frequency hz.
[[gnu::always_inline]] inline AnalogControls analog_controls_at(const AnalogFilterSettings& s, const AnalogInputs& in,
                                                                float hz) {
    const float drive = safe_clamp((s.pre_drive + in.drive) / 128.0f, 0.0f, 1.0f);
    const float resonance = safe_clamp(s.reso + in.reso, 0.0f, 128.0f) / 128.0f;
    return {drive, hz, resonance};
}

[[gnu::always_inline]] inline AnalogControls analog_controls_of(Voice& voice, const AnalogInputs& in, float keys) {
    const AnalogFilterSettings& s = voice.afilter_settings;
    return analog_controls_at(s, in, cutoff_hz(voice, 1, analog_cutoff_setting(s, in, keys)));
}

AnalogControls analog_controls(Voice& voice, const ModFrame& frame, const ModSums& sums) {
    return analog_controls_of(voice, analog_inputs(frame, sums), keytrack_term(voice, voice.afilter_settings.keytrack));
}

void set_analog_filters(Voice& voice, const AnalogControls& a) {
    for (AnalogFilter& filter : voice.afilters) afilter_setup(filter, a.drive, a.hz, a.resonance);
}

void control_analog_filters(Voice& voice, const ModFrame& frame, const ModSums& sums) {
    const AnalogFilterSettings& s = voice.afilter_settings;
    // A model change clears the memories at the first frame that sees it, bypassed or not.
    for (AnalogFilter& filter : voice.afilters) {
        if (filter.model != s.model) afilter_set_model(filter, s.model);
    }
    if (s.bypass) return;
    set_analog_filters(voice, analog_controls(voice, frame, sums));
}

// The amplifier's gain from LFO 3's output and the sums of its level, LFO amount and envelope.
[[gnu::always_inline]] inline float amplifier_gain_of(const Voice& voice, float lfo3, float vca_level, float vca_lfo3,
                                                      float envelope, float level, float lfo_factor) {
    const VcaSettings& s = voice.vca_settings;
    const float o = safe_clamp(safe_clamp(s.vca_level / 128.0f, 0.0f, 1.0f) + vca_level / 128.0f, 0.0f, 1.0f);
    const float ceiling = level * o;
    const float v = std::max(0.0f, (voice.velocity - 1.0f) * safe_clamp(s.velocity_env / 64.0f, -1.0f, 1.0f) + 1.0f);
    const float p = amount_factor(s.polyat, voice.poly_pressure);
    const float l = std::max(0.0f, lfo3 * (s.lfo3_amount + vca_lfo3) / 64.0f + 1.0f);
    const float e = safe_clamp(envelope, 0.0f, 1.0f);
    const float g = std::max(0.0f, lfo_factor * level * o * (std::max(0.0f, s.initial_level / 128.0f) + l * p * v * e));
    return std::min(ceiling, g);
}

float amplifier_gain(const Voice& voice, const ModFrame& frame, const ModSums& sums, float level, float lfo_factor) {
    return amplifier_gain_of(voice, frame.lfo[2], sums.single(dest_vca_level), sums.single(dest_vca_lfo3),
                             sums.single(dest_level), level, lfo_factor);
}

void add_noise(Voice& voice, const ModFrame& frame, const ModSums& sums, StereoSum& mix,
               std::array<float, meter_count>& peaks) {
    add_noise_frame(voice, noise_gains(voice, frame, sums), mix, peaks);
}


// The envelopes and LFOs a block steps for their value, and the others, which only advance:
// nothing reads them within the block, so they advance after each chunk, all its frames at
// once. While a setting ramp runs, a filter's amount may move off 0 within the block, so every
// filter reads its own.
struct ModulatorPlan {
    FixedVector<std::uint8_t, envelope_count> general_read, general_unread;
    FixedVector<std::uint8_t, lfo_count> lfo_read, lfo_unread;
    FixedVector<std::uint8_t, oscillator_count> osc_read, osc_unread;
    FixedVector<std::uint8_t, noise_count> noise_read, noise_unread;
    LfoRouted lfo_routed;
};

ModulatorPlan plan_modulators(const Voice& voice) {
    const bool settled = voice.setting_ramps.total == 0;
    const auto& env = settled ? voice.env_read_settled : voice.env_read;
    const auto& lfo = settled ? voice.lfo_read_settled : voice.lfo_read;
    ModulatorPlan plan;
    for (std::uint8_t k = 0; k < envelope_count; ++k)
        (env[general_envelope_index(k)] ? plan.general_read : plan.general_unread).push_back(k);
    for (std::uint8_t k = 0; k < lfo_count; ++k) (lfo[k] ? plan.lfo_read : plan.lfo_unread).push_back(k);
    for (std::uint8_t k = 0; k < oscillator_count; ++k)
        (voice.osc_env_read[k] ? plan.osc_read : plan.osc_unread).push_back(k);
    for (std::uint8_t g = 0; g < noise_count; ++g)
        (env[noise_envelope_index(g)] ? plan.noise_read : plan.noise_unread).push_back(g);
    plan.lfo_routed = lfos_routed(voice);
    return plan;
}

constexpr std::size_t chunk_frames = ladder_lane_frames;

// Voices a group renders chunk by chunk together: two blocks of ladder lanes, whose chains run
// side by side, and a row of FM lanes.
constexpr std::size_t voices_per_lane_block = ladder_lane_count / 2;
constexpr std::size_t group_size = 2 * voices_per_lane_block;

// The values a chunk's read envelopes give, stepped ahead of the chunk: nothing within a block
// moves an envelope but its own step. Indexed as the voice's envelopes, the slots' after them.
struct EnvelopeChunk {
    std::array<std::array<float, chunk_frames>, voice_envelope_count + oscillator_count> values;
};

constexpr std::size_t osc_envelope_row(std::size_t k) { return voice_envelope_count + k; }

// The raw values of a chunk's read LFOs, stepped ahead once their controls hold for the chunk.
struct LfoChunk {
    std::array<std::array<float, chunk_frames>, lfo_count> values;
};

// A frame up to the analog filter: its input, the amplifier gain and the pan gains.
struct FrameOut {
    float left;
    float right;
    float amp;
    float gain_left;
    float gain_right;
    bool ended;  // the steal fade ended in this frame
};

// What a frame works out from its modulators before it makes a sample. While the modulators a
// voice reads hold still and no setting moves, every frame of a chunk works out the same.
struct FrameControls {
    ModFrame frame;
    SlotControls slots;
    float gain;
    float pitch_ratio;
    float pan;
    float ring;
};

// The filters' controls for the frame.
void frame_filters(Voice& voice, const ModFrame& frame, const ModSums& sums, const BlockConstants& block) {
    if (block.dfilter_on) control_digital_filters(voice, frame, sums, block);
    control_analog_filters(voice, frame, sums);
}

// General envelope k's raw value into the frame, and the value the routes and filters use.
void take_general_envelope(const Voice& voice, std::size_t k, float raw, ModFrame& frame) {
    frame.env_raw[k] = raw;
    frame.env_used[k] = voice.envs[general_envelope_index(k)].invert ? 1.0f - raw : raw;
}

// The frame's modulators, routes and controls: steps what the frame reads and, with
// `set_filters`, sets the filters (nothing else in the frame reads them before its filters run).
// With `ahead` the read envelopes were stepped ahead of the chunk and frame `i` takes their
// values; with `lfos_ahead` the read LFOs too.
void frame_controls(Voice& voice, float level, const BlockConstants& block, ModSums& sums, const PlannedRoutes& routes,
                    const ModulatorPlan& plan, bool defer_unread_lfos, const EnvelopeChunk* ahead,
                    const LfoChunk* lfos_ahead, std::size_t i, FrameControls& c, bool set_filters = true) {
    // Modulators nothing reads advance after the chunk; their frame values stay 0, never used.
    ModFrame& frame = c.frame;
    // Each envelope's value: the one stepped ahead at row `row`, or a step of its own now.
    auto read_envelopes = [&](auto value) {
        for (const std::uint8_t k : plan.general_read)
            take_general_envelope(voice, k, value(voice.envs[general_envelope_index(k)], general_envelope_index(k)), frame);
        for (const std::uint8_t k : plan.osc_read) frame.source_env[k] = value(voice.oscs[k].env, osc_envelope_row(k));
        for (const std::uint8_t g : plan.noise_read)
            frame.source_env[oscillator_count + g] = value(voice.envs[noise_envelope_index(g)], noise_envelope_index(g));
    };
    if (ahead != nullptr) read_envelopes([&](const Envelope&, std::size_t row) { return ahead->values[row][i]; });
    else read_envelopes([](Envelope& env, std::size_t) { return envelope_step(env); });
    if (!defer_unread_lfos)
        for (const std::uint8_t k : plan.lfo_unread) lfo_advance(voice.lfos[k]);
    for (const std::uint8_t k : plan.lfo_read)
        frame.lfo[k] = (lfos_ahead != nullptr ? lfos_ahead->values[k][i] : lfo_step(voice.lfos[k])) *
                       voice.lfo_depths[k] * voice.lfo_levels[k];

    float lfo_amplitude = 1.0f;
    add_lfo_destinations(voice, plan.lfo_routed, frame, sums, lfo_amplitude);
    apply_planned_routes(voice, routes, frame, sums);

    if (set_filters) frame_filters(voice, frame, sums, block);
    c.gain = amplifier_gain(voice, frame, sums, level, lfo_amplitude);

    if (voice.glide_offset != 0.0f) {
        voice.glide_offset *= voice.glide_coef;
        if (std::fabs(voice.glide_offset) < 0.0001f) voice.glide_offset = 0.0f;
    }
    c.pitch_ratio = semitone_ratio(sums[mod_sum::pitch] + voice.mpe_bend + voice.glide_offset);
    c.pan = safe_clamp(voice.pan + sums.single(dest_pan), 0.0f, 1.0f);
    const float scan = std::max(0.0f, voice.scan_position + sums.single(dest_scan));
    oscillator_controls(voice, frame, sums, c.pitch_ratio, scan, c.slots);
    c.ring = safe_clamp(voice.ring_depth + sums.single(dest_ring), 0.0f, 1.0f);
}

bool noise_on(const Voice& voice) {
    static_assert(noise_count == 2);
    return voice.noise_settings[0].on || voice.noise_settings[1].on;
}

// The oscillators' level as the mix takes it.
double oscillators_level(const Voice& voice) { return std::max(voice.vca_settings.oscs_level / 128.0f, 0.0f); }

// A frame's mix, noise added, through the level and, where `rings`, the ring's factor, as floats.
[[gnu::always_inline]] inline void level_and_ring_by(const Voice& voice, bool rings, float factor, StereoSum mix,
                                                     float& left, float& right) {
    const double oscs_level = oscillators_level(voice);
    mix.left *= oscs_level;
    mix.right *= oscs_level;
    if (rings) {
        mix.left *= factor;
        mix.right *= factor;
    }
    left = to_float(mix.left);
    right = to_float(mix.right);
}

// The same with the ring's factor worked out for the frame.
[[gnu::always_inline]] inline void level_and_ring(Voice& voice, const FrameControls& c, const BlockConstants& block,
                                                  StereoSum mix, float& left, float& right) {
    const bool rings = c.ring > ring_threshold;
    const float factor = rings ? ring_factor(voice.ring_phase, block.ring_increment * c.pitch_ratio, c.ring) : 0.0f;
    level_and_ring_by(voice, rings, factor, mix, left, right);
}

bool analog_stage_on(const Voice& voice) { return voice.analog_amount > 0.0001f; }

// A frame's floats through the analog stage and the digital filters.
[[gnu::always_inline]] inline void float_stages(Voice& voice, const BlockConstants& block, float& left, float& right) {
    if (analog_stage_on(voice)) analog_stage(voice, left, right, block.analog_smoothing);
    if (block.dfilter_on) dfilter_process_pair(voice.dfilters[0], voice.dfilters[1], left, right);
}

// A frame's slot mix through the noise, the level, the ring, the analog stage and the digital
// filters.
[[gnu::always_inline]] inline void voice_stages(Voice& voice, const FrameControls& c, const BlockConstants& block,
                                                std::array<float, meter_count>& peaks, const ModSums& sums,
                                                StereoSum mix, float& left, float& right) {
    // Most sounds have no noise on: a frame then skips the call.
    if (noise_on(voice)) add_noise(voice, c.frame, sums, mix, peaks);
    level_and_ring(voice, c, block, mix, left, right);
    float_stages(voice, block, left, right);
}

// The LFOs' rates and levels from the frame's sums, for the next frame's steps.
// LFO k's rate after a frame whose rate sum is `rate_sum`: rewritten only when it moved.
[[gnu::always_inline]] inline float next_lfo_rate(const Voice& voice, std::size_t k, float rate, float rate_sum) {
    const float next = safe_clamp(voice.lfo_rates[k] + rate_sum, 0.0f, 200.0f);
    return std::fabs(next - rate) > 0.000001f ? next : rate;
}

[[gnu::always_inline]] inline float lfo_depth(float level_sum) { return safe_clamp(1.0f + level_sum, 0.0f, 1.0f); }

void set_lfo_controls(Voice& voice, const ModSums& sums) {
    for (std::size_t k = 0; k < lfo_count; ++k) {
        voice.lfos[k].rate = next_lfo_rate(voice, k, voice.lfos[k].rate, sums[mod_sum::lfo_rate + k]);
        voice.lfo_depths[k] = lfo_depth(sums[mod_sum::lfo_level + k]);
    }
}

// The pan gains for `pan`, worked out again only when it moved.
void take_pan(Voice& voice, float pan) {
    if (!(pan == voice.pan_gain_for)) {
        voice.pan_gain_for = pan;
        voice.pan_gain_left = std::sqrt(1.0f - pan);
        voice.pan_gain_right = std::sqrt(pan);
    }
}

// One frame's samples under `c`, but for the analog filter and the output, which the caller runs.
FrameOut frame_signal(Voice& voice, const FrameControls& c, const BlockConstants& block,
                      std::array<float, meter_count>& peaks, const ModSums& sums, bool lfo_controls) {
    OscillatorFrame osc_frame;
    const StereoSum mix =
        oscillator_signal(voice, c.slots, std::span<float, oscillator_count>(peaks.data(), oscillator_count), osc_frame);
    float left;
    float right;
    voice_stages(voice, c, block, peaks, sums, mix, left, right);
    const float amp = c.gain * voice.fade_gain;
    take_pan(voice, c.pan);
    FrameOut out{left, right, amp, voice.pan_gain_left, voice.pan_gain_right, false};
    if (voice.fade_step > 0.0f) {
        voice.fade_gain -= voice.fade_step;
        if (voice.fade_gain <= 0.0f) {
            voice.fade_gain = 0.0f;
            out.ended = true;
            return out;
        }
    }

    if (lfo_controls) set_lfo_controls(voice, sums);
    advance_phases(voice, c.slots, osc_frame, c.pitch_ratio);
    voice.sample_count += 1;
    return out;
}

// Whether the envelopes a block reads give the same value in every frame from here on: each
// holds its sustain or is idle, and nothing but a new note or a release moves it.
bool envelope_holds(const Envelope& e) {
    return (e.stage == envelope_stage::sustain && !e.release_pending) || e.stage == envelope_stage::idle;
}

// The same for the read envelopes of the slots and the noise sources alone.
bool source_envelopes_hold(const Voice& voice, const ModulatorPlan& plan) {
    for (const std::uint8_t k : plan.osc_read)
        if (!envelope_holds(voice.oscs[k].env)) return false;
    for (const std::uint8_t g : plan.noise_read)
        if (!envelope_holds(voice.envs[noise_envelope_index(g)])) return false;
    return true;
}

bool read_envelopes_hold(const Voice& voice, const ModulatorPlan& plan) {
    for (const std::uint8_t k : plan.general_read)
        if (!envelope_holds(voice.envs[general_envelope_index(k)])) return false;
    return source_envelopes_hold(voice, plan);
}

BlockConstants block_constants(const Voice& voice) {
    const std::uint8_t kind = voice.dfilter_settings.kind;
    return {
        std::exp(-1.0f / (0.03f * voice.sample_rate)),
        440.0f * std::exp2((voice.pitch - 69.0f) / 12.0f) / voice.sample_rate,
        !voice.dfilter_settings.bypass,
        !voice.afilter_settings.bypass,
        kind >= 2 && kind <= 16,
    };
}

bool ladders_on(const Voice& voice, const BlockConstants& block) {
    return block.afilter_on && voice.afilters[0].model == afilter_model::ladder &&
           voice.afilters[1].model == afilter_model::ladder;
}

// Whether a voice's steal fade, if any, runs through frame `frames - 1` of the chunk: the voice
// then steps every modulator of every frame, as one that does not fade. The same subtraction and
// test as frame_signal makes, frame for frame.
bool fade_lasts(const Voice& voice, std::size_t frames) {
    if (!(voice.fade_step > 0.0f)) return true;
    float gain = voice.fade_gain;
    for (std::size_t i = 0; i + 1 < frames; ++i) {
        gain -= voice.fade_step;
        if (gain <= 0.0f) return false;
    }
    return true;
}

// Whether a voice's steal fade, if any, leaves it sounding after all `frames` frames of the
// chunk, the last one's subtraction too.
bool fade_outlasts(const Voice& voice, std::size_t frames) { return fade_lasts(voice, frames + 1); }

// The sums the stages after the slots read as each frame moves them: the filters' controls, the
// amplifier's, the pan, and the LFOs' own rates and levels.
bool after_slots_slot(std::uint8_t slot) {
    const bool filter = slot >= mod_sum::single(dest_d_cutoff) && slot <= mod_sum::single(dest_a_lfo_amt);
    const bool amplifier = slot >= mod_sum::single(dest_vca_level) && slot <= mod_sum::single(dest_pan);
    return filter || amplifier || mod_sum::lfo_control(slot);
}

// Whether what moves within a chunk whose slots' own envelopes hold, the read LFOs and the general
// envelopes, reaches only the stages after the slots (after_slots_slot) under settings that hold
// for the block: every frame's slot controls, pitch, scan, ring and noise are then the first
// frame's.
bool moving_reaches_stages_alone(const Voice& voice, const PlannedRoutes& routes, const ModulatorPlan& plan) {
    if (voice.setting_ramps.total != 0) return false;
    auto general = [](std::uint8_t env_source) { return env_source >= 1 && env_source <= 3; };
    for (const OscillatorState& osc : voice.oscs)
        if (osc.on && general(osc.env_source)) return false;
    for (const NoiseSettings& noise : voice.noise_settings)
        if (noise.on && general(noise.env_source)) return false;
    for (std::size_t i = 0; i < routes.count; ++i) {
        const PlannedRoutes::Term& term = routes.terms[i];
        const std::uint8_t kind = voice.routes[term.route].source_kind;
        const bool moves = kind == source_lfo || kind == source_lfo_unipolar || kind == source_envelope;
        if (term.per_frame && moves && !after_slots_slot(term.slot)) return false;
    }
    for (const std::uint8_t k : plan.lfo_routed) {
        const LfoRoute& route = voice.lfo_routes[k];
        if (route.amount != 0.0f && (route.dest == lfo_dest_pitch || route.dest == lfo_dest_wave)) return false;
    }
    return true;
}

// Which stages after the slots the read LFOs reach, each through the LFO it reads itself (the
// digital filter the first, the analog filter the second, the amplifier the third), a route from
// one into its sums, or a fixed destination on it: the others keep the first frame's controls
// while the general envelopes hold.
struct LfoStages {
    bool digital = false;
    bool analog = false;
    bool gains = false;  // the amplifier's gain and the pan
};

LfoStages lfo_stages(const Voice& voice, const PlannedRoutes& routes, const ModulatorPlan& plan) {
    auto read = [&](std::uint8_t k) { return std::find(plan.lfo_read.begin(), plan.lfo_read.end(), k) != plan.lfo_read.end(); };
    LfoStages stages{read(0), read(1), read(2)};
    for (std::size_t i = 0; i < routes.count; ++i) {
        const PlannedRoutes::Term& term = routes.terms[i];
        const std::uint8_t kind = voice.routes[term.route].source_kind;
        if (!term.per_frame || (kind != source_lfo && kind != source_lfo_unipolar)) continue;
        const std::uint8_t slot = term.slot;
        if (slot >= mod_sum::single(dest_d_cutoff) && slot <= mod_sum::single(dest_d_level)) stages.digital = true;
        if (slot >= mod_sum::single(dest_a_cutoff) && slot <= mod_sum::single(dest_a_lfo_amt)) stages.analog = true;
        if (slot >= mod_sum::single(dest_vca_level) && slot <= mod_sum::single(dest_pan)) stages.gains = true;
    }
    for (const std::uint8_t k : plan.lfo_routed) {
        const LfoRoute& route = voice.lfo_routes[k];
        if (route.amount == 0.0f) continue;
        if (route.dest == lfo_dest_cutoff || route.dest == lfo_dest_reso) stages.digital = true;
        if (route.dest == lfo_dest_vca || route.dest == lfo_dest_pan) stages.gains = true;
    }
    return stages;
}

// The LFOs whose rate or level a moving source reaches: their steps follow the frames' sums.
using LfoMask = std::array<bool, lfo_count>;

LfoMask lfos_controlled(const PlannedRoutes& routes) {
    LfoMask controlled{};
    for (std::size_t i = 0; i < routes.count; ++i) {
        const PlannedRoutes::Term& term = routes.terms[i];
        if (!term.per_frame || !mod_sum::lfo_control(term.slot)) continue;
        const std::size_t slot = term.slot;
        controlled[slot < mod_sum::lfo_level ? slot - mod_sum::lfo_rate : slot - mod_sum::lfo_level] = true;
    }
    return controlled;
}

std::size_t route_lfo(const ModRoute& route) {
    return route.source_index < lfo_count ? static_cast<std::size_t>(route.source_index) : lfo_count - 1;
}

// Whether an LFO whose rate or level follows the frames' sums feeds such a sum itself: its steps
// and those sums then wait on each other frame by frame.
bool lfo_controls_wait_on_themselves(const Voice& voice, const PlannedRoutes& routes, const LfoMask& controlled) {
    for (std::size_t i = 0; i < routes.count; ++i) {
        const PlannedRoutes::Term& term = routes.terms[i];
        if (!term.per_frame || !mod_sum::lfo_control(term.slot)) continue;
        const ModRoute& route = voice.routes[term.route];
        const bool from_lfo = route.source_kind == source_lfo || route.source_kind == source_lfo_unipolar;
        if (from_lfo && controlled[route_lfo(route)]) return true;
    }
    return false;
}

// A voice of a group rendering a block chunk by chunk.
struct VoiceRun {
    Voice* voice;
    BlockConstants block;
    FrameSums sums;
    PlannedRoutes routes;
    ModulatorPlan modulators;
    std::array<float, meter_count> peaks{};
    bool ended = false;
    // Unless a moving source reaches an LFO's rate or level their controls come out the same in
    // every frame, so only the block's first frame sets them.
    bool lfo_controls_routed;
    bool lfo_controls_set = false;
    // What moves reaches only the stages after the slots (moving_reaches_stages_alone); this
    // chunk's slots then run held while those stages' controls move (`stages_move`), the general
    // envelopes' values taken from `stages_ahead` when they were stepped ahead.
    bool stages_alone_move;
    LfoStages lfo_moves;
    // The LFOs whose rate or level a moving source reaches, and whether one of them feeds such a
    // control itself (moving_stage_frames then works a frame at a time).
    LfoMask lfo_controlled;
    bool lfo_controls_chained;
    bool stages_move = false;
    bool source_envelopes_hold = false;  // the slots' and noise sources' own read envelopes hold
    const EnvelopeChunk* stages_ahead = nullptr;
    float held_level = 0.0f;
    bool lanes = false;        // this chunk's analog filter runs in the group's ladder lanes
    bool envelopes_hold = false;  // every envelope the chunk reads holds its value (read_envelopes_hold)
    std::size_t frames = 0;    // frames rendered in this chunk
    bool gains_held = false;   // every frame of the chunk has the first frame's amp and pan gains
    std::array<float, chunk_frames> left;  // filtered output, unless in the lanes
    std::array<float, chunk_frames> right;
    std::array<float, chunk_frames> amp;
    std::array<float, chunk_frames> gain_left;
    std::array<float, chunk_frames> gain_right;
    // The chunk's first frame is done and its slots are to run the rest ahead (finish_held_chunk),
    // under these controls; the slot `fm_slot` takes its FM samples from `fm`, which the group
    // fills for all its voices together.
    bool held_pending = false;
    FrameControls held_controls;
    std::size_t held_deferred = 0;
    std::size_t held_from = 1;  // the first frame the slots run ahead: 0 when the chunk reuses the last one's controls
    // The last held chunk's controls and sums serve this one from its first frame
    // (chunk_holds_on); the sums as its first frame left them.
    bool held_reusable = false;
    std::array<float, FrameSums::most> held_sums;
    std::size_t fm_slot = oscillator_count;
    std::array<float, chunk_frames> fm;
    // A moving chunk's FM samples, taken beside the group's other moving voices' at the frequency
    // the source last ran at.
    FmSamplesAhead fm_ahead;
    // The idle slots' phase advances of a held chunk, left for the group to run together.
    IdlePhaseAdvance idle_left;
    // The read LFOs of this chunk stepped beside the group's other voices' (step_lfos_together):
    // LFO k's values from the first frame its columns take, where `lfos_together_stepped[k]`.
    LfoChunk lfos_together;
    LfoMask lfos_together_stepped{};
    // Frames the modulators nothing reads are yet to advance by in this block (the LFOs by the
    // frames that deferred them), which the group runs together after its last chunk.
    std::size_t unread_lfo_frames = 0;
    std::size_t unread_frames = 0;

    explicit VoiceRun(Voice& v)
        : voice(&v),
          block(block_constants(v)),
          sums(v),
          routes(plan_routes(v)),
          modulators(plan_modulators(v)),
          lfo_controls_routed(routes.lfo_controls_per_frame),
          stages_alone_move(moving_reaches_stages_alone(v, routes, modulators)),
          lfo_moves(lfo_stages(v, routes, modulators)),
          lfo_controlled(lfos_controlled(routes)),
          lfo_controls_chained(lfo_controls_wait_on_themselves(v, routes, lfo_controlled)) {}
};

// The modulators nothing reads in a chunk advance after the block's last chunk: nothing reads
// them before the next block, and a sum of frames gives what the chunks' frames give one after
// the other.
void defer_unread(VoiceRun& run, std::size_t lfo_frames, std::size_t frames) {
    run.unread_lfo_frames += lfo_frames;
    run.unread_frames += frames;
}

// Whether advancing an envelope by any number of frames leaves it as it is: a held sustain or
// an idle envelope whose output already is what it holds.
bool envelope_settled(const Envelope& e) {
    auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
    if (e.output_stale) return false;
    if (e.stage == envelope_stage::sustain && !e.release_pending) return same(e.output, e.sustain);
    return e.stage == envelope_stage::idle && same(e.output, 0.0f);
}

// The unread modulators of the group's voices moved on by the frames each deferred, all those of
// voices that deferred as many frames side by side in one call.
void advance_unread_together(std::span<VoiceRun> runs) {
    constexpr std::size_t envelopes_per_voice = voice_envelope_count + oscillator_count;
    std::array<Lfo*, group_size * lfo_count> lfos{};
    std::array<Envelope*, group_size * envelopes_per_voice> envelopes{};
    std::array<bool, group_size> lfos_done{};
    std::array<bool, group_size> envelopes_done{};
    for (std::size_t v = 0; v < runs.size(); ++v) {
        if (!lfos_done[v]) {
            const std::size_t frames = runs[v].unread_lfo_frames;
            std::size_t count = 0;
            for (std::size_t u = v; u < runs.size(); ++u) {
                if (lfos_done[u] || runs[u].unread_lfo_frames != frames) continue;
                lfos_done[u] = true;
                for (const std::uint8_t k : runs[u].modulators.lfo_unread) lfos[count++] = &runs[u].voice->lfos[k];
            }
            if (frames > 0 && count > 0) lfo_advance_many(std::span<Lfo* const>(lfos.data(), count), frames);
        }
        if (!envelopes_done[v]) {
            const std::size_t frames = runs[v].unread_frames;
            std::size_t count = 0;
            auto add = [&](Envelope& e) {
                if (!envelope_settled(e)) envelopes[count++] = &e;
            };
            for (std::size_t u = v; u < runs.size(); ++u) {
                if (envelopes_done[u] || runs[u].unread_frames != frames) continue;
                envelopes_done[u] = true;
                Voice& voice = *runs[u].voice;
                const ModulatorPlan& plan = runs[u].modulators;
                for (const std::uint8_t k : plan.general_unread) add(voice.envs[general_envelope_index(k)]);
                for (const std::uint8_t k : plan.osc_unread) add(voice.oscs[k].env);
                for (const std::uint8_t g : plan.noise_unread) add(voice.envs[noise_envelope_index(g)]);
            }
            if (frames > 0 && count > 0)
                envelope_advance_many(std::span<Envelope* const>(envelopes.data(), count), frames);
        }
    }
}

// The analog filter's part of a frame: the ladders' inputs for the lanes, or the filter itself.
[[gnu::always_inline]] inline void analog_filter_frame(VoiceRun& run, LadderLaneBlock& lanes, std::size_t lane,
                                                       std::size_t i, float& left, float& right) {
    Voice& voice = *run.voice;
    if (run.lanes) {
        afilter_ladder_prepare_pair(voice.afilters[0], voice.afilters[1], left, right, lanes, i, lane);
    } else if (run.block.afilter_on) {
        afilter_process_pair(voice.afilters[0], voice.afilters[1], left, right);
    }
}

// Frames `from` to `n` of a held chunk through the filters, each over every frame in turn.
void held_filter_frames(VoiceRun& run, LadderLaneBlock& lanes, std::size_t lane, std::size_t from, std::size_t n) {
    Voice& voice = *run.voice;
    float* const left = run.left.data();
    float* const right = run.right.data();
    if (run.block.dfilter_on)
        dfilter_process_pair_frames(voice.dfilters[0], voice.dfilters[1], left + from, right + from, n - from);
    if (run.lanes) {
        afilter_ladder_prepare_frames(voice.afilters[0], left + from, n - from, lanes, from, lane);
        afilter_ladder_prepare_frames(voice.afilters[1], right + from, n - from, lanes, from, lane + 1);
    } else if (run.block.afilter_on) {
        for (std::size_t i = from; i < n; ++i) afilter_process_pair(voice.afilters[0], voice.afilters[1], left[i], right[i]);
    }
}

// A value of each frame of a chunk: a row of frames, or one value that holds for them all.
struct Column {
    const float* values;
    std::size_t step;  // 1 for a row, 0 for a value that holds
    float operator[](std::size_t i) const { return values[i * step]; }
    bool holds() const { return step == 0; }
};

using FrameRow = std::array<float, chunk_frames>;

// The sums of a chunk's frames as columns: a row of frames for each slot a route or an LFO's
// fixed destination adds into and a moving stage reads, built term by term in the frame's order
// of additions, so each frame's sum has the bits the frame's own additions give. Every other
// slot reads +0, as a frame's sums do there.
struct ChunkSums {
    std::array<FrameRow, FrameSums::most> rows;
    std::array<FrameRow*, mod_sum::count> of{};
    static constexpr float zero = 0.0f;

    template <class Wanted>
    ChunkSums(const FrameSums& sums, std::size_t from, std::size_t n, Wanted wanted) {
        for (std::size_t j = 0; j < sums.size(); ++j) {
            const std::uint8_t slot = sums.slot(j);
            if (of[slot] != nullptr || !wanted(slot)) continue;
            std::fill(rows[j].begin() + static_cast<std::ptrdiff_t>(from), rows[j].begin() + static_cast<std::ptrdiff_t>(n),
                      0.0f);
            of[slot] = &rows[j];
        }
    }
    FrameRow* row(std::size_t slot) { return of[slot]; }  // null for a slot nobody here reads
    Column operator[](std::size_t slot) const {
        return of[slot] != nullptr ? Column{of[slot]->data(), 1} : Column{&zero, 0};
    }
    Column single(std::uint8_t code) const { return (*this)[mod_sum::single(code)]; }
};

// A chunk's modulator values as columns: the general envelopes' raw and used outputs, the LFO
// outputs and the slots' and noise sources' own envelopes; a modulator the chunk does not move
// holds the first frame's value.
struct ChunkModulators {
    std::array<Column, envelope_count> env_raw;
    std::array<Column, envelope_count> env_used;
    std::array<Column, lfo_count> lfo;
    std::array<Column, oscillator_count + noise_count> source_env;
    std::array<FrameRow, envelope_count> used_rows;  // an inverted envelope's used outputs
    std::array<FrameRow, lfo_count> lfo_rows;
    std::array<FrameRow, lfo_count> raw_lfo;  // the LFO steps, before depth and level
    std::array<FrameRow, lfo_count> depth;    // each frame's depth, for an LFO whose depth is routed
    FrameRow lfo_amplitude;
};

// row[i] += value for frames `from` to `n`.
void add_to_row(float* row, float value, std::size_t from, std::size_t n) {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128 v = _mm_set1_ps(value);
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(row + i, _mm_add_ps(_mm_loadu_ps(row + i), v));
#endif
    for (; i < n; ++i) row[i] += value;
}

// row[i] += src[i] × amount for frames `from` to `n` (amount × src[i] with `amount_first`, the
// operands in the order the frame takes them), as each frame adds it: a column that holds gives
// every frame the same product, worked out once.
template <bool amount_first = false>
void add_scaled_column(float* row, Column src, float amount, std::size_t from, std::size_t n) {
    auto product = [&](float value) { return amount_first ? amount * value : value * amount; };
    if (src.holds()) {
        add_to_row(row, product(src[0]), from, n);
        return;
    }
    const float* const values = src.values;
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128 a = _mm_set1_ps(amount);
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(values + i);
        _mm_storeu_ps(row + i, _mm_add_ps(_mm_loadu_ps(row + i), amount_first ? _mm_mul_ps(a, v) : _mm_mul_ps(v, a)));
    }
#endif
    for (; i < n; ++i) row[i] += product(values[i]);
}

// Adds the planned route terms whose slot `wanted` accepts into their rows, term by term.
template <class Wanted>
void add_route_rows(const Voice& voice, const PlannedRoutes& routes, const ChunkModulators& m, ChunkSums& sums,
                    std::size_t from, std::size_t n, Wanted wanted) {
    for (std::size_t t = 0; t < routes.count; ++t) {
        const PlannedRoutes::Term& term = routes.terms[t];
        FrameRow* const target = sums.row(term.slot);
        if (target == nullptr || !wanted(term.slot)) continue;
        float* const row = target->data();
        if (!term.per_frame) {
            add_to_row(row, term.value, from, n);
            continue;
        }
        const ModRoute& route = voice.routes[term.route];
        const float amount = route.amount;
        switch (route.source_kind) {
        case source_envelope: {
            const std::size_t k = std::min<std::uint64_t>(route.source_index, envelope_count - 1);
            // The amplitude envelope reaches the level unchanged: its invert flag does not apply.
            const Column src = k == 0 && route.dest_code == dest_level ? m.env_raw[0] : m.env_used[k];
            add_scaled_column(row, src, amount, from, n);
            break;
        }
        case source_lfo:
            add_scaled_column(row, m.lfo[route_lfo(route)], amount, from, n);
            break;
        case source_lfo_unipolar: {
            const Column src = m.lfo[route_lfo(route)];
            for (std::size_t i = from; i < n; ++i) row[i] += (src[i] * 0.5f + 0.5f) * amount;
            break;
        }
        default: {  // a slot's or noise source's own envelope
            const std::size_t k = std::min<std::uint64_t>(route.source_index, oscillator_count + noise_count - 1);
            add_scaled_column(row, m.source_env[k], amount, from, n);
            break;
        }
        }
    }
}

// The LFOs' fixed destinations, row by row, in the LFOs' order, and their amplitude factors
// where the gains move.
void add_lfo_destination_rows(const Voice& voice, const LfoRouted& routed, bool gains_move, ChunkModulators& m,
                              ChunkSums& sums, std::size_t from, std::size_t n) {
    if (gains_move)
        std::fill(m.lfo_amplitude.begin() + static_cast<std::ptrdiff_t>(from),
                  m.lfo_amplitude.begin() + static_cast<std::ptrdiff_t>(n), 1.0f);
    for (const std::uint8_t k : routed) {
        const LfoRoute& route = voice.lfo_routes[k];
        if (route.amount == 0.0f) continue;
        const float amount = route.amount;
        const Column lfo = m.lfo[k];
        if (route.dest == lfo_dest_vca) {
            if (gains_move)
                for (std::size_t i = from; i < n; ++i)
                    m.lfo_amplitude[i] *= 1.0f + safe_clamp(amount * lfo[i], -0.98f, 0.98f);
            continue;
        }
        const std::size_t slot = lfo_dest_sum(route.dest);
        FrameRow* const target = slot == mod_sum::count ? nullptr : sums.row(slot);
        if (target == nullptr) continue;
        add_scaled_column<true>(target->data(), lfo, amount, from, n);
    }
}

// Steps an LFO whose rate and depth follow the frames' sums through frames `from` to `n`: each
// frame steps at the rate and depth the frame before left, so the frames between two changes of
// rate step in one run. Leaves each frame's step and depth in `m` (for a read LFO) and the rate
// and depth of the last frame in the voice.
void step_controlled_lfo(Voice& voice, std::size_t k, bool read, const ChunkSums& sums, ChunkModulators& m,
                         std::size_t from, std::size_t n) {
    Lfo& lfo = voice.lfos[k];
    const Column rate_sums = sums[mod_sum::lfo_rate + k];
    const Column level_sums = sums[mod_sum::lfo_level + k];
    float depth = voice.lfo_depths[k];
    std::size_t run_from = from;
    for (std::size_t i = from; i < n; ++i) {
        m.depth[k][i] = depth;
        depth = lfo_depth(level_sums[i]);
        const float rate = next_lfo_rate(voice, k, lfo.rate, rate_sums[i]);
        if (i + 1 < n && std::bit_cast<std::uint32_t>(rate) == std::bit_cast<std::uint32_t>(lfo.rate)) continue;
        if (read) lfo_step_frames(lfo, std::span<float>(m.raw_lfo[k].data() + run_from, i + 1 - run_from));
        else lfo_advance_frames(lfo, i + 1 - run_from);
        lfo.rate = rate;
        run_from = i + 1;
    }
    voice.lfo_depths[k] = depth;
}

// LFO k's values of frames `from` to `n` into `row`: those the group stepped for the voice, or
// its own steps now.
void take_lfo_row(VoiceRun& run, std::size_t k, float* row, std::size_t from, std::size_t n) {
    if (run.lfos_together_stepped[k]) {
        run.lfos_together_stepped[k] = false;
        const float* const stepped = run.lfos_together.values[k].data();
        std::copy(stepped + from, stepped + n, row + from);
        return;
    }
    lfo_step_frames(run.voice->lfos[k], std::span<float>(row + from, n - from));
}

// Each frame's digital cutoff frequency and resonance, for a chunk whose other digital filter
// controls hold; a resonance that holds too is the first frame's alone (step 0).
struct DigitalCutoffs {
    DigitalControls rest;
    FrameRow hz;
    FrameRow resonance;
    std::size_t resonance_step;
};

// The filters of frames `from` to `n` whose stages after the slots move, set to each frame's
// controls where they move before they take that frame; the digital filters run the frames of
// equal controls together.
void run_moving_filters(VoiceRun& run, LadderLaneBlock& lanes, std::size_t lane, std::size_t from, std::size_t n,
                        bool digital_moves, bool analog_moves, bool gains_move,
                        const std::array<DigitalControls, chunk_frames>& digital,
                        const std::array<AnalogControls, chunk_frames>& analog, const DigitalCutoffs* cutoffs = nullptr) {
    Voice& voice = *run.voice;
    if (!digital_moves && !analog_moves) {
        held_filter_frames(run, lanes, lane, from, n);
        run.gains_held = !gains_move;
        return;
    }
    if (cutoffs != nullptr) {
        // Only the cutoff and resonance move: the filters work out each frame's coefficients from them.
        DigitalControls d = cutoffs->rest;
        d.hz = cutoffs->hz[from];
        const float* const resonance = cutoffs->resonance.data() + from * cutoffs->resonance_step;
        d.resonance = resonance[0];
        set_digital_filters(voice, d);
        dfilter_process_pair_cutoffs(voice.dfilters[0], voice.dfilters[1], cutoffs->hz.data() + from, resonance,
                                     cutoffs->resonance_step, d.morph, run.left.data() + from,
                                     run.right.data() + from, n - from);
    } else if (digital_moves) {
        for (std::size_t first = from; first < n;) {
            std::size_t last = first + 1;
            while (last < n && digital[last] == digital[first]) ++last;
            set_digital_filters(voice, digital[first]);
            dfilter_process_pair_frames(voice.dfilters[0], voice.dfilters[1], run.left.data() + first,
                                        run.right.data() + first, last - first);
            first = last;
        }
    } else if (run.block.dfilter_on) {
        dfilter_process_pair_frames(voice.dfilters[0], voice.dfilters[1], run.left.data() + from,
                                    run.right.data() + from, n - from);
    }
    if (!run.lanes) {
        for (std::size_t i = from; i < n; ++i) {
            if (analog_moves) set_analog_filters(voice, analog[i]);
            analog_filter_frame(run, lanes, lane, i, run.left[i], run.right[i]);
        }
    } else {
        // The frames after the first of a run of equal controls find the set-up repeated and the
        // coefficients shared, so each channel's ladder inputs for them are prepared in one loop.
        // Where the controls move, the runs' coefficients are worked out side by side first.
        std::array<std::size_t, chunk_frames + 1> starts;
        std::size_t runs = 0;
        FrameRow hz, resonance, tune, res;
        for (std::size_t first = from; first < n; ++runs) {
            starts[runs] = first;
            std::size_t last = first + 1;
            while (last < n && (!analog_moves || std::memcmp(&analog[last], &analog[first], sizeof(AnalogControls)) == 0))
                ++last;
            hz[runs] = analog[first].hz;
            resonance[runs] = analog[first].resonance;
            first = last;
        }
        starts[runs] = n;
        const bool columns = analog_moves && runs > 1;
        if (columns) afilter_ladder_coefficient_column(voice.afilters[0], hz.data(), resonance.data(), runs, tune.data(), res.data());
        for (std::size_t k = 0; k < runs; ++k) {
            const std::size_t first = starts[k];
            const std::size_t after = starts[k + 1] - first - 1;
            if (analog_moves) set_analog_filters(voice, analog[first]);
            if (columns) afilter_ladder_take_coefficients(voice.afilters[0], tune[k], res[k]);
            analog_filter_frame(run, lanes, lane, first, run.left[first], run.right[first]);
            afilter_ladder_prepare_frames(voice.afilters[0], run.left.data() + first + 1, after, lanes, first + 1, lane);
            afilter_ladder_prepare_frames(voice.afilters[1], run.right.data() + first + 1, after, lanes, first + 1,
                                          lane + 1);
        }
    }
    run.gains_held = !gains_move;
}

// Which of the stages after the slots move in a chunk of moving_stage_frames.
struct MovingStages {
    bool digital;
    bool analog;
    bool gains;
};

MovingStages moving_stages(const VoiceRun& run) {
    const bool envelopes_move = run.stages_ahead != nullptr;
    return {run.block.dfilter_on && (run.lfo_moves.digital || envelopes_move),
            run.block.afilter_on && (run.lfo_moves.analog || envelopes_move), run.lfo_moves.gains || envelopes_move};
}

// Frames `from` to `n` of a held chunk whose stages after the slots move, a frame at a time:
// each frame steps the LFOs, takes the general envelopes' values and sums the routes as
// frame_controls does, for the filters' controls and, where they move, the amplifier's gain and
// the pan. For a voice whose LFO controls wait on LFOs that are controlled themselves.
void moving_stage_frames_one_by_one(VoiceRun& run, const FrameControls& c, LadderLaneBlock& lanes, std::size_t lane,
                                    std::size_t from, std::size_t n) {
    Voice& voice = *run.voice;
    const ModulatorPlan& plan = run.modulators;
    const bool routed = run.lfo_controls_routed;
    const MovingStages moves = moving_stages(run);
    // Unrouted, the LFOs' controls hold for the block: the read ones step the frames in one loop.
    LfoChunk values;
    if (!routed)
        for (const std::uint8_t k : plan.lfo_read)
            lfo_step_frames(voice.lfos[k], std::span<float>(values.values[k].data() + from, n - from));
    std::array<DigitalControls, chunk_frames> digital;
    std::array<AnalogControls, chunk_frames> analog;
    ModFrame frame = c.frame;
    ModSums& sums = run.sums.sums();
    for (std::size_t i = from; i < n; ++i) {
        run.sums.clear();
        if (run.stages_ahead != nullptr)
            for (const std::uint8_t k : plan.general_read)
                take_general_envelope(voice, k, run.stages_ahead->values[general_envelope_index(k)][i], frame);
        if (routed)
            for (const std::uint8_t k : plan.lfo_unread) lfo_advance(voice.lfos[k]);
        for (const std::uint8_t k : plan.lfo_read)
            frame.lfo[k] = (routed ? lfo_step(voice.lfos[k]) : values.values[k][i]) * voice.lfo_depths[k] *
                           voice.lfo_levels[k];
        float lfo_amplitude = 1.0f;
        add_lfo_destinations(voice, plan.lfo_routed, frame, sums, lfo_amplitude);
        apply_planned_routes(voice, run.routes, frame, sums);
        if (moves.digital) digital[i] = digital_controls(voice, frame, sums, run.block);
        if (moves.analog) analog[i] = analog_controls(voice, frame, sums);
        if (moves.gains) {
            run.amp[i] = amplifier_gain(voice, frame, sums, run.held_level, lfo_amplitude) * voice.fade_gain;
            take_pan(voice, safe_clamp(voice.pan + sums.single(dest_pan), 0.0f, 1.0f));
            run.gain_left[i] = voice.pan_gain_left;
            run.gain_right[i] = voice.pan_gain_right;
        }
        if (routed) set_lfo_controls(voice, sums);
    }
    run_moving_filters(run, lanes, lane, from, n, moves.digital, moves.analog, moves.gains, digital, analog);
}

// LFO k's row of frames `from` to `n` as routes read it: each frame's value at its depth, times
// the LFO's level; a controlled LFO takes each frame's own depth.
void scale_lfo_row(const Voice& voice, ChunkModulators& m, bool controlled, std::uint8_t k, std::size_t from,
                   std::size_t n) {
    const float level = voice.lfo_levels[k];
    float* const out = m.lfo_rows[k].data();
    if (controlled) {
        for (std::size_t i = from; i < n; ++i) out[i] = m.raw_lfo[k][i] * m.depth[k][i] * level;
    } else {
        const float depth = voice.lfo_depths[k];
        for (std::size_t i = from; i < n; ++i) out[i] = m.raw_lfo[k][i] * depth * level;
    }
    m.lfo[k] = {out, 1};
}

// Frames `from` to `n` of a chunk whose stages after the slots move, their controls worked out
// as columns of frames: the modulators first, then each sum a moving stage reads term by term,
// then each frame's filter, gain and pan controls from its column, a control that holds once.
// The same values, in the same order of operations, as moving_stage_frames_one_by_one gives.
void moving_stage_rows(VoiceRun& run, const FrameControls& c, LadderLaneBlock& lanes, std::size_t lane,
                       std::size_t from, std::size_t n) {
    Voice& voice = *run.voice;
    const ModulatorPlan& plan = run.modulators;
    const bool routed = run.lfo_controls_routed;
    const MovingStages moves = moving_stages(run);
    auto is_read = [](const auto& list, std::size_t k) { return std::find(list.begin(), list.end(), k) != list.end(); };
    ChunkModulators m;
    for (std::size_t k = 0; k < envelope_count; ++k) {
        m.env_raw[k] = {&c.frame.env_raw[k], 0};
        m.env_used[k] = {&c.frame.env_used[k], 0};
        if (run.stages_ahead == nullptr || !is_read(plan.general_read, k)) continue;
        const float* values = run.stages_ahead->values[general_envelope_index(k)].data();
        m.env_raw[k] = {values, 1};
        m.env_used[k] = m.env_raw[k];
        if (!voice.envs[general_envelope_index(k)].invert) continue;
        for (std::size_t i = from; i < n; ++i) m.used_rows[k][i] = 1.0f - values[i];
        m.env_used[k] = {m.used_rows[k].data(), 1};
    }
    for (std::size_t k = 0; k < lfo_count; ++k) m.lfo[k] = {&c.frame.lfo[k], 0};
    // The slots' own envelopes hold through such a chunk.
    for (std::size_t k = 0; k < m.source_env.size(); ++k) m.source_env[k] = {&c.frame.source_env[k], 0};
    // LFOs whose controls hold step their frames in one loop; an unread one, once routed
    // controls keep it from waiting for the chunk's end, advances in one loop too.
    const LfoMask& controlled = run.lfo_controlled;
    for (const std::uint8_t k : plan.lfo_read)
        if (!controlled[k]) take_lfo_row(run, k, m.raw_lfo[k].data(), from, n);
    if (routed)
        for (const std::uint8_t k : plan.lfo_unread)
            if (!controlled[k]) lfo_advance_frames(voice.lfos[k], n - from);
    auto scale_lfo = [&](std::uint8_t k) { scale_lfo_row(voice, m, controlled[k], k, from, n); };
    // The sums the moving stages read, and with routed controls the LFOs' rates and levels.
    auto stage_slot = [&](std::uint8_t slot) {
        if (slot >= mod_sum::single(dest_d_cutoff) && slot <= mod_sum::single(dest_d_level)) return moves.digital;
        if (slot >= mod_sum::single(dest_a_cutoff) && slot <= mod_sum::single(dest_a_lfo_amt)) return moves.analog;
        if (slot >= mod_sum::single(dest_vca_level) && slot <= mod_sum::single(dest_pan)) return moves.gains;
        return false;
    };
    ChunkSums sums(run.sums, from, n,
                   [&](std::uint8_t slot) { return stage_slot(slot) || (routed && mod_sum::lfo_control(slot)); });
    if (routed) {
        // The LFO controls' sums read no controlled LFO (lfo_controls_wait_on_themselves), so
        // they come first; the controlled LFOs then step frame by frame at their rates.
        for (const std::uint8_t k : plan.lfo_read)
            if (!controlled[k]) scale_lfo(k);
        add_route_rows(voice, run.routes, m, sums, from, n,
                       [](std::uint8_t slot) { return mod_sum::lfo_control(slot); });
        for (std::uint8_t k = 0; k < lfo_count; ++k) {
            if (!controlled[k]) continue;
            const bool read = is_read(plan.lfo_read, k);
            step_controlled_lfo(voice, k, read, sums, m, from, n);
            if (read) scale_lfo(k);
        }
    } else {
        for (const std::uint8_t k : plan.lfo_read) scale_lfo(k);
    }
    add_lfo_destination_rows(voice, plan.lfo_routed, moves.gains, m, sums, from, n);
    add_route_rows(voice, run.routes, m, sums, from, n,
                   [](std::uint8_t slot) { return !mod_sum::lfo_control(slot); });

    std::array<DigitalControls, chunk_frames> digital;
    std::array<AnalogControls, chunk_frames> analog;
    DigitalCutoffs cutoffs;
    bool cutoff_alone = false;
    if (moves.digital) {
        const DigitalFilterSettings& ds = voice.dfilter_settings;
        const float keys = keytrack_term(voice, ds.keytrack);
        const Column env = m.env_used[0];
        const Column lfo = m.lfo[0];
        const Column env_amt = sums.single(dest_d_env_amt);
        const Column lfo_amt = sums.single(dest_d_lfo_amt);
        const Column cutoff = sums.single(dest_d_cutoff);
        const Column reso = sums.single(dest_d_reso);
        const Column morph = sums.single(dest_d_morph);
        const Column drive = sums.single(dest_d_drive);
        const Column level = sums.single(dest_d_level);
        cutoff_alone = morph.holds() && drive.holds() && level.holds();
        if (cutoff_alone) {
            cutoffs.rest = digital_controls_but_cutoff(ds, {0, 0, 0, 0, 0, reso[from], morph[from], drive[from], level[from]},
                                                       run.block);
            for (std::size_t i = from; i < n; ++i)
                cutoffs.hz[i] = digital_cutoff_setting(ds, env[i], lfo[i], env_amt[i], lfo_amt[i], cutoff[i], keys);
            cutoff_hz_column(voice, 0, cutoffs.hz.data() + from, n - from);
            cutoffs.resonance_step = reso.holds() ? 0 : 1;
            if (reso.holds()) cutoffs.resonance[0] = cutoffs.rest.resonance;
            else
                for (std::size_t i = from; i < n; ++i) cutoffs.resonance[i] = digital_resonance(ds, reso[i]);
        } else {
            FrameRow hz;
            for (std::size_t i = from; i < n; ++i)
                hz[i] = digital_cutoff_setting(ds, env[i], lfo[i], env_amt[i], lfo_amt[i], cutoff[i], keys);
            cutoff_hz_column(voice, 0, hz.data() + from, n - from);
            for (std::size_t i = from; i < n; ++i) {
                digital[i] = digital_controls_but_cutoff(
                    ds, {env[i], lfo[i], env_amt[i], lfo_amt[i], cutoff[i], reso[i], morph[i], drive[i], level[i]},
                    run.block);
                digital[i].hz = hz[i];
            }
        }
    }
    if (moves.analog) {
        const float keys = keytrack_term(voice, voice.afilter_settings.keytrack);
        const Column env = m.env_used[1];
        const Column lfo = m.lfo[1];
        const Column drive = sums.single(dest_a_pre_drive);
        const Column env_amt = sums.single(dest_a_env_amt);
        const Column lfo_amt = sums.single(dest_a_lfo_amt);
        const Column cutoff = sums.single(dest_a_cutoff);
        const Column reso = sums.single(dest_a_reso);
        const AnalogFilterSettings& as = voice.afilter_settings;
        FrameRow hz;
        for (std::size_t i = from; i < n; ++i)
            hz[i] = analog_cutoff_setting(as, {env[i], lfo[i], drive[i], env_amt[i], lfo_amt[i], cutoff[i], reso[i]}, keys);
        cutoff_hz_column(voice, 1, hz.data() + from, n - from);
        for (std::size_t i = from; i < n; ++i)
            analog[i] = analog_controls_at(as, {env[i], lfo[i], drive[i], env_amt[i], lfo_amt[i], cutoff[i], reso[i]}, hz[i]);
    }
    if (moves.gains) {
        const Column lfo3 = m.lfo[2];
        const Column vca_level = sums.single(dest_vca_level);
        const Column vca_lfo3 = sums.single(dest_vca_lfo3);
        const Column envelope = sums.single(dest_level);
        const Column pan = sums.single(dest_pan);
        for (std::size_t i = from; i < n; ++i) {
            run.amp[i] = amplifier_gain_of(voice, lfo3[i], vca_level[i], vca_lfo3[i], envelope[i], run.held_level,
                                           m.lfo_amplitude[i]) *
                         voice.fade_gain;
            take_pan(voice, safe_clamp(voice.pan + pan[i], 0.0f, 1.0f));
            run.gain_left[i] = voice.pan_gain_left;
            run.gain_right[i] = voice.pan_gain_right;
        }
    }
    run_moving_filters(run, lanes, lane, from, n, moves.digital, moves.analog, moves.gains, digital, analog,
                       cutoff_alone ? &cutoffs : nullptr);
}

// Frames `from` to `n` of a held chunk whose stages after the slots move. Nothing before the
// filters reads what moves (moving_reaches_stages_alone), and the held stages before them kept
// state of their own, so they already ran.
void moving_stage_frames(VoiceRun& run, const FrameControls& c, LadderLaneBlock& lanes, std::size_t lane,
                         std::size_t from, std::size_t n) {
    if (run.lfo_controls_chained) moving_stage_frames_one_by_one(run, c, lanes, lane, from, n);
    else moving_stage_rows(run, c, lanes, lane, from, n);
}

// Frames `from` to `n` of a chunk whose slots ran ahead under held controls, with no fade, no
// LFO controls to set and no sums to clear: what frame_signal and render_chunk do to each such
// frame. The amplifier and pan gains move only with the stages after the slots
// (moving_stage_frames); otherwise the chunk keeps its first frame's. The noise,
// the ring, the analog stage and each filter keep state of their own and read no other stage's,
// so each runs over every frame before the next stage does, and without noise or ring the level
// and the float conversion run in vector lanes.
void held_frames(VoiceRun& run, const FrameControls& c, std::span<StereoSum> oscillators, LadderLaneBlock& lanes,
                 std::size_t lane, std::size_t from, std::size_t n) {
    Voice& voice = *run.voice;
    float* const left = run.left.data();
    float* const right = run.right.data();
    if (noise_on(voice))
        add_noise_frames(voice, noise_gains(voice, c.frame, run.sums.sums()), oscillators.subspan(from, n - from),
                         run.peaks);
    if (c.ring > ring_threshold) {
        std::array<float, chunk_frames> factors;
        ring_factors(voice.ring_phase, run.block.ring_increment * c.pitch_ratio, c.ring,
                     std::span<float>(factors.data(), n - from));
        for (std::size_t i = from; i < n; ++i)
            level_and_ring_by(voice, true, factors[i - from], oscillators[i], left[i], right[i]);
    } else {
        held_mix_floats(oscillators.subspan(from, n - from), oscillators_level(voice), left + from, right + from);
    }
    // Each stage keeps its own state and reads no other's: each runs over every frame in turn.
    if (analog_stage_on(voice))
        analog_stage_frames(voice, left + from, right + from, n - from, run.block.analog_smoothing);
    if (run.stages_move) moving_stage_frames(run, c, lanes, lane, from, n);
    else held_filter_frames(run, lanes, lane, from, n);
    voice.sample_count += n - from;
    run.frames = n;
    if (!run.stages_move) run.gains_held = true;
}

// What the frames of a moving chunk keep of their controls for the stages after the slots.
struct MovingFrame {
    ModFrame frame;
    float gain;
    float pitch_ratio;
    float pan;
    float ring;
};

// Frames `from` to `n` of a moving chunk's controls worked out as columns of frames, for a voice
// whose LFO controls, if routed, read no LFO they control and whose LFOs' controls the block's
// first frame has set: each read envelope and LFO steps the frames in one loop (a controlled LFO
// in runs of equal rate, after the sums of its controls), then every sum is built term by term
// over the frames, and last each frame's gain, pitch, pan and slot controls come from its column.
// The same values, in the same order of operations, as frame_controls gives frame by frame; each
// frame's sums go to `kept` as render_moving_chunk keeps them. Returns the frames by which the
// unread LFOs are left to advance after the block.
std::size_t moving_control_rows(VoiceRun& run, std::size_t from, std::size_t n, float level, const EnvelopeChunk* ahead,
                                std::span<MovingSlotFrame> slot_frames, std::span<MovingFrame> frames, float* kept) {
    Voice& voice = *run.voice;
    const ModulatorPlan& plan = run.modulators;
    const bool routed = run.lfo_controls_routed;
    static constexpr float zero = 0.0f;
    // A voice whose read envelopes hold steps them here, as its frames would one by one.
    EnvelopeChunk stepped;
    if (ahead == nullptr) {
        auto step = [&](Envelope& e, std::size_t row) {
            envelope_step_frames(e, std::span<float>(stepped.values[row].data() + from, n - from));
        };
        for (const std::uint8_t k : plan.general_read) step(voice.envs[general_envelope_index(k)], general_envelope_index(k));
        for (const std::uint8_t k : plan.osc_read) step(voice.oscs[k].env, osc_envelope_row(k));
        for (const std::uint8_t g : plan.noise_read) step(voice.envs[noise_envelope_index(g)], noise_envelope_index(g));
        ahead = &stepped;
    }
    ChunkModulators m;
    m.env_raw.fill({&zero, 0});
    m.env_used.fill({&zero, 0});
    m.lfo.fill({&zero, 0});
    m.source_env.fill({&zero, 0});
    for (const std::uint8_t k : plan.general_read) {
        const float* values = ahead->values[general_envelope_index(k)].data();
        m.env_raw[k] = {values, 1};
        m.env_used[k] = m.env_raw[k];
        if (!voice.envs[general_envelope_index(k)].invert) continue;
        for (std::size_t i = from; i < n; ++i) m.used_rows[k][i] = 1.0f - values[i];
        m.env_used[k] = {m.used_rows[k].data(), 1};
    }
    for (const std::uint8_t k : plan.osc_read) m.source_env[k] = {ahead->values[osc_envelope_row(k)].data(), 1};
    for (const std::uint8_t g : plan.noise_read)
        m.source_env[oscillator_count + g] = {ahead->values[noise_envelope_index(g)].data(), 1};

    const LfoMask& controlled = run.lfo_controlled;
    auto is_read = [&](std::size_t k) { return std::find(plan.lfo_read.begin(), plan.lfo_read.end(), k) != plan.lfo_read.end(); };
    for (const std::uint8_t k : plan.lfo_read)
        if (!controlled[k]) take_lfo_row(run, k, m.raw_lfo[k].data(), from, n);
    // Unrouted, the unread LFOs wait for the block's end; routed, each frame advances them.
    std::size_t deferred = n - from;
    if (routed) {
        deferred = 0;
        for (const std::uint8_t k : plan.lfo_unread)
            if (!controlled[k]) lfo_advance_frames(voice.lfos[k], n - from);
    }
    auto scale_lfo = [&](std::uint8_t k) { scale_lfo_row(voice, m, controlled[k], k, from, n); };
    ChunkSums sums(run.sums, from, n, [](std::uint8_t) { return true; });
    if (routed) {
        // The LFO controls' sums read no controlled LFO, so they come first; the controlled
        // LFOs then step at the rates and depths those sums give.
        for (const std::uint8_t k : plan.lfo_read)
            if (!controlled[k]) scale_lfo(k);
        add_route_rows(voice, run.routes, m, sums, from, n, [](std::uint8_t slot) { return mod_sum::lfo_control(slot); });
        for (std::uint8_t k = 0; k < lfo_count; ++k) {
            if (!controlled[k]) continue;
            const bool read = is_read(k);
            step_controlled_lfo(voice, k, read, sums, m, from, n);
            if (read) scale_lfo(k);
        }
    } else {
        for (const std::uint8_t k : plan.lfo_read) scale_lfo(k);
    }
    add_lfo_destination_rows(voice, plan.lfo_routed, true, m, sums, from, n);
    add_route_rows(voice, run.routes, m, sums, from, n, [](std::uint8_t slot) { return !mod_sum::lfo_control(slot); });

    // Each frame's controls from its column, as frame_controls works them out after its sums.
    const std::size_t sum_count = run.sums.size();
    std::array<const float*, FrameSums::most> sum_rows{};
    for (std::size_t j = 0; j < sum_count; ++j) sum_rows[j] = sums.row(run.sums.slot(j))->data();
    FrameControls c;
    c.frame = ModFrame{};
    ModSums& frame_sums = run.sums.sums();
    for (std::size_t i = from; i < n; ++i) {
        float* const frame_kept = kept + i * sum_count;
        for (std::size_t j = 0; j < sum_count; ++j) frame_kept[j] = sum_rows[j][i];
        run.sums.restore(frame_kept);
        ModFrame& frame = c.frame;
        for (const std::uint8_t k : plan.general_read) {
            frame.env_raw[k] = m.env_raw[k][i];
            frame.env_used[k] = m.env_used[k][i];
        }
        for (const std::uint8_t k : plan.osc_read) frame.source_env[k] = m.source_env[k][i];
        for (const std::uint8_t g : plan.noise_read)
            frame.source_env[oscillator_count + g] = m.source_env[oscillator_count + g][i];
        for (const std::uint8_t k : plan.lfo_read) frame.lfo[k] = m.lfo[k][i];
        const float frame_level = step_setting_ramps(voice, level);
        c.gain = amplifier_gain(voice, frame, frame_sums, frame_level, m.lfo_amplitude[i]);
        if (voice.glide_offset != 0.0f) {
            voice.glide_offset *= voice.glide_coef;
            if (std::fabs(voice.glide_offset) < 0.0001f) voice.glide_offset = 0.0f;
        }
        c.pitch_ratio = semitone_ratio(frame_sums[mod_sum::pitch] + voice.mpe_bend + voice.glide_offset);
        c.pan = safe_clamp(voice.pan + frame_sums.single(dest_pan), 0.0f, 1.0f);
        const float scan = std::max(0.0f, voice.scan_position + frame_sums.single(dest_scan));
        c.slots.amplitude = {};
        oscillator_controls(voice, frame, frame_sums, c.pitch_ratio, scan, c.slots);
        c.ring = safe_clamp(voice.ring_depth + frame_sums.single(dest_ring), 0.0f, 1.0f);
        keep_moving_slot_frame(c.slots, c.pitch_ratio, slot_frames[i]);
        frames[i] = {frame, c.gain, c.pitch_ratio, c.pan, c.ring};
        run.sums.clear();
    }
    return deferred;
}

// The stages after the slots of a moving chunk's frames, each stage over every frame before the
// next: the noise, the level and ring, the analog stage and each filter keep state of their own
// and read no other stage's (as in held_frames); the filters take each frame's controls from its
// kept sums before they take that frame, the digital ones running frames of equal controls
// together (run_moving_filters); then each frame's amplifier and pan gains.
void moving_chunk_stages(VoiceRun& run, LadderLaneBlock& lanes, std::size_t lane, std::span<const MovingFrame> frames,
                         const float* kept, std::span<StereoSum> mix) {
    Voice& voice = *run.voice;
    const std::size_t n = frames.size();
    const std::size_t sum_count = run.sums.size();
    const ModSums& sums = run.sums.sums();
    // A model change clears the memories at the first frame that sees it, bypassed or not.
    for (AnalogFilter& filter : voice.afilters)
        if (filter.model != voice.afilter_settings.model) afilter_set_model(filter, voice.afilter_settings.model);
    run.lanes = ladders_on(voice, run.block);
    float* const left = run.left.data();
    float* const right = run.right.data();
    if (noise_on(voice)) {
        std::array<NoiseGains, chunk_frames> gains;
        for (std::size_t i = 0; i < n; ++i) {
            run.sums.restore(kept + i * sum_count);
            gains[i] = i == 0 ? noise_gains(voice, frames[i].frame, sums)
                              : noise_gains_after(voice, frames[i].frame, sums, gains[i - 1]);
        }
        add_moving_noise_frames(voice, std::span<const NoiseGains>(gains.data(), n), mix, run.peaks);
    }
    const bool ring =
        std::any_of(frames.begin(), frames.end(), [](const MovingFrame& f) { return f.ring > ring_threshold; });
    if (ring) {
        std::array<float, chunk_frames> steps;
        std::array<float, chunk_frames> depths;
        std::array<float, chunk_frames> factors;
        for (std::size_t i = 0; i < n; ++i) {
            steps[i] = run.block.ring_increment * frames[i].pitch_ratio;
            depths[i] = frames[i].ring;
        }
        moving_ring_factors(voice.ring_phase, std::span<const float>(steps.data(), n),
                            std::span<const float>(depths.data(), n), std::span<float>(factors.data(), n));
        for (std::size_t i = 0; i < n; ++i)
            level_and_ring_by(voice, frames[i].ring > ring_threshold, factors[i], mix[i], left[i], right[i]);
    } else {
        held_mix_floats(mix, oscillators_level(voice), left, right);
    }
    if (analog_stage_on(voice))
        analog_stage_frames(voice, left, right, n, run.block.analog_smoothing);
    const bool digital_moves = run.block.dfilter_on;
    const bool analog_moves = run.block.afilter_on;
    std::array<DigitalControls, chunk_frames> digital;
    std::array<AnalogControls, chunk_frames> analog;
    DigitalCutoffs cutoffs;
    bool cutoff_alone = false;
    if (digital_moves || analog_moves) {
        // Each frame's controls from its kept sums, the cutoff frequencies then side by side.
        const DigitalFilterSettings& ds = voice.dfilter_settings;
        const AnalogFilterSettings& as = voice.afilter_settings;
        const float digital_keys = keytrack_term(voice, ds.keytrack);
        const float analog_keys = keytrack_term(voice, as.keytrack);
        FrameRow analog_hz;
        for (std::size_t i = 0; i < n; ++i) {
            run.sums.restore(kept + i * sum_count);
            if (digital_moves) {
                const DigitalInputs in = digital_inputs(frames[i].frame, sums);
                digital[i] = digital_controls_but_cutoff(ds, in, run.block);
                cutoffs.hz[i] =
                    digital_cutoff_setting(ds, in.env, in.lfo, in.env_amt, in.lfo_amt, in.cutoff, digital_keys);
            }
            if (analog_moves) {
                const AnalogInputs in = analog_inputs(frames[i].frame, sums);
                analog[i] = analog_controls_at(as, in, 0.0f);
                analog_hz[i] = analog_cutoff_setting(as, in, analog_keys);
            }
        }
        if (digital_moves && n > 0) {
            cutoff_hz_column(voice, 0, cutoffs.hz.data(), n);
            cutoff_alone = true;
            for (std::size_t i = 0; i < n; ++i) {
                digital[i].hz = cutoffs.hz[i];
                cutoffs.resonance[i] = digital[i].resonance;
                cutoff_alone = cutoff_alone && same_bits(digital[i].morph, digital[0].morph) &&
                               same_bits(digital[i].drive, digital[0].drive) &&
                               same_bits(digital[i].out_level, digital[0].out_level);
            }
            cutoffs.rest = digital[0];
            cutoffs.resonance_step = 1;
        }
        if (analog_moves) {
            cutoff_hz_column(voice, 1, analog_hz.data(), n);
            for (std::size_t i = 0; i < n; ++i) analog[i].hz = analog_hz[i];
        }
    }
    run.sums.clear();
    run_moving_filters(run, lanes, lane, 0, n, digital_moves, analog_moves, true, digital, analog,
                       cutoff_alone ? &cutoffs : nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        run.amp[i] = frames[i].gain * voice.fade_gain;
        take_pan(voice, frames[i].pan);
        run.gain_left[i] = voice.pan_gain_left;
        run.gain_right[i] = voice.pan_gain_right;
        if (voice.fade_step > 0.0f) voice.fade_gain -= voice.fade_step;  // stays above 0 (fade_outlasts)
    }
}

// A chunk whose controls move from frame to frame, for a voice whose slots oscillator_frames_fit
// and whose fade outlasts the chunk, with no setting gliding: every frame's controls first (the
// modulators and routes read no slot's sample), then the slots slot by slot under each frame's
// own, then the stages after them, each over every frame (moving_chunk_stages). Each frame's sums
// are kept aside and put back for the stages that read them; the LFOs' controls of a frame reach
// only the next frame's steps.
void render_moving_chunk(VoiceRun& run, LadderLaneBlock& lanes, std::size_t lane, std::size_t n, float level,
                         const EnvelopeChunk* ahead, bool lfos_may_run_ahead) {
    Voice& voice = *run.voice;
    std::array<MovingSlotFrame, chunk_frames> slot_frames;
    std::array<MovingFrame, chunk_frames> frames;
    std::array<float, chunk_frames * FrameSums::most> kept_sums;
    const std::size_t sum_count = run.sums.size();
    LfoChunk lfo_values;
    std::size_t lfos_from = n;
    auto step_lfos_ahead = [&](std::size_t from) {
        for (const std::uint8_t k : run.modulators.lfo_read)
            lfo_step_frames(voice.lfos[k], std::span<float>(lfo_values.values[k].data() + from, n - from));
        lfos_from = from;
    };
    // Unless an LFO control reads an LFO it controls, the frames after the block's first work out
    // their controls as columns.
    const bool rows = !run.lfo_controls_chained;
    const std::size_t by_frame = rows ? (run.lfo_controls_set ? 0 : 1) : n;
    if (!rows && lfos_may_run_ahead && run.lfo_controls_set) step_lfos_ahead(0);
    std::size_t deferred = 0;
    FrameControls controls;
    controls.frame = ModFrame{};
    for (std::size_t i = 0; i < by_frame; ++i) {
        const bool defer = run.lfo_controls_set && !run.lfo_controls_routed;
        const bool lfo_controls = run.lfo_controls_routed || !run.lfo_controls_set;
        controls.slots.amplitude = {};
        frame_controls(voice, step_setting_ramps(voice, level), run.block, run.sums.sums(), run.routes, run.modulators,
                       defer, ahead, i >= lfos_from ? &lfo_values : nullptr, i, controls, false);
        keep_moving_slot_frame(controls.slots, controls.pitch_ratio, slot_frames[i]);
        frames[i] = {controls.frame, controls.gain, controls.pitch_ratio, controls.pan, controls.ring};
        run.sums.save(kept_sums.data() + i * sum_count);
        if (lfo_controls) set_lfo_controls(voice, run.sums.sums());
        deferred += defer ? 1 : 0;
        run.lfo_controls_set = true;
        if (!rows && i == 0 && lfos_may_run_ahead && lfos_from == n) step_lfos_ahead(1);
        run.sums.clear();
    }
    if (by_frame < n) {
        deferred += moving_control_rows(run, by_frame, n, level, ahead, std::span<MovingSlotFrame>(slot_frames.data(), n),
                                        std::span<MovingFrame>(frames.data(), n), kept_sums.data());
        run.lfo_controls_set = true;
    }
    std::array<StereoSum, chunk_frames> mix;
    oscillator_frames_moving(voice, std::span<const MovingSlotFrame>(slot_frames.data(), n),
                             std::span<StereoSum>(mix.data(), n),
                             std::span<float, oscillator_count>(run.peaks.data(), oscillator_count), &run.fm_ahead);
    moving_chunk_stages(run, lanes, lane, std::span<const MovingFrame>(frames.data(), n), kept_sums.data(),
                        std::span<StereoSum>(mix.data(), n));
    voice.sample_count += n;
    run.frames = n;
    defer_unread(run, deferred, n);
}

// No setting or level ramps and no glide moves: a frame's controls stay as the modulators leave
// them.
bool settings_settled(const Voice& voice, float level) {
    const VoiceSettingRamps& ramps = voice.setting_ramps;
    return ramps.total == 0 && ramps.level_known && !ramps.level.running() && ramps.level.to == level &&
           voice.glide_offset == 0.0f;
}

// With no LFO read, no LFO control routed and every read envelope holding, the first frame's
// controls serve the whole chunk once that frame leaves no setting or glide moving.
bool chunk_may_hold(const VoiceRun& run, const EnvelopeChunk* ahead) {
    return ahead == nullptr && !run.voice->frame_by_frame && run.modulators.lfo_read.empty() &&
           !run.lfo_controls_routed && run.envelopes_hold;
}

// With the slots' own envelopes holding, no setting, level or glide moving and no fade, a chunk
// of a voice whose moving modulators reach only the stages after the slots keeps its first
// frame's slot controls: the slots run held, and every frame sets those stages from its own LFO
// steps and envelope values (stepped ahead unless they all hold).
bool chunk_stages_move_alone(const VoiceRun& run, std::size_t n, const EnvelopeChunk* ahead, float level) {
    const Voice& voice = *run.voice;
    const VoiceSettingRamps& ramps = voice.setting_ramps;
    return run.stages_alone_move && !run.ended && !voice.frame_by_frame && run.source_envelopes_hold &&
           (ahead != nullptr || run.envelopes_hold) && n > 1 && ramps.total == 0 && ramps.level_known &&
           !ramps.level.running() && ramps.level.to == level && voice.glide_offset == 0.0f &&
           voice.fade_step == 0.0f && oscillator_frames_fit(voice);
}

// Whether render_chunk runs the chunk's `n` frames through render_moving_chunk.
bool chunk_moves(const VoiceRun& run, std::size_t n, const EnvelopeChunk* ahead, float level) {
    const Voice& voice = *run.voice;
    return !run.ended && !chunk_may_hold(run, ahead) && !voice.frame_by_frame && n > 1 &&
           voice.setting_ramps.total == 0 && fade_outlasts(voice, n) && oscillator_frames_fit(voice) &&
           !chunk_stages_move_alone(run, n, ahead, level);
}

// Whether a held chunk may take the last held chunk's controls from its first frame: its first
// frame would work out the same ones, as nothing it reads has moved since (the read envelopes
// hold, no LFO is read, no setting, level or glide moves) and no fade runs.
bool chunk_holds_on(const VoiceRun& run, float level) {
    const Voice& voice = *run.voice;
    return settings_settled(voice, level) && voice.fade_step == 0.0f && oscillator_frames_fit(voice);
}

// A held chunk under the last held chunk's controls: every frame waits for the group's FM
// samples and runs ahead (finish_held_chunk), the amplifier and pan gains as that chunk's first
// frame left them. Every frame defers the LFOs nobody reads, as a frame with its controls set.
void reuse_held_controls(VoiceRun& run, std::size_t n) {
    Voice& voice = *run.voice;
    run.lanes = ladders_on(voice, run.block);
    run.sums.restore(run.held_sums.data());
    run.amp[0] = run.held_controls.gain * voice.fade_gain;
    run.gain_left[0] = voice.pan_gain_left;
    run.gain_right[0] = voice.pan_gain_right;
    run.held_pending = true;
    run.held_from = 0;
    run.stages_move = false;
    run.stages_ahead = nullptr;
    run.held_deferred = n;
    run.held_reusable = true;
    run.fm_slot = fm_slot_ahead(voice);
}

// Up to this chunk's `n` frames of one voice, all but the ladder lanes and the output.
void render_chunk(VoiceRun& run, LadderLaneBlock& lanes, std::size_t lane, std::size_t n, float level,
                  const EnvelopeChunk* ahead) {
    run.frames = 0;
    run.lanes = false;
    const bool reusable = run.held_reusable;
    run.held_reusable = false;
    if (run.ended) return;
    Voice& voice = *run.voice;
    // Once the block's first frame has set the LFOs' controls for good, an LFO nobody reads
    // advances after the block, all its frames in one loop.
    std::size_t deferred = 0;
    const bool may_hold = chunk_may_hold(run, ahead);
    const bool stages_may_move = !may_hold && chunk_stages_move_alone(run, n, ahead, level);
    // Once their controls are set for the block, no setting glides and the voice cannot end
    // within the chunk, the read LFOs step the rest of the chunk ahead, each in one loop (with
    // the stages after the slots moving alone, in finish_held_chunk).
    const bool lfos_may_run_ahead = !voice.frame_by_frame && !run.lfo_controls_routed &&
                                    !run.modulators.lfo_read.empty() && voice.setting_ramps.total == 0 &&
                                    fade_lasts(voice, n) && !stages_may_move;
    if (chunk_moves(run, n, ahead, level)) {
        render_moving_chunk(run, lanes, lane, n, level, ahead, lfos_may_run_ahead);
        return;
    }
    if (may_hold && reusable && chunk_holds_on(run, level)) {
        reuse_held_controls(run, n);
        return;
    }
    LfoChunk lfo_values;
    std::size_t lfos_from = n;  // the first frame whose LFO values were stepped ahead
    auto step_lfos_ahead = [&](std::size_t from) {
        for (const std::uint8_t k : run.modulators.lfo_read)
            lfo_step_frames(voice.lfos[k], std::span<float>(lfo_values.values[k].data() + from, n - from));
        lfos_from = from;
    };
    if (lfos_may_run_ahead && run.lfo_controls_set) step_lfos_ahead(0);
    bool steady = false;
    bool slots_ahead = false;  // the slots run ahead: frames from 1 on go through finish_held_chunk
    FrameControls controls;
    // A frame writes the same modulators' entries as every other frame of the block; the rest
    // stay 0.
    controls.frame = ModFrame{};
    for (std::size_t i = 0; i < n; ++i) {
        const bool defer = run.lfo_controls_set && !run.lfo_controls_routed;
        const bool set_lfo_controls = run.lfo_controls_routed || !run.lfo_controls_set;
        if (!steady) {
            controls.slots.amplitude = {};  // a square carrier that is off sounds at 0
            frame_controls(voice, step_setting_ramps(voice, level), run.block, run.sums.sums(), run.routes,
                           run.modulators, defer, ahead, i >= lfos_from ? &lfo_values : nullptr, i, controls);
        }
        FrameOut o = frame_signal(voice, controls, run.block, run.peaks, run.sums.sums(), set_lfo_controls);
        deferred += defer ? 1 : 0;
        run.lfo_controls_set = true;
        if (i == 0) {
            if (lfos_may_run_ahead && lfos_from == n && n > 1) step_lfos_ahead(1);
            run.lanes = ladders_on(voice, run.block);
            steady = (may_hold || stages_may_move) && settings_settled(voice, level);
            // Under held controls the slots run the rest of the chunk slot by slot, unless a fade
            // could end the voice within it.
            slots_ahead = steady && n > 1 && voice.fade_step == 0.0f && oscillator_frames_fit(voice);
        }
        if (!steady) run.sums.clear();
        analog_filter_frame(run, lanes, lane, i, o.left, o.right);
        run.left[i] = o.left;
        run.right[i] = o.right;
        run.amp[i] = o.amp;
        run.gain_left[i] = o.gain_left;
        run.gain_right[i] = o.gain_right;
        run.frames = i + 1;
        if (o.ended) {
            run.ended = true;
            break;
        }
        if (slots_ahead) {
            // The frames after the first wait for the group's FM samples (finish_held_chunk).
            run.held_pending = true;
            run.held_controls = controls;
            // With their controls routed the LFOs nobody reads step in each frame of the stages'.
            run.stages_move = stages_may_move;
            run.stages_ahead = ahead;
            run.held_level = level;
            run.held_deferred = deferred + (stages_may_move && run.lfo_controls_routed ? 0 : n - 1);
            run.held_from = 1;
            run.held_reusable = may_hold;
            if (may_hold) run.sums.save(run.held_sums.data());
            run.fm_slot = fm_slot_ahead(voice);
            return;
        }
    }
    if (steady) run.sums.clear();
    defer_unread(run, deferred, run.frames);
}

// The rest of a chunk whose first frame left its slots to run ahead, or the whole of one that
// reuses the last one's controls: the slots slot by slot (the FM source's samples already
// taken), then the frames after the first (from the first).
void finish_held_chunk(VoiceRun& run, LadderLaneBlock& lanes, std::size_t lane, std::size_t n) {
    Voice& voice = *run.voice;
    run.held_pending = false;
    const FrameControls& controls = run.held_controls;
    // oscillator_frames writes every frame before anything reads it.
    alignas(StereoSum) unsigned char storage[chunk_frames * sizeof(StereoSum)];
    const std::span<StereoSum, chunk_frames> oscillators(std::launder(reinterpret_cast<StereoSum*>(storage)),
                                                         chunk_frames);
    const std::size_t from = run.held_from;
    const std::span<const float> fm_ready = run.fm_slot < oscillator_count
                                                ? std::span<const float>(run.fm.data(), n - from)
                                                : std::span<const float>();
    oscillator_frames(voice, controls.slots, controls.pitch_ratio,
                      std::span<StereoSum>(oscillators.data() + from, n - from),
                      std::span<float, oscillator_count>(run.peaks.data(), oscillator_count), fm_ready,
                      &run.idle_left);
    held_frames(run, controls, oscillators, lanes, lane, from, n);
    run.stages_move = false;
    run.stages_ahead = nullptr;
    run.sums.clear();
    defer_unread(run, run.held_deferred, run.frames);
}

// The FM samples of the frames after the first of every held chunk of the group, taken
// together.
void take_held_fm_samples(std::span<VoiceRun> runs, std::size_t n) {
    // Chunks that ran their first frame take one sample fewer than those that reuse controls.
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}}) {
        std::array<FmChunkRequest, group_size> requests;
        std::size_t count = 0;
        for (VoiceRun& run : runs) {
            if (!run.held_pending || run.held_from != from || run.fm_slot >= oscillator_count) continue;
            Voice& voice = *run.voice;
            requests[count++] = {&voice.oscs[run.fm_slot].source.fm, run.held_controls.slots.frequency[run.fm_slot],
                                 voice.released, run.fm.data()};
        }
        if (count > 0 && n > from) fm_samples_together(std::span<const FmChunkRequest>(requests.data(), count), n - from);
    }
}

// The read LFOs whose controls hold through the chunk, of every voice of the group whose columns
// take them from frame `takes(run, v)` on (`n` for none), stepped side by side for those frames,
// those of voices that take them from the same frame in one call. Each voice's LFOs are its own,
// so stepping them before the voice's own chunk runs gives the same steps.
template <class Takes>
void step_lfos_together(std::span<VoiceRun> runs, std::size_t n, Takes takes) {
    std::array<Lfo*, group_size * lfo_count> lfos;
    std::array<float*, group_size * lfo_count> outs;
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}}) {
        if (from >= n) continue;
        std::size_t count = 0;
        for (std::size_t v = 0; v < runs.size(); ++v) {
            VoiceRun& run = runs[v];
            if (takes(run, v) != from) continue;
            for (const std::uint8_t k : run.modulators.lfo_read) {
                if (run.lfo_controlled[k]) continue;
                lfos[count] = &run.voice->lfos[k];
                outs[count++] = run.lfos_together.values[k].data() + from;
                run.lfos_together_stepped[k] = true;
            }
        }
        if (count > 0)
            lfo_step_frames_many(std::span<Lfo* const>(lfos.data(), count), std::span<float* const>(outs.data(), count),
                                 n - from);
    }
}

// Room for a copy of an FM source, built only when one is taken: a set built empty for every
// voice of every block would cost more than a voice alone saves.
struct alignas(FmOperatorSet) FmSetRoom {
    unsigned char bytes[sizeof(FmOperatorSet)];
};
static_assert(std::is_trivially_destructible_v<FmOperatorSet>);

// The FM samples of the group's moving chunks, taken together beforehand: each at the frequency
// its source last ran at, which a chunk of a held pitch samples it at again. A chunk that samples
// it otherwise leaves them and takes its own.
void take_moving_fm_samples(std::span<VoiceRun> runs, std::span<const EnvelopeChunk> ahead, unsigned stepped,
                            std::size_t n, float level, std::span<FmSetRoom> rooms) {
    std::array<VoiceRun*, group_size> taking;
    std::size_t count = 0;
    for (std::size_t v = 0; v < runs.size(); ++v) {
        VoiceRun& run = runs[v];
        run.fm_ahead.ready = false;
        if (!chunk_moves(run, n, (stepped >> v) & 1u ? &ahead[v] : nullptr, level)) continue;
        const Voice& voice = *run.voice;
        const std::size_t k = fm_slot_ahead(voice);
        if (k >= oscillator_count) continue;
        const FmOperatorSet& set = voice.oscs[k].source.fm;
        if (!fm_lanes_fit(set)) continue;
        // A source yet to run guesses the frequency of its slot with no modulation.
        run.fm_ahead.frequency = std::isnan(set.increment_frequency) ? voice.oscs[k].phase_inc * voice.sample_rate
                                                                     : set.increment_frequency;
        run.fm_ahead.slot = k;
        run.fm_ahead.released = voice.released;
        run.fm_ahead.frames = n;
        taking[count++] = &run;
    }
    // Alone, a source takes its own samples in its chunk at no cost of copying.
    if (count < 2) return;
    std::array<FmChunkRequest, group_size> requests;
    for (std::size_t r = 0; r < count; ++r) {
        FmSamplesAhead& a = taking[r]->fm_ahead;
        a.set = new (rooms[r].bytes) FmOperatorSet(taking[r]->voice->oscs[a.slot].source.fm);
        a.ready = true;
        requests[r] = {a.set, a.frequency, a.released, a.samples.data()};
    }
    fm_samples_together(std::span<const FmChunkRequest>(requests.data(), count), n);
}

// Steps the read envelopes of the group's voices through the chunk, all in one call so that
// envelopes in like stages share vector lanes; returns a bit for each voice so stepped, and
// notes in each run whether its read envelopes hold. A voice
// left out steps its own frame by frame: one whose read envelopes all hold (its chunk keeps its
// first frame's controls), or one whose fade ends within the chunk.
unsigned step_envelopes_ahead(std::span<VoiceRun> runs, std::size_t frames, std::span<EnvelopeChunk> ahead) {
    constexpr std::size_t most = group_size * (voice_envelope_count + oscillator_count);
    std::array<Envelope*, most> envelopes{};
    std::array<float*, most> outs{};
    std::size_t count = 0;
    unsigned stepped = 0;
    for (std::size_t v = 0; v < runs.size(); ++v) {
        VoiceRun& run = runs[v];
        Voice& voice = *run.voice;
        const ModulatorPlan& plan = run.modulators;
        if (run.ended) continue;
        run.envelopes_hold = read_envelopes_hold(voice, plan);
        run.source_envelopes_hold = source_envelopes_hold(voice, plan);
        if (voice.frame_by_frame || !fade_lasts(voice, frames) || run.envelopes_hold) continue;
        stepped |= 1u << v;
        auto add = [&](Envelope& e, std::size_t row) {
            envelopes[count] = &e;
            outs[count] = ahead[v].values[row].data();
            count += 1;
        };
        for (const std::uint8_t k : plan.general_read) add(voice.envs[general_envelope_index(k)], general_envelope_index(k));
        for (const std::uint8_t k : plan.osc_read) add(voice.oscs[k].env, osc_envelope_row(k));
        for (const std::uint8_t g : plan.noise_read) add(voice.envs[noise_envelope_index(g)], noise_envelope_index(g));
    }
    if (count > 0)
        envelope_step_many(std::span<Envelope* const>(envelopes.data(), count), frames,
                           std::span<float* const>(outs.data(), count));
    return stepped;
}

// Adds a chunk of a voice into the output: each channel times its pan gain and the amplifier.
void add_voice_output(const VoiceRun& run, std::span<float> left, std::span<float> right) {
    std::size_t i = 0;
    if (run.gains_held) {
        const float amp = run.amp[0];
        const float gain_left = run.gain_left[0];
        const float gain_right = run.gain_right[0];
#if defined(__SSE2__)
        const __m128 amps = _mm_set1_ps(amp);
        const __m128 gains_left = _mm_set1_ps(gain_left);
        const __m128 gains_right = _mm_set1_ps(gain_right);
        for (; i + 4 <= left.size(); i += 4) {
            _mm_storeu_ps(&left[i], _mm_add_ps(_mm_loadu_ps(&left[i]),
                                               _mm_mul_ps(_mm_mul_ps(gains_left, _mm_loadu_ps(&run.left[i])), amps)));
            _mm_storeu_ps(&right[i], _mm_add_ps(_mm_loadu_ps(&right[i]),
                                                _mm_mul_ps(_mm_mul_ps(gains_right, _mm_loadu_ps(&run.right[i])), amps)));
        }
#endif
        for (; i < left.size(); ++i) {
            left[i] += gain_left * run.left[i] * amp;
            right[i] += gain_right * run.right[i] * amp;
        }
        return;
    }
#if defined(__SSE2__)
    for (; i + 4 <= left.size(); i += 4) {
        const __m128 amp = _mm_loadu_ps(&run.amp[i]);
        _mm_storeu_ps(&left[i], _mm_add_ps(_mm_loadu_ps(&left[i]),
                                           _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(&run.gain_left[i]), _mm_loadu_ps(&run.left[i])), amp)));
        _mm_storeu_ps(&right[i], _mm_add_ps(_mm_loadu_ps(&right[i]),
                                            _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(&run.gain_right[i]), _mm_loadu_ps(&run.right[i])), amp)));
    }
#endif
    for (; i < left.size(); ++i) {
        left[i] += run.gain_left[i] * run.left[i] * run.amp[i];
        right[i] += run.gain_right[i] * run.right[i] * run.amp[i];
    }
}

constexpr std::size_t lane_blocks = group_size / voices_per_lane_block;

// Runs alone the ladder lanes of each of one block's voices that ended early in the chunk, and
// names in `full` those of the voices that ran the whole chunk: false when there are none.
bool run_early_ladder_lanes(std::span<VoiceRun> runs, LadderLaneBlock& lanes, std::size_t frames,
                            std::array<AnalogFilter*, ladder_lane_count>& full) {
    bool any_full = false;
    for (std::size_t v = 0; v < runs.size(); ++v) {
        VoiceRun& run = runs[v];
        if (!run.lanes) continue;
        if (run.frames == frames) {
            full[2 * v] = &run.voice->afilters[0];
            full[2 * v + 1] = &run.voice->afilters[1];
            any_full = true;
        } else {
            std::array<AnalogFilter*, ladder_lane_count> alone{};
            alone[2 * v] = &run.voice->afilters[0];
            alone[2 * v + 1] = &run.voice->afilters[1];
            afilter_ladder_lanes(alone, lanes, run.frames);
        }
    }
    return any_full;
}

// Runs the ladder lanes of the group's voices for the chunk, block by block: those that ran the
// whole chunk together (both blocks' in one loop where both have some), one that ended early alone.
void run_ladder_lanes(std::span<VoiceRun> runs, std::span<LadderLaneBlock, lane_blocks> lanes, std::size_t frames) {
    std::array<std::array<AnalogFilter*, ladder_lane_count>, lane_blocks> full{};
    std::array<bool, lane_blocks> any_full{};
    const std::size_t blocks = (runs.size() + voices_per_lane_block - 1) / voices_per_lane_block;
    auto runs_of = [&](std::size_t b) {
        const std::size_t first = b * voices_per_lane_block;
        return runs.subspan(first, std::min(voices_per_lane_block, runs.size() - first));
    };
    for (std::size_t b = 0; b < blocks; ++b) any_full[b] = run_early_ladder_lanes(runs_of(b), lanes[b], frames, full[b]);
    static_assert(lane_blocks == 2);
    if (blocks == 2 && any_full[0] && any_full[1]) {
        afilter_ladder_lanes_pair(full[0], lanes[0], full[1], lanes[1], frames);
    } else {
        for (std::size_t b = 0; b < blocks; ++b)
            if (any_full[b]) afilter_ladder_lanes(full[b], lanes[b], frames);
    }
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::span<VoiceRun> block_runs = runs_of(b);
        for (std::size_t v = 0; v < block_runs.size(); ++v) {
            VoiceRun& run = block_runs[v];
            if (!run.lanes) continue;
            for (std::size_t i = 0; i < run.frames; ++i) {
                run.left[i] = lanes[b].input[i][2 * v];
                run.right[i] = lanes[b].input[i][2 * v + 1];
            }
        }
    }
}

// Renders up to group_size voices block by block, adding each into the output in their order.
// Their ladder filters and held FM sources run side by side in vector lanes; everything else,
// and the order of every operation on each voice, is as one voice after the other. With `bad`
// given, each voice's output is guarded as it is added: samples that are not finite become 0
// and the voice's entry is set.
void render_group(std::span<Voice* const> voices, std::span<float> left, std::span<float> right, float level,
                  bool* bad) {
    const std::size_t count = std::min(voices.size(), group_size);
    const std::size_t n = std::min(left.size(), right.size());
    alignas(VoiceRun) unsigned char storage[group_size * sizeof(VoiceRun)];
    VoiceRun* runs = reinterpret_cast<VoiceRun*>(storage);
    for (std::size_t v = 0; v < count; ++v) new (&runs[v]) VoiceRun(*voices[v]);
    // Only the blocks in use whose voices may run the ladder lanes are cleared: a group of one
    // block keeps its scratch as small as it was, and no other block's lanes are ever read.
    std::array<LadderLaneBlock, lane_blocks> lanes;
    for (std::size_t b = 0; b * voices_per_lane_block < count; ++b) {
        bool used = false;
        for (std::size_t v = b * voices_per_lane_block; v < std::min(count, (b + 1) * voices_per_lane_block); ++v)
            used = used || runs[v].block.afilter_on;
        if (used) lanes[b] = LadderLaneBlock{};
    }
    auto lanes_of = [&](std::size_t v) -> LadderLaneBlock& { return lanes[v / voices_per_lane_block]; };
    auto lane_of = [](std::size_t v) { return 2 * (v % voices_per_lane_block); };
    std::array<EnvelopeChunk, group_size> ahead;
    std::array<FmSetRoom, group_size> fm_rooms;
    for (std::size_t start = 0; start < n; start += chunk_frames) {
        const std::size_t frames = std::min(chunk_frames, n - start);
        const unsigned stepped = step_envelopes_ahead(std::span<VoiceRun>(runs, count), frames, ahead);
        take_moving_fm_samples(std::span<VoiceRun>(runs, count), std::span<const EnvelopeChunk>(ahead.data(), count),
                               stepped, frames, level, fm_rooms);
        // Moving chunks whose columns start at the chunk's first frame take their LFOs' steps
        // from here (moving_control_rows); held slots with moving stages from their second,
        // once their first frame has run (moving_stage_rows).
        step_lfos_together(std::span<VoiceRun>(runs, count), frames, [&](const VoiceRun& run, std::size_t v) {
            const bool columns = !run.lfo_controls_chained && run.lfo_controls_set &&
                                 chunk_moves(run, frames, (stepped >> v) & 1u ? &ahead[v] : nullptr, level);
            return columns ? std::size_t{0} : frames;
        });
        for (std::size_t v = 0; v < count; ++v)
            render_chunk(runs[v], lanes_of(v), lane_of(v), frames, level, (stepped >> v) & 1u ? &ahead[v] : nullptr);
        take_held_fm_samples(std::span<VoiceRun>(runs, count), frames);
        step_lfos_together(std::span<VoiceRun>(runs, count), frames, [&](const VoiceRun& run, std::size_t) {
            const bool columns = run.held_pending && run.stages_move && !run.lfo_controls_chained;
            return columns ? run.held_from : frames;
        });
        std::array<IdlePhaseAdvance*, group_size> idle_left;
        std::size_t idle_count = 0;
        for (std::size_t v = 0; v < count; ++v) {
            if (!runs[v].held_pending) continue;
            finish_held_chunk(runs[v], lanes_of(v), lane_of(v), frames);
            if (runs[v].idle_left.any()) idle_left[idle_count++] = &runs[v].idle_left;
        }
        advance_idle_phases_together(std::span<IdlePhaseAdvance* const>(idle_left.data(), idle_count));
        run_ladder_lanes(std::span<VoiceRun>(runs, count), lanes, frames);
        for (std::size_t v = 0; v < count; ++v) {
            VoiceRun& run = runs[v];
            add_voice_output(run, left.subspan(start, run.frames), right.subspan(start, run.frames));
            run.gains_held = false;
            if (bad != nullptr) {
                const bool bad_left = clear_non_finite(left.subspan(start, frames));
                if (clear_non_finite(right.subspan(start, frames)) || bad_left) bad[v] = true;
            }
        }
    }
    advance_unread_together(std::span<VoiceRun>(runs, count));
    for (std::size_t v = 0; v < count; ++v) {
        Voice& voice = *runs[v].voice;
        for (std::size_t s = 0; s < meter_count; ++s) {
            const float m = std::min(runs[v].peaks[s], 1.0f);
            voice.meters[s] = m > voice.meters[s] ? m : voice.meters[s] * 0.86f;
        }
        runs[v].~VoiceRun();
    }
}

}  // namespace

void render_voice(Voice& voice, std::span<float> left, std::span<float> right, float level) {
    Voice* const one[] = {&voice};
    render_group(one, left, right, level, nullptr);
}

void render_voices_guarded(std::span<Voice* const> voices, std::span<float> left, std::span<float> right, float level,
                           std::span<bool> bad) {
    for (std::size_t first = 0; first < voices.size();) {
        const std::size_t count = std::min(group_size, voices.size() - first);
        render_group(voices.subspan(first, count), left, right, level, bad.data() + first);
        first += count;
    }
}

}  // namespace tamberline::engine
