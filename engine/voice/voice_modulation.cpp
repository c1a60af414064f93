/*
 * Turns the voice's modulation routes into per-destination sums and works out which envelopes and
 * LFOs are needed at all. mod_sum_slot maps a route to the sum it feeds; the rest of the code
 * expects those slots in voice.route_sums, at the same positions as voice.routes. After settings
 * change, read_modulators marks what is read. For rendering, apply_routes evaluates each route
 * with a slot in every frame, while plan_routes evaluates the still sources once and
 * apply_planned_routes then adds the stored terms and evaluates the moving ones.
 */
#include "engine/voice/voice_modulation.hpp"

#include <algorithm>
#include <cmath>

#include "engine/voice/voice.hpp"

namespace tamberline::engine {

std::uint8_t mod_sum_slot(const ModRoute& route) {
    const std::uint64_t index = route.dest_index;
    // The index is compared at full width before it is narrowed, so a large one cannot wrap into a
    // valid slot. For detune, index 7 gives 45 + 7 = 52, while index 8 gives no_mod_sum instead of
    // running into the noise level sums at 53.
    auto indexed = [&](std::size_t first, std::uint64_t slots) -> std::uint8_t {
        return index < slots ? static_cast<std::uint8_t>(first + index) : no_mod_sum;
    };
    switch (route.dest_code) {
    case dest_pitch:
        return mod_sum::pitch;
    case dest_osc_initial_level:
        // Too high an index lands on noise 2 rather than being rejected: index 8 gives slot 9, and
        // 9 or 40 both give slot 10.
        return static_cast<std::uint8_t>(mod_sum::osc_initial_level + std::min<std::uint64_t>(index, 9));
    case dest_osc_env_level:
        return static_cast<std::uint8_t>(mod_sum::osc_env_level + std::min<std::uint64_t>(index, 9));
    case dest_osc_ratio:
        return indexed(mod_sum::osc_ratio, oscillator_count);
    case dest_osc_feedback:
        return indexed(mod_sum::osc_feedback, oscillator_count);
    case dest_osc_width:
        return indexed(mod_sum::osc_width, oscillator_count);
    case dest_osc_detune:
        return indexed(mod_sum::osc_detune, oscillator_count);
    case dest_noise_level:
        return static_cast<std::uint8_t>(mod_sum::noise_level + (index == 0 ? 0 : 1));
    case dest_noise_pan:
        return static_cast<std::uint8_t>(mod_sum::noise_pan + (index == 0 ? 0 : 1));
    case dest_lfo_rate:
        return indexed(mod_sum::lfo_rate, lfo_count);
    case dest_lfo_level:
        return indexed(mod_sum::lfo_level, lfo_count);
    default:
        // Destinations 9 to 29 share one contiguous run of slots, so digital cutoff, code 13,
        // becomes 57 + (13 − 9) = 61. Renumbering the codes means keeping this range unbroken.
        if (route.dest_code >= dest_ring && route.dest_code <= dest_scan) {
            return static_cast<std::uint8_t>(mod_sum::single(static_cast<std::uint8_t>(route.dest_code)));
        }
        return no_mod_sum;
    }
}

namespace {

// Saturates instead of rejecting: with five general envelopes, a source index of 9 reads the
// fifth.
std::size_t limited(std::uint64_t index, std::size_t last) { return index < last ? static_cast<std::size_t>(index) : last; }

// The route's source before its amount is applied. Envelope and LFO kinds read the frame; the
// others read only the voice, which is what lets plan_routes call this with an empty frame.
float source_value(const Voice& v, const ModFrame& f, const ModRoute& r) {
    switch (r.source_kind) {
    case source_envelope: {
        const std::size_t k = limited(r.source_index, envelope_count - 1);
        // The amplitude envelope reaches the level unchanged: its invert flag does not apply.
        if (k == 0 && r.dest_code == dest_level) return f.env_raw[0];
        return f.env_used[k];
    }
    case source_lfo:
        return f.lfo[limited(r.source_index, lfo_count - 1)];
    case source_lfo_unipolar:
        return f.lfo[limited(r.source_index, lfo_count - 1)] * 0.5f + 0.5f;
    case source_osc_envelope:
        return f.source_env[limited(r.source_index, oscillator_count + noise_count - 1)];
    case source_velocity:
        return v.velocity;
    case source_note_number:
        return static_cast<float>(v.note) / 127.0f;
    case source_keytrack:
        // Centred on note 60: note 0 gives −1, note 120 gives 1, and note 127 slightly more than
        // 1.
        return (static_cast<float>(v.note) - 60.0f) / 60.0f;
    case source_poly_pressure:
        return v.poly_pressure;
    case source_mono_pressure:
        return v.controllers.channel_pressure;
    case source_mod_wheel:
        return v.controllers.mod_wheel;
    case source_pitch_bend:
        return v.controllers.pitch_bend;
    case source_expression:
        return v.controllers.expression;
    case source_sustain:
        return v.controllers.sustain;
    case source_voice_random:
        return v.note_random;
    case source_voice_random_unipolar:
        return v.note_random * 0.5f + 0.5f;
    case source_mpe_x:
        return v.mpe_bend;
    case source_mpe_y:
        return v.mpe_timbre;
    case source_mpe_y_unipolar:
        return v.mpe_timbre_raw;
    case source_step_mod:
        return v.step_mod;
    case source_controller:
        return v.controllers.cc[r.source_cc % 128];
    case source_constant:
        return 1.0f;
    default:
        return 0.0f;
    }
}

// Everything outside 1..3 counts as the slot's own envelope, so the env_source − 1 taken for a
// general envelope cannot underflow or run past the third.
bool own_envelope(std::uint8_t env_source) { return !(env_source >= 1 && env_source <= 3); }

bool finite_steps(const Lfo& lfo) {
    for (float v : lfo.stepValues)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

bool reaches_signal(const Voice& voice, const ModRoute& route) {
    const std::uint64_t code = route.dest_code;
    if (code >= dest_d_cutoff && code <= dest_d_level) return !voice.dfilter_settings.bypass;
    if (code >= dest_a_cutoff && code <= dest_a_lfo_amt) return !voice.afilter_settings.bypass;
    // Levels and pans scale only what a source that is on makes: a slot or noise source that is
    // off makes nothing. (A slot's pitch, width and the like still move its phase or modulate.)
    const std::uint64_t index = route.dest_index;
    // Index 8 is noise 1 and anything higher noise 2, the same split mod_sum_slot makes.
    auto noise_on = [&](bool first) { return voice.noise_settings[first ? 0 : 1].on; };
    if (code == dest_osc_initial_level || code == dest_osc_env_level)
        return index < oscillator_count ? voice.oscs[index].on : noise_on(index == oscillator_count);
    if (code == dest_noise_level || code == dest_noise_pan) return noise_on(index == 0);
    return true;
}

bool lfo_route_heard(const Voice& voice, const LfoRoute& route) {
    if (route.dest == 0 || route.amount == 0.0f) return false;
    // The cutoff and resonance codes reach the digital filter.
    if (route.dest == 2 || route.dest == 3) return !voice.dfilter_settings.bypass;
    return true;
}

namespace {

struct ModulatorMarks {
    std::array<bool, voice_envelope_count> env{};
    std::array<bool, oscillator_count> osc_env{};
    std::array<bool, lfo_count> lfo{};
};

// Only for destinations that have a single slot. The route's amount is not looked at, so a route
// of amount 0 counts too.
bool routed_to(const Voice& voice, std::uint8_t dest) {
    for (std::size_t i = 0; i < voice.routes.size(); ++i)
        if (voice.route_sums[i] == mod_sum::single(dest)) return true;
    return false;
}

// With `settled`, a filter reads its envelope or LFO only when the amount for it is not 0 or a
// route moves that amount: otherwise the term is ±0 whatever the modulator gives.
ModulatorMarks mark_modulators(const Voice& voice, bool settled) {
    ModulatorMarks m;
    m.env[amplitude_envelope_index] = true;  // the meters show its output
    // Source 1 is the first general envelope, which sits after the two noise envelopes at position
    // 2 of the voice's array; source 3 is at position 4.
    auto general = [&](std::uint8_t env_source) {
        if (!own_envelope(env_source)) m.env[general_envelope_index(env_source - 1u)] = true;
    };
    for (std::size_t k = 0; k < oscillator_count; ++k) {
        const OscillatorState& osc = voice.oscs[k];
        if (!osc.on) continue;
        if (own_envelope(osc.env_source)) m.osc_env[k] = true;
        general(osc.env_source);
    }
    for (std::size_t g = 0; g < noise_count; ++g) {
        const NoiseSettings& s = voice.noise_settings[g];
        if (!s.on) continue;
        if (own_envelope(s.env_source)) m.env[noise_envelope_index(g)] = true;
        general(s.env_source);
    }
    // Unsettled, an amount of 0 still counts, because a setting ramp may be moving it away from 0.
    auto counts = [&](float amount, std::uint8_t dest) { return !settled || amount != 0.0f || routed_to(voice, dest); };
    const DigitalFilterSettings& d = voice.dfilter_settings;
    if (!d.bypass) {
        if (counts(d.env_amt, dest_d_env_amt)) m.env[general_envelope_index(0)] = true;
        if (counts(d.lfo_amt, dest_d_lfo_amt)) m.lfo[0] = true;
    }
    const AnalogFilterSettings& a = voice.afilter_settings;
    if (!a.bypass) {
        if (counts(a.env_amt, dest_a_env_amt)) m.env[general_envelope_index(1)] = true;
        if (counts(a.lfo_amt, dest_a_lfo_amt)) m.lfo[1] = true;
    }
    for (std::size_t i = 0; i < voice.routes.size(); ++i) {
        const ModRoute& r = voice.routes[i];
        if (voice.route_sums[i] == no_mod_sum || !reaches_signal(voice, r)) continue;
        // A route here can lift the third LFO's amount off 0, so the LFO is needed even when the
        // setting itself is 0.
        if (r.dest_code == dest_vca_lfo3) m.lfo[2] = true;
        switch (r.source_kind) {
        case source_envelope:
            m.env[general_envelope_index(limited(r.source_index, envelope_count - 1))] = true;
            break;
        case source_lfo:
        case source_lfo_unipolar:
            m.lfo[limited(r.source_index, lfo_count - 1)] = true;
            break;
        case source_osc_envelope: {
            // Positions 0 to 7 are slots, 8 is noise 1, and 9 or above noise 2. This can mark the
            // envelope of a slot that is off, since a route may still read it.
            const std::size_t k = limited(r.source_index, oscillator_count + noise_count - 1);
            if (k < oscillator_count) m.osc_env[k] = true;
            else m.env[noise_envelope_index(k - oscillator_count)] = true;
            break;
        }
        default:
            break;
        }
    }
    // The amplifier scales the third LFO by its amount; at 0 a finite output counts for nothing.
    if (voice.vca_settings.lfo3_amount != 0.0f) m.lfo[2] = true;
    for (std::size_t k = 0; k < lfo_count; ++k) {
        if (lfo_route_heard(voice, voice.lfo_routes[k])) m.lfo[k] = true;
        // An amount of 0 does not silence a step that is infinite or NaN, as 0 times either is
        // NaN, so such an LFO stays marked whatever reads it.
        if (!finite_steps(voice.lfos[k])) m.lfo[k] = true;
    }
    return m;
}

}  // namespace

// Slot envelopes need no settled variant: their marks come from slots and routes alone, never from
// a filter amount. The slots in route_sums must be up to date before this runs.
void read_modulators(Voice& voice) {
    const ModulatorMarks all = mark_modulators(voice, false);
    const ModulatorMarks settled = mark_modulators(voice, true);
    voice.env_read = all.env;
    voice.osc_env_read = all.osc_env;
    voice.lfo_read = all.lfo;
    voice.env_read_settled = settled.env;
    voice.lfo_read_settled = settled.lfo;
}

void apply_routes(const Voice& voice, const ModFrame& frame, ModSums& sums) {
    for (std::size_t i = 0; i < voice.routes.size(); ++i) {
        const std::uint8_t slot = voice.route_sums[i];
        if (slot == no_mod_sum) continue;
        const ModRoute& route = voice.routes[i];
        sums[slot] += source_value(voice, frame, route) * route.amount;
    }
}

namespace {

// Each source kind that reads the ModFrame must be listed here; otherwise plan_routes would freeze
// it at the value of an empty frame.
bool moves_within_block(const ModRoute& route) {
    switch (route.source_kind) {
    case source_envelope:
    case source_lfo:
    case source_lfo_unipolar:
    case source_osc_envelope: return true;
    default: return false;
    }
}

}  // namespace

PlannedRoutes plan_routes(const Voice& voice) {
    PlannedRoutes planned;
    const ModFrame no_frame{};
    for (std::size_t i = 0; i < voice.routes.size(); ++i) {
        const std::uint8_t slot = voice.route_sums[i];
        if (slot == no_mod_sum) continue;
        const ModRoute& route = voice.routes[i];
        if (!reaches_signal(voice, route)) continue;
        const bool per_frame = moves_within_block(route);
        const float value = per_frame ? 0.0f : source_value(voice, no_frame, route) * route.amount;
        // A NaN term compares unequal to 0 and is kept, as apply_routes would add it too. Moving
        // terms stay even at amount 0.
        if (!per_frame && value == 0.0f) continue;
        // One term per route at most, so the array sized for max_route_count cannot overflow.
        planned.terms[planned.count++] = {slot, static_cast<std::uint8_t>(i), per_frame, value};
        if (per_frame && mod_sum::lfo_control(slot)) planned.lfo_controls_per_frame = true;
    }
    return planned;
}

// Still terms were fixed when the plan was made, but moving ones look up their route and amount
// now, so a plan holds only while the voice's routes, settings and still sources are unchanged.
// Terms are added in route order because float addition rounds differently in another order.
void apply_planned_routes(const Voice& voice, const PlannedRoutes& planned, const ModFrame& frame, ModSums& sums) {
    for (std::size_t i = 0; i < planned.count; ++i) {
        const PlannedRoutes::Term& term = planned.terms[i];
        if (term.per_frame) {
            const ModRoute& route = voice.routes[term.route];
            sums[term.slot] += source_value(voice, frame, route) * route.amount;
        } else {
            sums[term.slot] += term.value;
        }
    }
}

}  // namespace tamberline::engine
