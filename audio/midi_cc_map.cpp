/*
 * Turns a controller number and value into a change of one synth parameter. The table is built at
 * compile time from short runs, searched by controller number, and the row found is handed to two
 * switches: row_field picks the field and row_value scales the value for it. The two switches must
 * agree, so a parameter that gains a field in the first needs its scale in the second.
 */
#include "audio/midi_cc_map.hpp"

#include <cmath>
#include <initializer_list>

namespace tamberline::audio {
namespace {

// The table is written as runs: one group, one index or a run of indexes, parameters and
// controllers paired in order.
class MapBuilder {
public:
    // A single parameter is shared by all the controllers; otherwise the list needs one parameter
    // for each controller. The call with group 9, {40, 41} and {2, 3} adds the rows (9, 0, 40, 2)
    // and (9, 0, 41, 3).
    constexpr void run(std::uint8_t group, std::uint8_t index, std::initializer_list<std::uint8_t> parameters,
                       std::initializer_list<std::uint8_t> controllers) {
        auto parameter = parameters.begin();
        for (const std::uint8_t controller : controllers) {
            rows_[count_++] = MidiCcRow{group, index, *parameter, controller};
            if (parameters.size() > 1) ++parameter;
        }
    }
    // Indexes 1..8 of one parameter, controllers paired in order.
    constexpr void eight(std::uint8_t group, std::uint8_t parameter, std::initializer_list<std::uint8_t> controllers) {
        // Indexes count from 1, so in the run of parameter 20 controller 24 gets index 1 and
        // controller 25 gets index 2.
        std::uint8_t index = 1;
        for (const std::uint8_t controller : controllers) rows_[count_++] = MidiCcRow{group, index++, parameter, controller};
    }
    constexpr std::array<MidiCcRow, midi_cc_row_count> rows() const { return rows_; }
    constexpr std::size_t count() const { return count_; }

private:
    std::array<MidiCcRow, midi_cc_row_count> rows_{};
    std::size_t count_ = 0;
};

constexpr MapBuilder build_map() {
    MapBuilder b;
    b.run(12, 0, {0, 2, 6, 3, 1, 4, 5}, {0, 1, 7, 11, 32, 64, 123});
    b.run(9, 0, {40, 41}, {2, 3});
    b.run(10, 0, {7, 8, 9, 10, 11}, {5, 9, 10, 65, 95});
    b.run(13, 0, {12}, {8});
    b.run(7, 0, {33, 34, 35}, {12, 13, 93});
    b.run(5, 0, {22, 36, 38, 39, 35}, {14, 15, 62, 63, 92});
    b.run(8, 0, {33, 34, 35}, {68, 69, 94});
    b.run(6, 0, {36, 37, 35}, {66, 67, 91});
    b.eight(11, 42, {16, 17, 18, 19, 20, 21, 22, 23});
    b.eight(0, 20, {24, 25, 26, 27, 28, 29, 30, 31});
    b.eight(0, 21, {33, 34, 35, 36, 37, 39, 40, 41});
    b.eight(0, 22, {42, 43, 44, 45, 46, 47, 48, 49});
    b.run(1, 0, {25, 26, 27, 29, 30, 23, 24}, {50, 51, 52, 53, 54, 55, 56});
    b.run(2, 0, {32, 26, 28, 29, 31, 24, 23}, {57, 58, 59, 60, 61, 71, 74});
    b.run(4, 1, {17, 18, 19}, {70, 72, 110});
    b.run(4, 2, {17, 18, 19}, {4, 73, 111});
    b.run(4, 3, {17, 18, 19}, {75, 76, 112});
    b.run(4, 4, {17, 18, 19}, {77, 78, 113});
    b.run(4, 5, {17, 18, 19}, {79, 80, 114});
    b.run(3, 1, {13, 14, 15, 16}, {81, 82, 83, 84});
    b.run(3, 2, {13, 14, 15, 16}, {85, 86, 87, 88});
    b.run(3, 3, {13, 14, 15, 16}, {89, 90, 96, 97});
    b.run(3, 4, {13, 14, 15, 16}, {102, 103, 104, 105});
    b.run(3, 5, {13, 14}, {106, 107});
    return b;
}

// Missing rows would stay all zero and pass for further rows of controller 0; a surplus row would
// write past the array, which fails to compile here.
static_assert(build_map().count() == midi_cc_row_count);

// The field a row stores into, or nothing.
float* row_field(const MidiCcRow& row, params::SynthParams& p) {
    // Row indexes are one-based while the lists are zero-based, and a list may be shorter than the
    // table expects, so its size is checked before an element is addressed. The pointer returned
    // points into `p` and lasts no longer than the list element does.
    switch (row.group) {
        case 12:
            if (row.parameter == 2) return &p.modIndex;
            if (row.parameter == 6) return &p.level;
            return nullptr;
        case 13: return row.parameter == 12 ? &p.pan : nullptr;
        case 0:
            // Of the eight indexes in the table, index 2 alone acts, on the second oscillator, and
            // that needs a list of at least two.
            if (row.index != 2 || p.oscs.size() < 2) return nullptr;
            if (row.parameter == 20) return &p.oscs[1].level;
            if (row.parameter == 21) return &p.oscs[1].ratio;
            return nullptr;
        case 1:
            if (row.parameter == 23) return &p.dfilter.cutoff;
            if (row.parameter == 24) return &p.dfilter.reso;
            return nullptr;
        case 2:
            if (row.parameter == 32) return &p.afilter.preDrive;
            if (row.parameter == 24) return &p.afilter.reso;
            if (row.parameter == 23) return &p.afilter.cutoff;
            return nullptr;
        case 4:
            return row.index == 1 && row.parameter == 18 && !p.lfos.empty() ? &p.lfos[0].rate : nullptr;
        case 3:
            if (row.index != 1 || p.envs.empty()) return nullptr;
            if (row.parameter == 13) return &p.envs[0].attack;
            if (row.parameter == 14) return &p.envs[0].decay;
            if (row.parameter == 15) return &p.envs[0].sustain;
            if (row.parameter == 16) return &p.envs[0].release;
            return nullptr;
        default: return nullptr;
    }
}

// What e = value / 127 becomes in the row's field.
float row_value(const MidiCcRow& row, float e) {
    switch (row.group) {
        case 12: return row.parameter == 2 ? 4.0f * e : 128.0f * e;
        case 13: return e;
        // Runs from -24 to 24. No controller value hits 0 exactly: 63 gives about -0.19 and 64
        // about 0.19.
        case 0: return row.parameter == 20 ? e : 48.0f * e - 24.0f;
        case 1:
        case 2: return 128.0f * e;
        // Exponential, so equal controller steps multiply the rate equally: 0 gives 0.1, 64 about
        // 1.44 and 127 gives 20.
        case 4: return 0.1f * std::pow(200.0f, e);
        case 3:
            if (row.parameter == 15) return e;
            // Squaring gives short times finer steps, and the added 0.001 keeps the time above
            // zero. Release reaches 4.001; attack and decay reach 2.001, with 64 giving about
            // 0.509.
            if (row.parameter == 16) return 4.0f * (e * e) + 0.001f;
            return 2.0f * (e * e) + 0.001f;
        default: return 0.0f;
    }
}

}  // namespace

// Constant-initialised, so it is complete before any code runs at start-up.
const std::array<MidiCcRow, midi_cc_row_count> MidiCcMap = build_map().rows();

// The pointer returned refers to the static table and stays valid for the whole run.
const MidiCcRow* find_midi_cc_row(unsigned controller) {
    if (controller > 127) return nullptr;
    for (const auto& row : MidiCcMap) {
        if (row.controller == controller) return &row;
    }
    return nullptr;
}

// The value is not clamped: anything above 127 would push the field past the ranges of row_value.
bool apply_midi_cc_row(const MidiCcRow& row, std::uint8_t value, params::SynthParams& params) {
    float* field = row_field(row, params);
    if (!field) return false;
    *field = row_value(row, static_cast<float>(value) / 127.0f);
    return true;
}

}  // namespace tamberline::audio
