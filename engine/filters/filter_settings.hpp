#pragma once
// The settings of the voice's two filters, already clamped and with their words resolved to codes.
#include <cstdint>

namespace tamberline::engine {

struct DigitalFilterSettings {
    float morph_drive = 0.0f;  // 0..128: drive, or the morph position of the SEM and vowel kinds
    float cutoff = 128.0f;     // 0..128 scale
    float reso = 0.0f;         // 0..128
    float env_amt = 0.0f;      // −64..64
    float lfo_amt = 0.0f;      // −64..64
    float keytrack = 0.0f;     // −200..200
    float level = 64.0f;       // 0..128, 64 = unity
    std::uint8_t kind = 14;    // row of the digital filter kinds, 14 = "lpStn12"
    bool drive_post = false;   // the drive is applied again after the filter
    bool bypass = false;
};

struct AnalogFilterSettings {
    float pre_drive = 16.0f;   // 0..128
    float cutoff = 128.0f;     // 0..128 scale
    float reso = 0.0f;         // 0..128
    float env_amt = 0.0f;      // −64..64
    float lfo_amt = 0.0f;      // −64..64
    float keytrack = 100.0f;   // −200..200
    std::uint8_t model = 0;    // 0 ladder, 1 SEM, 2 acid, 3 ARP
    bool bypass = false;
};

}  // namespace tamberline::engine
