/*
 * Compares two configurations field by field and reports whether anything differs that a sounding
 * voice cannot glide to. Oscillators, noise sources and LFOs are each checked against the same
 * slot on the other side, then filters, routes and envelopes; the first difference settles the
 * answer. A swap that changes only fields left out of these comparisons returns false. Nothing is
 * stored or modified.
 */
#include "engine/core/sound_switches.hpp"

#include <algorithm>
#include <cstddef>

namespace tamberline::engine {

namespace {

// The settings of a special source that its slot does not glide: the string's four numbers
// (a new damping or dispersion retunes the loop), the FM operators' envelopes.
bool special_settings_switch(std::size_t slot, const PatchOscillator& a, const PatchOscillator& b) {
    const auto& p = a.special_params;
    const auto& q = b.special_params;
    switch (source_kind_for_slot(slot)) {
    case source_kind_plucked_string:
        // Only parameters 0 to 3 count; a difference from index 4 on is ignored here.
        return !std::equal(p.begin(), p.begin() + 4, q.begin());
    case source_kind_fm:
        // Starts at field 3, so a change confined to an operator's fields 0 to 2 is no switch.
        for (std::size_t op = 0; op < fm_operator_count; ++op)
            for (std::size_t field = 3; field < fm_floats_per_operator; ++field)
                if (p[fm_operator_param(op, field)] != q[fm_operator_param(op, field)]) return true;
        return false;
    default:
        return false;
    }
}

bool oscillator_switches(std::size_t slot, const PatchOscillator& a, const PatchOscillator& b) {
    // Tables compare by pointer, so equal contents in a newly loaded object still count as a
    // switch.
    return a.on != b.on || a.has_table != b.has_table || a.basic_wave != b.basic_wave || a.table != b.table ||
           a.table_position != b.table_position || a.kind != b.kind || a.variant != b.variant ||
           a.invert != b.invert || a.pitch_mode != b.pitch_mode || a.env_source != b.env_source ||
           a.mode != b.mode || !(a.envelope == b.envelope) || special_settings_switch(slot, a, b);
}

bool noise_switches(const NoiseSettings& a, const NoiseSettings& b) {
    return a.on != b.on || a.kind != b.kind || a.env_source != b.env_source || a.invert != b.invert;
}

// An LFO's rate and level glide; its shape, timing and fixed destination do not.
bool lfo_switches(LfoSettings a, const LfoSettings& b) {
    // `a` is a by-value copy, so equalising the gliding fields leaves the caller's settings alone
    // and lets the whole-struct comparison see the rest.
    a.rate = b.rate;
    a.level = b.level;
    a.phase = b.phase;  // read only when a note starts
    return !(a == b);
}

}  // namespace

bool switches_sound(const EngineConfig& before, const EngineConfig& after) {
    for (std::size_t i = 0; i < oscillator_count; ++i)
        if (oscillator_switches(i, before.oscillators[i], after.oscillators[i])) return true;
    for (std::size_t g = 0; g < noise_count; ++g)
        if (noise_switches(before.noise[g], after.noise[g])) return true;
    for (std::size_t k = 0; k < lfo_count; ++k)
        if (lfo_switches(before.lfos[k], after.lfos[k])) return true;
    const DigitalFilterSettings& d = before.digital_filter;
    const DigitalFilterSettings& e = after.digital_filter;
    const AnalogFilterSettings& a = before.analog_filter;
    const AnalogFilterSettings& b = after.analog_filter;
    // Filters are compared by chosen fields because their cutoffs glide; routes and envelopes are
    // compared whole.
    return d.kind != e.kind || d.bypass != e.bypass || d.drive_post != e.drive_post || a.model != b.model ||
           a.bypass != b.bypass || before.fm_algorithm != after.fm_algorithm || before.routes != after.routes ||
           before.envelopes != after.envelopes || before.noise_envelopes != after.noise_envelopes;
}

}  // namespace tamberline::engine
