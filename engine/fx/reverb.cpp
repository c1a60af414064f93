/*
 * Turns a stereo block into reverb and adds it to the dry signal in place. reverb_block first
 * rebuilds the tank if the room code has changed, then derives one ReverbBlock of constants and
 * runs the frames one by one: the mono sum passes tank_input, goes through either the plate or the
 * feedback network, and returns through tone, width and mix. The constants depend on the line
 * lengths, so they must be computed after a rebuild. ReverbTank holds what outlives a block, so
 * lines, filter states and the LFO phase continue across calls.
 */
#include "engine/fx/reverb.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/common.hpp"
#include "engine/numeric/tanh_f32.hpp"

namespace tamberline::engine {

namespace {

struct EarlyReflection {
    float ms;
    float gain;
};

struct RoomType {
    std::array<float, reverb_tank_lines> tank_ms;
    float floor_factor;
    float modulation_bias;
    float decay_factor;
    float damping_base;
    std::span<const EarlyReflection> early;
};

constexpr EarlyReflection room_early[] = {{3.1f, 0.62f}, {5.7f, 0.48f}, {8.3f, 0.36f}, {11.9f, 0.28f}};
constexpr EarlyReflection hall_early[] = {{13.7f, 0.5f},  {21.1f, 0.42f}, {29.9f, 0.36f},
                                          {41.3f, 0.3f},  {55.1f, 0.24f}, {71.7f, 0.18f}};
constexpr EarlyReflection chamber_early[] = {{7.3f, 0.55f},  {11.7f, 0.46f}, {16.1f, 0.38f},
                                             {21.3f, 0.3f},  {27.9f, 0.24f}, {34.1f, 0.18f}};

// The row number is the room code, so rows must stay in the order of the reverb_* constants. The
// plate row's delays still size the tank lines, but plate_frame reads only the plate lines. A row
// with an empty early list gets no early reflections.
constexpr std::array<RoomType, 5> room_types{{
    {{17.3f, 21.7f, 26.9f, 33.1f, 39.7f, 47.3f, 55.9f, 64.1f}, 0.55f, 0.0f, 0.45f, 0.18f, room_early},
    {{43.7f, 53.1f, 61.3f, 71.9f, 83.3f, 94.7f, 107.9f, 122.3f}, 0.35f, 0.1225f, 1.0f, 0.24f, hall_early},
    {{23.9f, 29.3f, 34.7f, 41.1f, 47.9f, 55.3f, 63.7f, 72.1f}, 0.85f, 0.0f, 0.8f, 0.12f, {}},
    {{31.1f, 37.7f, 44.3f, 52.1f, 60.7f, 69.1f, 78.7f, 88.3f}, 0.6f, 0.0875f, 0.65f, 0.2f, chamber_early},
    {{41.3f, 50.9f, 58.7f, 69.7f, 79.3f, 90.7f, 102.1f, 115.1f}, 0.4f, 0.14f, 1.15f, 0.22f, {}},
}};

constexpr std::array<float, reverb_diffusers> diffuser_ms{4.77f, 3.59f, 6.31f, 5.23f};
constexpr std::array<float, reverb_tank_lines> plate_ms{9.7f, 11.3f, 12.9f, 14.3f, 16.1f, 17.9f, 19.7f, 21.7f};
constexpr float octave_ratio = 2.0f;
constexpr float fifth_ratio = 1.4983071f;  // an equal-tempered fifth

const RoomType& room_of(std::uint8_t code) noexcept {
    return room_types[code < room_types.size() ? code : reverb_hall];
}

// The factor 2 and the 8 samples must match nominal_delay, which takes them off again. For a tank
// line of 808 samples the nominal delay is 400 at size factor 1, and a factor of 1.85 reads at
// 740, still inside the line.
std::size_t tank_length(float ms, float sample_rate) noexcept { return delay_length(ms, sample_rate, 2.0f, 8); }

// The nominal delay of a tank or plate line at size factor z.
float nominal_delay(const DelayLine& line, float z) noexcept {
    return static_cast<float>(line.length() - 8) / 2.0f * z;
}

// Settings that stay fixed over a block.
struct ReverbBlock {
    float predelay = 1.0f;
    std::array<float, 6> early_delay{};
    std::array<float, 6> early_gain{};
    std::size_t early_count = 0;
    float early_level = 0.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
    std::array<float, reverb_tank_lines> delay{};  // nominal delays
    std::array<float, reverb_tank_lines> gain{};   // per pass through a line
    float damping_c = 1.0f;
    float low_cut_c = 1.0f;
    float modulation = 0.0f;  // network: modulation amount; plate: excursion in samples
    float phase_step = 0.0f;
    ToneSetting tone;
    float width = 1.0f;
    float mix = 0.0f;
};

ReverbBlock block_settings(const ReverbTank& t, const EffectSettings& fx) noexcept {
    const RoomType& room = room_of(t.room_type);
    const float r = t.sample_rate;
    ReverbBlock b;
    b.predelay = std::fmax(1.0f, safe_clamp(fx.reverbPredelay, 0.5f, 250.0f) * r / 1000.0f);
    const float z = 0.45f + 1.4f * level_fraction(fx.reverbSize);
    const float early_top = static_cast<float>(t.early.length() - 2);
    b.early_count = std::min(room.early.size(), b.early_delay.size());
    for (std::size_t k = 0; k < b.early_count; ++k) {
        b.early_delay[k] = safe_clamp(room.early[k].ms * z * r / 1000.0f, 1.0f, early_top);
        b.early_gain[k] = room.early[k].gain;
    }
    b.early_level = 0.9f * level_fraction(fx.reverbErLevel);
    // The all-pass coefficient has to stay below 1 or the diffusers would ring without end. A
    // fraction of 1 gives 0.95, cut to 0.92; a fraction of 0 gives 0.12, which the plate's floor
    // lifts to 0.4 × 0.85 = 0.34.
    b.diffusion = std::fmax(0.4f * t.floor_factor, std::fmin(0.92f, 0.12f + 0.83f * level_fraction(fx.reverbDiffusion)));
    b.density = level_fraction(fx.reverbDensity);
    const float time = safe_clamp(room.decay_factor * fx.reverbTime, 0.05f, 90.0f);
    // From 60 seconds up the lines stop decaying by time: network lines feed back at unity and
    // plate lines at 0.995. The room factor counts, so the hall needs a reverbTime of 60 but
    // shimmer only about 52.2.
    const bool endless = time >= 60.0f;
    const float damping = safe_clamp(room.damping_base + 0.6f * fx.reverbHiDamp / 128.0f, 0.0f, 1.0f);
    const float mod_depth = level_fraction(fx.reverbModDepth);
    const bool plate = t.room_type == reverb_plate;
    for (std::size_t j = 0; j < reverb_tank_lines; ++j) {
        const DelayLine& line = plate ? t.plate[j].line : t.tank[j];
        b.delay[j] = nominal_delay(line, z);
        if (plate) {
            b.gain[j] = endless ? 0.995f : std::fmin(0.995f, std::pow(10.0f, -3.0f * std::fmax(2.0f, b.delay[j]) / (r * time)));
        } else {
            // Gives a fall of 60 dB over `time` seconds whatever the length of the line. With a
            // delay of 2400 samples at 48 kHz and a time of 1 s, each pass is scaled by 10^-0.15,
            // about 0.708, and the 20 passes in that second multiply to 0.001.
            b.gain[j] = endless ? 1.0f : std::pow(10.0f, -3.0f * b.delay[j] / (r * time));
        }
    }
    // Damping closes the loop's low-pass by a square law. For the hall with reverbHiDamp at 0,
    // damping is 0.24, open is about 10397 Hz and the cutoff about 10797 Hz; full damping leaves
    // 400 Hz, or 500 Hz for the plate.
    const float open = (1.0f - damping) * (1.0f - damping) * 18000.0f;
    b.damping_c = one_pole_coefficient(std::fmax(20.0f, open + (plate ? 500.0f : 400.0f)), r);
    b.low_cut_c = one_pole_coefficient(std::fmax(20.0f, 60.0f + 600.0f * fx.reverbLoDamp / 128.0f), r);
    // The room bias keeps the network moving at depth 0: the hall still swings by 0.1225 × 4 =
    // 0.49 samples.
    b.modulation = plate ? 6.0f * mod_depth : std::fmin(1.0f, room.modulation_bias + mod_depth) * 4.0f;
    b.phase_step = safe_clamp(fx.reverbModRate, 0.05f, 8.0f) / r;
    b.tone = tone_setting(fx.reverbTone, r);
    b.width = level_fraction(fx.reverbWidth);
    b.mix = mix_fraction(fx.reverbMix);
    return b;
}

// Pre-delay, early reflections and diffusion: the signal that enters the tank.
float tank_input(ReverbTank& t, const ReverbBlock& b, float mono) noexcept {
    t.predelay.write(mono);
    t.early.write(mono);
    const float p = t.predelay.read(b.predelay);
    float e = 0.0f;
    // The taps read the undelayed mono line, so the pre-delay does not hold the early reflections
    // back.
    for (std::size_t k = 0; k < b.early_count; ++k) e += b.early_gain[k] * t.early.read(b.early_delay[k]);
    t.predelay.advance();
    t.early.advance();
    float v = p + e * b.early_level;
    const float g = b.diffusion;
    for (DelayLine& d : t.diffusers) {
        // A Schroeder all-pass: the delayed value minus g times the input goes out, and the input
        // plus g times that output goes back in. This smears the sound in time but leaves its
        // long-term spectrum level.
        const float out = d.read_whole(d.length() - 2) - g * v;
        d.push(v + g * out);
        v = out;
    }
    return v * b.density;
}

StereoFrame plate_frame(ReverbTank& t, const ReverbBlock& b, float u) noexcept {
    std::array<float, reverb_tank_lines> out;
    for (std::size_t i = 0; i < reverb_tank_lines; ++i) {
        PlateLine& p = t.plate[i];
        const float top = static_cast<float>(p.line.length() - 2);
        // The offset of 0.137 turns per line spreads the sweeps over the cycle, so the combs do
        // not detune together.
        const float sweep = sine_lookup(phase_fraction(0.137f * static_cast<float>(i) + t.phase));
        out[i] = p.line.read(safe_clamp(b.delay[i] + sweep * b.modulation, 2.0f, top));
        const float damped = p.damping.low_pass(out[i], b.damping_c);
        p.line.push(safe_clamp(b.gain[i] * damped + u * 0.5f, -8.0f, 8.0f));
    }
    return {0.25f * (out[0] + out[2] + out[4] + out[6]), 0.25f * (out[1] + out[3] + out[5] + out[7])};
}

StereoFrame network_frame(ReverbTank& t, const ReverbBlock& b, float u) noexcept {
    const float mu = b.modulation * sine_lookup(t.phase);
    std::array<float, reverb_tank_lines> o;
    float sum = 0.0f;
    for (std::size_t j = 0; j < reverb_tank_lines; ++j) {
        const DelayLine& line = t.tank[j];
        const float top = static_cast<float>(line.length() - 2);
        const float swing = (j % 2 == 0) ? mu : -mu;
        o[j] = b.gain[j] * line.read(safe_clamp(b.delay[j] - 1.0f + swing, 2.0f, top));
        sum += o[j];
    }
    // With s at a quarter of the sum, s − o[j] is a Householder reflection over eight lines: it
    // mixes the lines without changing their total energy. If one line alone puts out 1, it gets
    // −0.75 back and the other seven get 0.25, and the squares still add up to 1. The sum needs
    // all outputs, hence the separate loop for the pushes.
    const float s = 0.25f * sum;
    for (std::size_t j = 0; j < reverb_tank_lines; ++j) {
        TankLineFilters& f = t.tank_filters[j];
        const float lp = f.damping.low_pass(s - o[j], b.damping_c);
        const float lows = f.low_cut.low_pass(lp, b.low_cut_c);
        const float input = (j % 2 == 0) ? u : 0.9f * u;
        // Subtracting the tracked lows keeps rumble and constant offsets from building up in the
        // loop, and the clamp bounds what a line can store.
        t.tank[j].push(safe_clamp(lp - lows + input, -8.0f, 8.0f));
    }
    return {0.25f * (o[0] + o[2] + o[4] + o[6]), 0.25f * (o[1] + o[3] + o[5] + o[7])};
}

// Returns the reverb output one frame later, raised by an octave and a fifth, so the pitch climbs
// again on each trip round the loop. The band limit comes before the shifters, and tanh keeps the
// returned value within ±1 however loud the tank gets.
void shimmer_feedback(ReverbTank& t, StereoFrame out) noexcept {
    const float h = (out.left + out.right) * 0.5f;
    const float band = t.shimmer_low_pass.low_pass(t.shimmer_high_pass.high_pass(h, t.shimmer_high_pass_c),
                                                   t.shimmer_low_pass_c);
    const float shifted = 0.7f * pitch_shift(t.octave, band) + 0.3f * pitch_shift(t.fifth, band);
    t.shimmer_feedback = tanh_f32(0.8f * shifted);
}

}  // namespace

ReverbTank new_reverb_tank(float sample_rate, std::uint8_t room_type) {
    ReverbTank t;
    t.sample_rate = sample_rate;
    t.predelay = DelayLine(delay_length(300.0f, sample_rate, 1.0f, 4));
    t.early = DelayLine(delay_length(150.0f, sample_rate, 1.0f, 4));
    for (std::size_t i = 0; i < reverb_diffusers; ++i) {
        t.diffusers[i] = DelayLine(delay_length(diffuser_ms[i], sample_rate, 1.0f, 4));
    }
    for (std::size_t j = 0; j < reverb_tank_lines; ++j) {
        std::size_t longest = 2;
        for (const RoomType& room : room_types) longest = std::max(longest, tank_length(room.tank_ms[j], sample_rate));
        t.tank[j] = DelayLine(longest, longest);
        t.plate[j].line = DelayLine(delay_length(plate_ms[j], sample_rate, 2.0f, 4));
    }
    t.octave = new_pitch_shifter(sample_rate, 70.0f);
    t.fifth = new_pitch_shifter(sample_rate, 60.0f);
    reconfigure_reverb(t, room_type);
    return t;
}

void reconfigure_reverb(ReverbTank& t, std::uint8_t room_type) noexcept {
    const RoomType& room = room_of(room_type);
    t.room_type = room_type < room_types.size() ? room_type : reverb_hall;
    for (std::size_t j = 0; j < reverb_tank_lines; ++j) {
        t.tank[j].set_length(tank_length(room.tank_ms[j], t.sample_rate));
        t.tank_filters[j] = {};
        t.plate[j].line.clear();
        t.plate[j].damping = {};
    }
    for (DelayLine& d : t.diffusers) d.clear();
    t.floor_factor = room.floor_factor;
    reset_pitch_shifter(t.octave);
    reset_pitch_shifter(t.fifth);
    t.octave.target_ratio = t.octave.ratio = octave_ratio;
    t.fifth.target_ratio = t.fifth.ratio = fifth_ratio;
    t.shimmer_feedback = 0.0f;
    t.shimmer_high_pass_c = one_pole_coefficient(250.0f, t.sample_rate);
    t.shimmer_low_pass_c = one_pole_coefficient(8000.0f, t.sample_rate);
}

void reverb_block(ReverbTank& t, std::span<float> left, std::span<float> right, const EffectSettings& fx) noexcept {
    // Resolved before the comparison because the tank stores the resolved code. A raw 200 would
    // differ from the stored hall code on each block and silence the tank every time.
    const std::uint8_t wanted = fx.reverb_type < room_types.size() ? fx.reverb_type : reverb_hall;
    if (wanted != t.room_type) reconfigure_reverb(t, wanted);
    const ReverbBlock b = block_settings(t, fx);
    const std::size_t n = std::min(left.size(), right.size());
    const bool plate = t.room_type == reverb_plate;
    const bool shimmer = t.room_type == reverb_shimmer;
    for (std::size_t i = 0; i < n; ++i) {
        float u = tank_input(t, b, (left[i] + right[i]) * 0.5f);
        // Added after tank_input, so the shimmer return skips the diffusers and the density
        // factor.
        if (shimmer) u += t.shimmer_feedback;
        t.phase = advance_phase(t.phase, b.phase_step);
        StereoFrame out = plate ? plate_frame(t, b, u) : network_frame(t, b, u);
        if (shimmer) shimmer_feedback(t, out);
        out.left = apply_tone(t.tone[0], out.left, b.tone);
        out.right = apply_tone(t.tone[1], out.right, b.tone);
        const float mid = (out.left + out.right) * 0.5f;
        // A width of 0 drops the side part, which leaves the same reverb in both channels; a width
        // of 1 restores the original pair.
        const float side = (out.left - out.right) * 0.5f * b.width;
        left[i] += 1.6f * (mid + side) * b.mix;
        right[i] += 1.6f * (mid - side) * b.mix;
    }
}

}  // namespace tamberline::engine
