/*
 * Renders one block of a layer. The arpeggiator or sequencer first ends and starts its notes, so
 * those voices already sound in this block; then the voices, release tails and switch fades are
 * rendered, followed by the particles and the effects. Finished voices are collected along the
 * way, which returns their storage to the spare list for later notes.
 */
#include "engine/core/layer_render.hpp"

#include <algorithm>
#include <array>

#include "engine/numeric/finite_guard.hpp"
#include "engine/core/note_handling.hpp"
#include "engine/core/switch_fade.hpp"
#include "engine/core/voice_allocation.hpp"
#include "engine/voice/voice_render.hpp"

namespace tamberline::engine {

namespace {

constexpr float arp_velocity = 0.85f;
constexpr float min_seq_velocity = 0.01f;

// A note started by a pattern replaces the note's earlier gate.
void gate_note(Layer& layer, std::uint8_t note, std::uint64_t gate) {
    // Without this, the older gate would run out first and cut the restarted note short. It also
    // keeps the list to one entry per note, so its 256 places suffice for 8-bit notes.
    layer.gated_notes.erase_if([note](const GatedNote& g) { return g.note == note; });
    layer.gated_notes.push_back({note, std::max<std::uint64_t>(gate, 1)});
}

void count_down_gates(Layer& layer, std::uint64_t frames) {
    layer.gated_notes.erase_if([&](GatedNote& g) {
        // Tested before subtracting because the counter is unsigned and would wrap. With 256-frame
        // blocks a gate of 300 goes to 44, then to 0, where the note is released.
        g.remaining = g.remaining > frames ? g.remaining - frames : 0;
        if (g.remaining != 0) return false;
        release_voices_of_note(layer, g.note);
        return true;
    });
}

// The arpeggiator or the sequencer clock for the block, then the notes they end and start.
void run_patterns(Layer& layer, std::uint64_t frames) {
    const EngineConfig& config = layer.config;
    if (!config.arp.enabled && !config.sequencer.enabled) {
        // Both switched off: what they started ends now rather than sounding on unreleased.
        for (const auto& g : layer.gated_notes) release_voices_of_note(layer, g.note);
        layer.gated_notes.clear();
        layer.pending_events.clear();
        return;
    }
    // The tempo is raised to at least 1 in a local copy, leaving the running configuration as the
    // host set it.
    ArpSettings arp_settings = config.arp;
    arp_settings.tempo = std::max(arp_settings.tempo, 1.0f);
    refresh_arp_settings(layer.arp, arp_settings);
    refresh_sequencer_settings(layer.seq, config.sequencer, config.arp);

    layer.arp_steps.clear();
    layer.due_events.clear();
    // The sequencer takes precedence: with both enabled, the arpeggiator clock does not run.
    if (config.sequencer.enabled) {
        run_sequencer(layer.seq, config.sample_rate, frames, layer.pending_events);
        take_due_events(layer.pending_events, frames, layer.due_events);
    } else {
        // Events left from the sequencer are dropped, so they do not play late when it is switched
        // on again.
        layer.pending_events.clear();
        run_arp_clock(layer.arp, frames, layer.arp_steps);
    }

    // Counted down before the new notes start, so a fresh gate does not lose this block's frames
    // and an expiring gate cannot release the same note just restarted.
    count_down_gates(layer, frames);
    for (const ArpStep& step : layer.arp_steps) {
        for (std::size_t i = 0; i < step.count; ++i) {
            start_voice(layer, step.notes[i], arp_velocity, 0, false);
            gate_note(layer, step.notes[i], step.gate);
        }
    }
    for (const SeqEvent& e : layer.due_events) {
        // Set only around start_voice, so that voices started by other means do not pick up this
        // step's modulation.
        layer.step_mod = e.mod_value;
        start_voice(layer, e.note, std::max(e.velocity, min_seq_velocity), 0, false);
        layer.step_mod = 0.0f;
        gate_note(layer, e.note, e.gate);
    }
}

// Every sounding voice, pool slots then release tails, rendered in that order; a voice whose
// output is not finite is cut at once and the bad samples become 0.
void render_voices(Layer& layer, std::span<float> left, std::span<float> right, float level) {
    FixedVector<Voice*, voice_storage_count> voices;
    for (std::size_t s = 0; s < layer.voices.size(); ++s)
        if (Voice* v = slot_voice(layer, s)) voices.push_back(v);
    for (auto i : layer.release_tails) voices.push_back(&layer.voice_storage[i]);
    std::array<bool, voice_storage_count> bad{};
    render_voices_guarded(std::span<Voice* const>(voices.begin(), voices.size()), left, right, level, bad);
    for (std::size_t k = 0; k < voices.size(); ++k) {
        // bad[k] belongs to voices[k], so the list must not be reordered between rendering and
        // this loop.
        if (!bad[k]) continue;
        voices[k]->released = true;
        voices[k]->fade_step = 1.0f;
        voices[k]->fade_gain = 0.0f;
    }
}

}  // namespace

void render_layer(Layer& layer, std::span<float> left, std::span<float> right) {
    // Needs `right` to be at least as long as `left`; render_block passes equal lengths.
    right = right.first(left.size());
    const float level = layer.config.master_level;
    run_patterns(layer, left.size());

    render_voices(layer, left, right, level);
    render_switch_fades(layer, left, right);
    layer.release_tails.erase_if([&](std::uint8_t i) {
        if (!voice_finished(layer.voice_storage[i])) return false;
        // The index joins the spare list just as erase_if removes it from the tails, so it is in
        // one list at a time.
        layer.spare_voices.push_back(i);
        return true;
    });

    // The particles come before the effects so that they pass through them like the voices.
    process_particles(layer.particle, left, right);
    process_effects_gliding(layer.effects_glide, layer.effects, left, right, layer.config.effects);

    // Slots are freed only after rendering, so a voice that ends in this block still gives its
    // last samples; free_slot forgets its keys too.
    for (std::size_t s = 0; s < layer.voices.size(); ++s)
        if (const Voice* v = slot_voice(layer, s); v && voice_finished(*v)) free_slot(layer, s);
}

}  // namespace tamberline::engine
