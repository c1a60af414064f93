#pragma once
// The settings of one envelope generator, already clamped. The running state lives in the
// envelope itself; a voice copies these at note start.
#include <cstdint>

namespace tamberline::engine {

struct EnvelopeSettings {
    float delay = 0.0f;           // seconds, ≥ 0
    float attack = 0.01f;         // seconds, ≥ 0.0001
    float hold = 0.0f;            // seconds, ≥ 0
    float decay = 0.1f;           // seconds, ≥ 0.0001
    float sustain = 0.5f;         // 0..1
    float release = 0.2f;         // seconds, ≥ 0.0001
    float attack_curve = 0.0f;    // −64..64
    float decay_curve = 0.0f;     // −64..64
    float release_curve = 0.0f;   // −64..64
    float level = 1.0f;           // output scale 0..1
    float vel_curve = 0.0f;       // −64..64, curvature applied to the velocity
    float vel_env = 0.0f;         // −64..64, velocity sensitivity
    float sample_rate = 44100.0f; // Hz
    std::uint8_t quantize = 0;    // output steps; 0 and 1 = continuous
    std::uint8_t loop_count = 0;  // 0 off, 2..50 passes, 255 endless
    std::uint8_t stage_loop = 0;  // end of the looped section: 0 attack, 1 hold, 2 decay
    bool legato = false;
    bool reset = false;
    bool freerun = false;
    bool invert = false;

    friend bool operator==(const EnvelopeSettings&, const EnvelopeSettings&) = default;
};

// Envelope settings with the given timing and everything else at its default.
inline constexpr EnvelopeSettings envelope_timing(float attack, float decay, float sustain, float release) {
    EnvelopeSettings e;
    e.attack = attack;
    e.decay = decay;
    e.sustain = sustain;
    e.release = release;
    return e;
}

// Defaults of the five general envelopes when a patch leaves their slot empty.
inline constexpr EnvelopeSettings default_general_envelope(unsigned slot) {
    if (slot == 0) return envelope_timing(0.01f, 0.1f, 0.8f, 0.2f);
    if (slot == 1) return envelope_timing(0.005f, 0.15f, 0.0f, 0.2f);
    return envelope_timing(0.01f, 0.1f, 0.5f, 0.2f);
}

// The own envelope of a default oscillator or noise source.
inline constexpr EnvelopeSettings default_source_envelope() {
    return envelope_timing(0.005f, 0.1f, 0.7f, 0.2f);
}

}  // namespace tamberline::engine
