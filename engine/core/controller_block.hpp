#pragma once
// The live controller state of a layer; every voice holds a copy.
#include <array>

namespace tamberline::engine {

struct ControllerBlock {
    std::array<float, 128> cc{};    // value / 127 per controller number
    float mod_wheel = 0.0f;         // copy of controller 1
    float pitch_bend = 0.0f;        // semitones: max(bend range, 0) × bend
    float expression = 1.0f;        // copy of controller 11
    float sustain = 0.0f;           // copy of controller 64
    float channel_pressure = 0.0f;  // channel aftertouch 0..1
};

}  // namespace tamberline::engine
