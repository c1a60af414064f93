/*
 * Carries one layer's effect parameters as plain values that process_effects and the effect blocks
 * read on each call. The struct checks nothing itself; the scaling to fractions, and several
 * further clamps, happen where a value is used. Its groups do not follow the processing order: the
 * echo stands before the rotary speaker here but runs after it.
 */
#pragma once
// The layer's effect-chain settings: every number clamped into the range the effects use, the
// words resolved to codes, and the twelve switches. Names follow the sound's effect fields.
#include <cstdint>

namespace tamberline::engine {

struct EffectSettings {
    // chorus
    float chorusRate = 0.5f;
    // Divided by 128 in process_effects, so 64 means half of the unit's sweep.
    float chorusDepth = 64.0f;
    // In degrees: 180 puts the right channel's sweep half a cycle from the left.
    float chorusOffset = 180.0f;
    // Divided by 63 and then held to ±0.95, so settings beyond about ±60 sound alike.
    float chorusFeedback = 0.0f;
    float chorusMix = 50.0f;
    // flanger
    float flangerRate = 0.25f;
    float flangerDepth = 72.0f;
    float flangerOffset = 90.0f;
    float flangerFeedback = 30.0f;
    float flangerMix = 50.0f;
    // phaser
    float phaserRate = 0.3f;
    float phaserDepth = 80.0f;
    // Degrees again, but here the left channel is moved.
    float phaserOffset = 90.0f;
    float phaserFeedback = 30.0f;
    // Rounded, then made even: 7 gives 6 stages.
    float phaserStages = 6.0f;
    float phaserMix = 50.0f;
    // distortion
    float distDrive = 32.0f;
    float distTone = 0.0f;
    float distAsym = 0.0f;
    float distCurve = 24.0f;
    float distOutput = 0.0f;
    float distMix = 100.0f;
    // lo-fi
    float lofiBits = 8.0f;
    // In Hz. At a 44100 Hz sample rate, 11025 holds each value for four frames.
    float lofiRate = 11025.0f;
    float lofiTone = 6000.0f;
    float lofiMix = 100.0f;
    // echo
    float delayTime = 0.35f;
    float delayFeedback = 64.0f;
    float delayWetTone = 0.0f;
    float delayFeedbackTone = 64.0f;
    float delayTaps = 3.0f;
    float delayMix = 30.0f;
    float delayPanSpeed = 0.0f;
    // reverb
    float reverbPredelay = 20.0f;
    float reverbTime = 2.0f;
    float reverbSize = 64.0f;
    float reverbDiffusion = 64.0f;
    float reverbDensity = 64.0f;
    float reverbErLevel = 64.0f;
    float reverbModDepth = 32.0f;
    float reverbModRate = 0.6f;
    float reverbWidth = 96.0f;
    float reverbTone = 0.0f;
    float reverbHiDamp = 64.0f;
    float reverbLoDamp = 32.0f;
    float reverbMix = 25.0f;
    // rotary speaker
    float rotarySpeed = 64.0f;
    float rotaryCrossover = 800.0f;
    float rotaryDepth = 64.0f;
    float rotaryInertia = 40.0f;
    float rotarySpread = 64.0f;
    float rotaryMix = 80.0f;
    // tremolo
    float tremoloRate = 5.0f;
    float tremoloDepth = 64.0f;
    float tremoloMix = 100.0f;
    // vibrato
    float vibratoRate = 5.0f;
    float vibratoDepth = 64.0f;
    float vibratoMix = 100.0f;
    // equaliser
    float eqLowGain = 0.0f;
    // The low shelf is held to 20..1000 Hz and the high shelf to 1000..20000 Hz, while the peaks
    // may lie anywhere in 20..20000 Hz.
    float eqLowFreq = 120.0f;
    float eqP1Gain = 0.0f;
    float eqP1Freq = 320.0f;
    float eqP1Q = 1.0f;
    float eqP2Gain = 0.0f;
    float eqP2Freq = 1200.0f;
    float eqP2Q = 1.0f;
    float eqP3Gain = 0.0f;
    float eqP3Freq = 3200.0f;
    float eqP3Q = 1.0f;
    float eqHighGain = 0.0f;
    float eqHighFreq = 8000.0f;
    float eqMix = 100.0f;
    // wah
    float wahRate = 1.5f;
    float wahDepth = 0.8f;
    float wahCutoff = 1000.0f;
    float wahQ = 5.0f;
    float wahMix = 100.0f;

    std::uint8_t reverb_type = 1;  // 0 room, 1 hall, 2 plate, 3 chamber, 4 shimmer
    std::uint8_t delay_pan = 0;    // echo movement: 0 off, 1 bounce, 2 pan

    // While a switch is false process_effects skips that block, so its state resumes where it
    // stopped. With all of them false only the final clamp acts.
    bool chorusOn = false;
    bool flangerOn = false;
    bool phaserOn = false;
    bool distOn = false;
    bool lofiOn = false;
    bool delayOn = false;
    bool reverbOn = false;
    bool rotaryOn = false;
    bool tremoloOn = false;
    bool vibratoOn = false;
    bool eqOn = false;
    bool wahOn = false;

    std::uint8_t wah_mode = 0;     // 0 auto, 1 manual
};

}  // namespace tamberline::engine
