#pragma once
// The six-operator FM oscillator: six enveloped sines from the shared sine table, wired by one
// of 32 fixed algorithms, one operator fed back onto itself. Fixed-size state: building,
// resetting and sampling allocate nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/modulators/envelope.hpp"
#include "engine/voice/source_settings.hpp"

namespace tamberline::engine {

inline constexpr std::size_t fm_algorithm_count = 32;

struct FmOperator {
    float ratio = 1.0f;   // frequency ratio to the oscillator frequency
    float detune = 0.0f;  // cents
    float level = 0.0f;
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 0.0f;
    float release = 0.0f;
    float mod_input = 0.0f;  // modulation input of the current sample
    float out = 0.0f;
    float raw = 0.0f;        // the plain sine behind `out`; the feedback source
    float detune_factor = 1.0f;
    float input_cache = 0.0f;  // the input `out` was computed for; NaN = none
    float env_level = 0.0f;    // the envelope's output of the current sample
    // A sine nothing reads under the current algorithm is put off: `raw` is then the sine at
    // `raw_phase` (phase plus input), taken only when something reads it. An operator that is
    // silent (its output 0 whatever its sine) keeps its `out`; another one puts off its `out`
    // too, which is then its sine at the envelope level `out_env`.
    float raw_phase = 0.0f;
    float out_env = 0.0f;
    bool raw_stale = false;
    bool out_stale = false;
    // The envelope was in a held sustain or idle when last stepped: every later step gives the
    // same `env_level` and leaves the state as it is, so none is taken until something else
    // (settings, a start, a release) moves the envelope.
    bool env_steady = false;
    // While the envelopes move, `env` runs ahead to the end of the frames stepped in advance
    // (FmOperatorSet::env_ahead); fm_operator_envelope gives it as of the current sample.
    Envelope env;
    bool carrier = true;     // modulates no other operator
};

// The operators that modulate one operator, in the order of the algorithm's pairs.
struct FmModulators {
    std::array<std::uint8_t, fm_operator_count> ops{};
    std::uint8_t count = 0;
};

inline constexpr std::size_t fm_pass_count = 4;

// The operators a sample's pass must compute because the final outputs depend on them, in
// operator order; the others' results of that pass would never be read.
struct FmPassOperators {
    std::array<std::uint8_t, fm_operator_count> ops{};
    std::uint8_t count = 0;
};

// The operators' phases and increments side by side, so a sample steps them in vector lanes;
// the lanes past the sixth stay 0.
inline constexpr std::size_t fm_phase_lane_count = 8;

// Frames the moving operator envelopes are stepped in advance, together in vector lanes.
inline constexpr std::size_t fm_envelope_batch = 32;

// What stepping changes in an envelope, kept from the start of the frames stepped in advance so
// an event between them can go back to the frame it lands in.
struct FmEnvelopeRun {
    double time = 0.0;
    float output = 0.0f;
    float release_from = 0.0f;
    std::uint8_t stage = 0;
    std::uint8_t loops_left = 0;
    bool release_pending = false;
    bool output_stale = false;
};

struct FmOperatorSet {
    alignas(32) std::array<float, fm_phase_lane_count> phases{};  // cycles, [0, 1), per operator
    // Phase increments at increment_frequency.
    alignas(32) std::array<float, fm_phase_lane_count> increments{};
    std::array<FmModulators, fm_operator_count> mod_lists{};
    std::array<FmPassOperators, fm_pass_count> pass_ops{};
    std::array<FmOperator, fm_operator_count> ops{};
    std::uint8_t feedback_op = 5;
    std::uint8_t algorithm = 255;  // 0..31 once set up; passes compiled for it run then
    float feedback = 0.0f;  // 0..1
    float sample_rate = 44100.0f;
    // The frequency the operators' increments are for; NaN = none yet. A held pitch costs no
    // division per operator and sample.
    float increment_frequency = std::numeric_limits<float>::quiet_NaN();
    bool gate = true;       // the voice is held
    bool envelopes_steady = false;  // every operator's `env_steady`
    // The operators whose output is 0 whatever their sine (bit k for operator k), for these
    // levels and the envelope levels as they stand; known = valid until an envelope steps.
    // Kept with it: each level times 0.5, the first product of an operator's output.
    std::uint8_t silent_ops = 0;
    bool silent_known = false;
    std::array<float, fm_operator_count> silent_levels{};
    std::array<float, fm_operator_count> half_levels{};  // level × 0.5 for those levels
    // The operators' envelope outputs of the next frames while the envelopes move, stepped
    // together; a sample takes frame `ahead_next` of `ahead_count` (0 = none in advance), with
    // its silent operators for `silent_levels`. `ahead_from` is the envelopes' running state
    // before the first of these frames.
    alignas(32) std::array<std::array<float, fm_envelope_batch>, fm_operator_count> env_ahead{};
    alignas(16) std::array<std::uint8_t, fm_envelope_batch> silent_ahead{};
    std::array<FmEnvelopeRun, fm_operator_count> ahead_from{};
    std::uint8_t ahead_next = 0;
    std::uint8_t ahead_count = 0;
};

// The FM oscillator's settings: its algorithm code (0..31, larger means 31) and its special
// parameters (feedback, then seven floats per operator).
void make_fm_operators(FmOperatorSet& set, const PatchOscillator& settings, float sample_rate);

// Refreshes a sounding set with new settings: routing, feedback operator and operator settings
// follow the algorithm; phases, outputs and envelope stages keep running.
void fm_apply_settings(FmOperatorSet& set, const PatchOscillator& settings);

// Voice start: phases and sines 0, envelopes from their start, gate on.
void reset_fm_operators(FmOperatorSet& set);

// Voice release: gate off, every active operator envelope into its release.
void release_fm_operators(FmOperatorSet& set);

// One sample in −2..2 at `frequency` Hz; `released` is the voice's released flag.
float fm_sample(FmOperatorSet& set, float frequency, bool released);

// out.size() calls of fm_sample at one frequency, out[i] the i-th one's result.
void fm_samples(FmOperatorSet& set, float frequency, bool released, std::span<float> out);

// out.size() calls of fm_sample, the i-th at frequencies[i], out[i] its result.
void fm_samples_at(FmOperatorSet& set, std::span<const float> frequencies, bool released, std::span<float> out);

// One FM source's next samples, taken beside other sources' by fm_samples_together.
struct FmChunkRequest {
    FmOperatorSet* set;
    float frequency;
    bool released;
    float* out;  // `frames` samples
};

// fm_samples(*r.set, r.frequency, r.released, {r.out, frames}) for every request, bit for bit.
// Sets of one algorithm and feedback go together in vector lanes (fm_lanes), so that one set's
// chain of passes runs while another's waits on its last sine; what the lanes leave after an
// input went NaN runs a frame of each in turn.
void fm_samples_together(std::span<const FmChunkRequest> requests, std::size_t frames);

// Operator k's envelope as the samples taken so far leave it, stepped one at a time.
Envelope fm_operator_envelope(const FmOperatorSet& set, std::size_t k);

}  // namespace tamberline::engine
