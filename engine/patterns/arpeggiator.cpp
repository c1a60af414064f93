/*
 * Turns held keys into a repeating list of notes and plays that list out in time. Key events edit
 * the held, latched and chord lists and then rebuild the pattern, while the clock counts down
 * frames and emits a step whenever the count runs out. Both sides share one Arpeggiator, whose
 * position always has to index the current pattern and whose random state advances with every
 * draw, in rebuilding as well as in playing.
 */
#include "engine/patterns/arpeggiator.hpp"

#include <algorithm>

#include "engine/numeric/splitmix64.hpp"

namespace tamberline::engine {

namespace {

using Pattern = decltype(Arpeggiator::pattern);

// Saturates instead of wrapping: 200 raised by 5 octaves would be 260 and gives 255.
std::uint8_t add_octaves(std::uint8_t note, unsigned k) {
    const unsigned v = note + 12u * k;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

unsigned octave_range(const ArpSettings& s) {
    return s.octave_range == 0 ? 1u : std::min<unsigned>(s.octave_range, 6);
}

void append_up(Pattern& p, const NoteList& sorted, unsigned range) {
    for (unsigned k = 0; k < range; ++k)
        for (auto n : sorted) p.push_back(add_octaves(n, k));
}

// The bounds decide which turning notes sound twice: (0, n) repeats the last note, (0, n - 1)
// leaves it out, and (1, n - 1) leaves out the first as well. Equal bounds append nothing.
void append_reversed(Pattern& p, std::size_t from, std::size_t to_exclusive) {
    // Appends p[to_exclusive-1] .. p[from], reading only the part that existed before.
    for (std::size_t i = to_exclusive; i-- > from;) p.push_back(p[i]);
}

// Compares settings that shape the note list; tempo, division, swing and gate are read afresh by
// run_arp_clock and need no rebuild.
bool shape_changed(const ArpSettings& a, const ArpSettings& b) {
    return a.mode != b.mode || a.octave_mode != b.octave_mode || a.octave_range != b.octave_range ||
           a.length != b.length;
}

}  // namespace

float division_beats(std::uint64_t division) { return clock_divisions[std::min<std::uint64_t>(division, 17)]; }

std::uint32_t next_random(std::uint64_t& state) { return static_cast<std::uint32_t>(splitmix64(state) >> 32); }

Arpeggiator new_arpeggiator(const ArpSettings& settings, float sample_rate) {
    Arpeggiator arp;
    arp.settings = settings;
    arp.sample_rate = sample_rate;
    return arp;
}

void rebuild_arp_pattern(Arpeggiator& arp) {
    const ArpSettings& s = arp.settings;
    const NoteList* source = nullptr;
    // Held keys win over latched ones; with neither, the pattern is left empty and run_arp_clock
    // emits nothing.
    if (!arp.held_notes.empty()) source = &arp.held_notes;
    else if (s.latch && !arp.latched_notes.empty()) source = &arp.latched_notes;
    Pattern& p = arp.pattern;
    p.clear();
    if (!source) {
        return;
    }
    // Works on a copy because the order mode below still needs the notes in the order they were
    // pressed.
    NoteList sorted = *source;
    std::sort(sorted.begin(), sorted.end());
    sorted.resize(static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin()));
    const unsigned range = octave_range(s);

    switch (s.mode) {
        case arp_mode_down:
            for (unsigned k = range; k-- > 0;)
                for (std::size_t i = sorted.size(); i-- > 0;) p.push_back(add_octaves(sorted[i], k));
            break;
        // 60 64 67 becomes 60 64 67 67 64 60.
        case arp_mode_updn:
            append_up(p, sorted, range);
            append_reversed(p, 0, p.size());
            break;
        case arp_mode_upanddn: {
            append_up(p, sorted, range);
            const std::size_t e = p.size();
            // 60 64 67 becomes 60 64 67 64 60, with the top note once; one or two notes stay as
            // they are.
            if (e >= 3) append_reversed(p, 0, e - 1);
            break;
        }
        case arp_mode_order:
            for (unsigned k = 0; k < range; ++k)
                for (auto n : *source) p.push_back(add_octaves(n, k));
            break;
        case arp_mode_randonce:
            append_up(p, sorted, range);
            // Fisher-Yates shuffle: each place from the end swaps with a random one at or before
            // it. The random state moves on, so another rebuild draws a new order.
            for (std::size_t i = p.size(); i >= 2; --i) std::swap(p[i - 1], p[next_random(arp.rng_state) % i]);
            break;
        case arp_mode_chord:
            // One entry per octave, from the lowest note; run_arp_clock takes only the octave from
            // it and fills in the chord.
            for (unsigned k = 0; k < range; ++k) p.push_back(add_octaves(sorted[0], k));
            break;
        default:  // up, random and phrase
            append_up(p, sorted, range);
            break;
    }

    const std::size_t e = p.size();
    if (range >= 2 && e > 0) {
        switch (s.octave_mode) {
            case arp_octave_updn:
                // Leaves out both ends, so the loop turns without repeating a note: 60 64 72 76
                // gains 72 64.
                if (e > 2) append_reversed(p, 1, e - 1);
                break;
            case arp_octave_alt:
                append_reversed(p, 0, e);
                break;
            case arp_octave_alt2:
                append_reversed(p, 0, e - 1);
                break;
            case arp_octave_random:
                // Each note keeps its pitch class and takes a random octave of the held chord.
                for (std::size_t i = 0; i < e; ++i) {
                    const unsigned octave = next_random(arp.rng_state) % range;
                    std::uint8_t base = sorted[0];
                    for (auto n : sorted)
                        if (n % 12 == p[i] % 12) {
                            base = n;
                            break;
                        }
                    // With 60 and 64 held over two octaves, 76 matches 64 by pitch class and
                    // becomes 64 or 76.
                    p[i] = add_octaves(base, octave);
                }
                break;
            default:
                break;
        }
    }

    const std::size_t full = p.size();
    if (s.length != 0 && full > 0) {
        if (s.length < full) {
            p.resize(s.length);
        } else {
            // Repeats the pattern up to the wanted length: three notes at length 8 give 1 2 3 1 2
            // 3 1 2.
            for (std::size_t i = full; i < s.length; ++i) p.push_back(p[i % full]);
        }
    }
    // A shorter pattern must not leave the position past its end: 5 in a new pattern of 3 becomes
    // 2.
    arp.position = p.empty() ? 0 : arp.position % p.size();
}

void refresh_arp_settings(Arpeggiator& arp, const ArpSettings& settings) {
    // Must compare before the assignment overwrites the old settings.
    const bool rebuild = shape_changed(arp.settings, settings);
    arp.settings = settings;
    if (rebuild) rebuild_arp_pattern(arp);
}

void arp_press(Arpeggiator& arp, std::uint8_t note) {
    // The first key after all were up starts a new chord. Until then chord_notes also keeps
    // released keys, so latch can restore the whole chord.
    if (arp.held_notes.empty()) arp.chord_notes.clear();
    if (!arp.held_notes.contains(note)) arp.held_notes.push_back(note);
    if (!arp.chord_notes.contains(note)) arp.chord_notes.push_back(note);
    arp.latched_notes.clear();
    const bool was_running = arp.running;
    arp.running = true;
    rebuild_arp_pattern(arp);
    // Keys added while running keep the beat; a fresh start sets the countdown to 0, so the next
    // clock call fires at once.
    if (!was_running) {
        arp.position = 0;
        arp.countdown = 0;
    }
}

void arp_release(Arpeggiator& arp, std::uint8_t note) {
    arp.held_notes.erase_if([note](std::uint8_t n) { return n == note; });
    if (arp.held_notes.empty()) {
        if (!arp.settings.latch) {
            arp.running = false;
            arp.latched_notes.clear();
        } else if (arp.latched_notes.empty()) {
            // Latch keeps the whole chord that was played, not just the last key to go up.
            arp.latched_notes = arp.chord_notes;
        }
    }
    rebuild_arp_pattern(arp);
}

void arp_clear(Arpeggiator& arp) {
    arp.held_notes.clear();
    arp.latched_notes.clear();
    arp.chord_notes.clear();
    arp.running = false;
    rebuild_arp_pattern(arp);
}

void run_arp_clock(Arpeggiator& arp, std::uint64_t frames, ArpSteps& steps) {
    steps.clear();
    const ArpSettings& s = arp.settings;
    if (!s.enabled || !arp.running || arp.pattern.empty()) return;
    // Frames per step: one beat at tempo 120 and 48000 Hz is 60 / 120 * 48000 = 24000.
    const float step = division_beats(s.division) * 60.0f / std::clamp(s.tempo, 30.0f, 240.0f) * arp.sample_rate;
    const float swing = std::clamp(s.swing, 25.0f, 75.0f) / 50.0f;
    const float gate = std::clamp(s.gate, 5.0f, 150.0f) / 100.0f;
    std::uint64_t remaining = frames;
    std::size_t fired = 0;
    while (true) {
        // Carries the unused wait into the next call. With countdown 100 and 256 frames, a step
        // fires, 156 frames remain, and a new countdown of 24000 ends at 23844.
        if (remaining < arp.countdown) {
            arp.countdown -= remaining;
            return;
        }
        ArpStep out;
        const std::size_t length = arp.pattern.size();
        if (s.mode == arp_mode_random) {
            out.notes[out.count++] = arp.pattern[next_random(arp.rng_state) % length];
        } else {
            const std::uint8_t root = arp.pattern[arp.position];
            if (s.mode == arp_mode_chord) {
                const NoteList* chord = !arp.held_notes.empty() ? &arp.held_notes
                                        : (s.latch && !arp.latched_notes.empty()) ? &arp.latched_notes
                                                                                   : nullptr;
                if (chord) {
                    // Flags by note number merge duplicates and give ascending order. Root 72 with
                    // 60 64 67 held gives 72 76 79.
                    std::array<bool, 128> present{};
                    for (auto n : *chord) present[std::min(127, 12 * (root / 12) + n % 12)] = true;
                    for (int n = 0; n < 128; ++n)
                        if (present[static_cast<std::size_t>(n)] && out.count < arp_chord_notes)
                            out.notes[out.count++] = static_cast<std::uint8_t>(n);
                }
            } else {
                out.notes[out.count++] = root;
            }
        }
        unsigned repeats = 1;
        // The draw happens only when ratchet and chance are both above 0; u runs from 0 to 100, so
        // a chance of 100 always passes.
        if (s.ratchet > 0.0f && s.chance > 0.0f) {
            const float u = static_cast<float>(next_random(arp.rng_state)) * 0x1p-32f * 100.0f;
            if (s.chance >= u) repeats = s.ratchet < 48.0f ? 2 : s.ratchet < 96.0f ? 4 : 8;
        }
        // Even positions take the swing factor and odd ones its complement to 2, so a pair still
        // lasts two steps: swing 60 gives 1.2 and 0.8.
        const float factor = std::clamp(arp.position % 2 == 0 ? swing : 2.0f - swing, 0.5f, 1.5f);
        const auto step_length = static_cast<std::uint64_t>(std::max(16.0f, factor * step));
        // The gate applies to one repeat: 24000 frames in 4 repeats at 50 percent give 3000.
        out.gate = static_cast<std::uint64_t>(
            std::max(4.0f, static_cast<float>(step_length / repeats) * gate));
        arp.ratchet_pending = static_cast<std::uint8_t>(repeats - 1);
        arp.position = (arp.position + 1) % length;
        steps.push_back(out);
        // Bounds the work of one call; steps last at least 16 frames, so fewer than 8192 frames
        // cannot reach it.
        if (++fired > 512) return;
        // Subtracts the wait that led to this step, so it must come before the countdown is
        // replaced.
        remaining -= arp.countdown;
        arp.countdown = step_length;
        if (remaining == 0) return;
    }
}

}  // namespace tamberline::engine
