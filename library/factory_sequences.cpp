/*
 * Composes step-sequencer patterns from genre styles with a seeded generator, and converts between
 * bank positions and text ids. For each pattern a rhythm is drawn first, then a melody over its
 * sounding steps, then the lead, pulse and odd-length tracks are filled in that order. All these
 * stages share one generator by reference, so an added, removed or moved draw changes everything
 * after it within that pattern, but no other pattern. The finished bank is built once and shared.
 */
#include "library/factory_sequences.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/numeric/splitmix64.hpp"
#include "library/genre_styles.hpp"

namespace tamberline::library {
namespace {

using params::SeqDto;
using params::SeqStepDto;
using params::SeqTrackDto;

// Every draw of one pattern comes from its own generator, in a fixed order: the bank's content
// depends on that order, so each draw below stands exactly where the pattern needs it.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}

    // 0 <= u < 1 from the top 24 bits.
    float unit() { return static_cast<float>(engine::splitmix64(state_) >> 40) * 0x1p-24f; }

    // Returns an index below n. With n = 4, u = 0.6 gives 2.4 and so index 2. For n = 0 the answer
    // is 0, so pick_from must be given a list that is not empty.
    std::size_t pick(std::size_t n) {
        const float x = static_cast<float>(n) * unit();
        if (!(x > 0.0f)) return 0;
        return std::min(static_cast<std::size_t>(x), n - 1);
    }

    template <class List>
    auto pick_from(const List& list) {
        return list[pick(list.size())];
    }

    float range(float lo, float hi) {
        const float span = hi - lo;
        return lo + span * unit();
    }

    // The comparison is strict and u stays below 1, so p = 0 never succeeds and p = 1 always does.
    // A draw is used up either way.
    bool chance(float p) { return p > unit(); }

private:
    std::uint64_t state_;
};

// Both numbers are raised by one so that genre 0 and index 0 still contribute to the seed. It
// depends only on the position, so reordering the genres changes their patterns.
std::uint64_t pattern_seed(std::uint64_t genre, std::uint64_t index) {
    const std::uint64_t genre_seed = ((genre + 1) << 32) ^ 0x9E3779B97F4A7C15ull;
    return genre_seed ^ ((index + 1) * 0xBF58476D1CE4E5B9ull);
}

// The scale degree d (any integer) as semitones: octaves above and below repeat the scale.
int degree(const GenreStyle& style, int d) {
    const int s = static_cast<int>(style.scale.size());
    // Division rounded down, since C++ rounds toward zero. With seven notes, d = -1 gives q = -1
    // and the scale's last note an octave lower; d = 9 gives q = 1 and note 2 an octave higher.
    const int q = d >= 0 ? d / s : -((-d + s - 1) / s);
    return style.scale[static_cast<std::size_t>(d - q * s)] + 12 * q;
}

// Moves by whole octaves into -24..24, which keeps the note's pitch class: 31 becomes 19.
int fold(int x) {
    while (x > 24) x -= 12;
    while (x < -24) x += 12;
    return x;
}

float clamp_velocity(float v) { return std::clamp(v, 0.05f, 1.0f); }
float clamp_gate(float g) { return std::clamp(g, 5.0f, 150.0f); }

// Patterns repeat every 16 steps, and a text shorter than 16 leaves the remaining steps off.
bool is_on(std::string_view pattern, std::size_t k) {
    const std::size_t at = k % 16;
    return at < pattern.size() && pattern[at] == 'x';
}

std::vector<int> bass_line(const GenreStyle& style, const std::vector<bool>& on, Draws& draw) {
    std::vector<int> notes(on.size(), 0);
    // Repeated entries act as weights: 12 comes up half the time, 7 and 0 a quarter each.
    const int second = draw.pick_from(std::array{12, 12, 7, 0});
    for (std::size_t k = 0; k < on.size(); ++k) {
        if (!on[k]) continue;
        // Drawn before the test of k, so steps on a multiple of 8, which always take the root, use
        // up a draw as well.
        const float u = draw.unit();
        if (k % 8 == 0 || u < 0.5f) notes[k] = 0;
        else if (u < 0.72f) notes[k] = second;
        else if (u < 0.85f) notes[k] = degree(style, draw.pick_from(std::array{1, 2, 3, 4}));
        else notes[k] = degree(style, -draw.pick_from(std::array{1, 2}));
    }
    return notes;
}

std::vector<int> arpeggio(const GenreStyle& style, const std::vector<bool>& on, Draws& draw) {
    enum Order { up, down, up_down, pedal };
    // Scale degrees 0, 2, 4 and 7: in a seven-note scale a stacked triad plus the octave.
    const int chord[] = {degree(style, 0), degree(style, 2), degree(style, 4), degree(style, 7)};
    const auto order = draw.pick_from(std::array{up, down, up_down, pedal});
    const int octaves = draw.pick_from(std::array{1, 2});
    std::vector<int> n;
    for (int o = 0; o < octaves; ++o)
        for (int c : chord) n.push_back(c + 12 * o);
    std::vector<int> u = n;
    // Appends the way back without either end note. Four notes give the order 0 1 2 3 2 1, six in
    // all, so the turning points are not struck twice. The vector holds at least four notes, so
    // the unsigned start cannot wrap.
    for (std::size_t i = n.size() - 2; i >= 1; --i) u.push_back(n[i]);

    std::vector<int> notes(on.size(), 0);
    // Counts sounding steps only, so rests delay the figure instead of skipping notes of it.
    std::size_t j = 0;
    for (std::size_t k = 0; k < on.size(); ++k) {
        if (!on[k]) continue;
        switch (order) {
        case up: notes[k] = n[j % n.size()]; break;
        case down: notes[k] = n[n.size() - 1 - j % n.size()]; break;
        case up_down: notes[k] = u[j % u.size()]; break;
        // The root alternates with a moving note: for j = 0 to 5 and four chord notes the result
        // is root, n[1], root, n[2], root, n[3].
        case pedal: notes[k] = j % 2 == 0 ? 0 : n[(j / 2 + 1) % n.size()]; break;
        }
        ++j;
    }
    if (on.size() > 16) {
        // Steps from 16 on move together to another degree, which gives a longer pattern a change
        // of harmony. The last choice is the sixth scale note placed an octave down.
        const int shift = draw.pick_from(std::array{degree(style, 3), degree(style, -1), degree(style, 5) - 12});
        for (std::size_t k = 16; k < on.size(); ++k) notes[k] += shift;  // off-steps too
    }
    return notes;
}

std::vector<int> scale_walk(const GenreStyle& style, const std::vector<bool>& on, Draws& draw) {
    const bool acid_octaves = style.name == "Acid";
    std::vector<int> notes(on.size(), 0);
    int position = 0;
    for (std::size_t k = 0; k < on.size(); ++k) {
        if (!on[k]) continue;
        const float u = draw.unit();
        // One step down or up at 30 % each, two steps up or down at 12 % each, otherwise the note
        // repeats.
        const int move = u < 0.3f ? -1 : u < 0.6f ? 1 : u < 0.72f ? 2 : u < 0.84f ? -2 : 0;
        // Limits the scale position, not the semitones, so the walk cannot drift away; at a limit
        // a move outward repeats the note.
        position = std::clamp(position + move, -4, 9);
        notes[k] = degree(style, position);
        // The style test comes first, so other genres make no draw here.
        if (acid_octaves && draw.unit() < 0.22f) notes[k] += 12;
    }
    return notes;
}

std::vector<int> drone(const GenreStyle& style, const std::vector<bool>& on, Draws& draw) {
    // The root has half the weight; the other two choices are the third and fifth notes of the
    // scale.
    const int base = draw.pick_from(std::array{0, 0, degree(style, 2), degree(style, 4)});
    std::vector<int> notes(on.size(), 0);
    for (std::size_t k = 0; k < on.size(); ++k)
        if (on[k]) notes[k] = draw.unit() < 0.18f ? base + 7 : base;
    return notes;
}

enum class ModShape { none, rising, falling, alternating, random };

// `notes` must be as long as `on`, and the track must have at least that many steps. Velocity,
// gate and modulation are written on silent steps too, while ratchet, nudge and chance keep their
// defaults there.
void fill_lead_track(const GenreStyle& style, SeqTrackDto& track, const std::vector<bool>& on,
                     const std::vector<int>& notes, ModShape shape, Draws& draw) {
    const std::size_t length = on.size();
    track.on = true;
    track.length = length;
    // At least 1, so the ramps below never divide by zero, even for a single step.
    const float last = static_cast<float>(std::max<std::size_t>(length, 2) - 1);
    for (std::size_t m = 0; m < length; ++m) {
        SeqStepDto& step = track.steps[m];
        const float vu = draw.unit();
        const float gu = draw.unit();
        // Every fourth step is accented, at 0.88 to 1.0; the others stay between 0.6 and 0.84.
        step.velocity = clamp_velocity(m % 4 == 0 ? 0.88f + (1.0f - 0.88f) * vu : 0.6f + (0.84f - 0.6f) * vu);
        step.gate = clamp_gate(style.gateMin + (style.gateMax - style.gateMin) * gu);
        if (on[m]) {
            step.ratchet = draw.chance(style.ratchetRate) ? static_cast<float>(draw.pick_from(std::array{2, 2, 3, 4}))
                                                          : 1.0f;
            // Only odd steps are shifted, in whole units. A style without nudge makes no draw.
            step.nudge = style.nudgeMax > 0.0f && m % 2 == 1 ? std::round(draw.unit() * style.nudgeMax) : 0.0f;
            // Steps on the beat are never given a reduced chance, so the pulse stays dependable.
            if (m % 4 != 0 && draw.chance(style.chanceRate))
                step.chance = static_cast<float>(draw.pick_from(std::array{50, 66, 75}));
        }
        const float at = static_cast<float>(m);
        switch (shape) {
        case ModShape::none: step.modValue = 0.0f; break;
        // Runs from -1 on the first step to 1 on the last: with 16 steps, m = 3 gives (3 / 15) * 2
        // - 1 = -0.6.
        case ModShape::rising: step.modValue = (at / last) * 2.0f - 1.0f; break;
        case ModShape::falling: step.modValue = 1.0f - (at / last) * 2.0f; break;
        case ModShape::alternating: step.modValue = m % 2 == 0 ? 0.8f : -0.8f; break;
        // Rounded to quarters: u = 0.7 gives 0.4, scaled to 1.6, rounded to 2, stored as 0.5.
        case ModShape::random: step.modValue = std::round((draw.unit() * 2.0f - 1.0f) * 4.0f) * 0.25f; break;
        }
        step.on = on[m];
        step.note = static_cast<float>(notes[m]);
    }
}

void fill_pulse_track(const GenreStyle& style, SeqTrackDto& track, Draws& draw) {
    // A style without pulse patterns returns before drawing; otherwise the track is used about 80
    // % of the time and keeps its defaults in the rest.
    if (style.pulsePatterns.empty() || draw.unit() >= 0.8f) return;
    const std::string_view pattern = draw.pick_from(style.pulsePatterns);
    const int note = fold(draw.pick_from(std::array{12, 7, 12, 24, degree(style, 4)}));
    const bool rolls = style.name == "Trap";
    track.on = true;
    track.length = 16;
    for (std::size_t m = 0; m < 16; ++m) {
        SeqStepDto& step = track.steps[m];
        step.on = is_on(pattern, m);
        step.velocity = clamp_velocity(draw.range(0.5f, 0.7f));
        step.gate = clamp_gate(draw.range(20.0f, 45.0f));
        if (rolls && step.on && draw.unit() < 0.3f) step.ratchet = static_cast<float>(draw.pick_from(std::array{2, 3, 4}));
        step.note = static_cast<float>(note);
    }
}

void fill_odd_track(const GenreStyle& style, SeqTrackDto& track, Draws& draw) {
    // As above, with a 60 % chance.
    if (style.oddLengths.empty() || draw.unit() >= 0.6f) return;
    const int length = draw.pick_from(style.oddLengths);
    track.on = true;
    track.length = static_cast<std::uint64_t>(length);
    const int raw = degree(style, draw.pick_from(std::array{2, 4, 7}));
    SeqStepDto& first = track.steps[0];
    first.on = true;
    first.note = static_cast<float>(fold(raw));
    first.velocity = 0.55f;
    first.gate = clamp_gate(draw.range(20.0f, 50.0f));
    // Five steps or more leave room for a second, softer hit at the rounded-down middle, step 3 of
    // 7. It sounds an octave higher unless folding brings it back.
    if (length >= 5) {
        SeqStepDto& middle = track.steps[static_cast<std::size_t>(length / 2)];
        middle.on = true;
        middle.note = static_cast<float>(fold(raw + 12));
        middle.velocity = 0.45f;
        middle.gate = clamp_gate(draw.range(20.0f, 40.0f));
    }
}

FactorySequence generate(const GenreStyle& style, std::size_t genre, std::size_t index) {
    Draws draw(pattern_seed(genre, index));
    SeqDto seq = params::default_seq();
    seq.enabled = true;
    seq.division = static_cast<std::uint64_t>(style.division);
    seq.swing = style.swing;

    const auto length = static_cast<std::size_t>(draw.pick_from(style.lengths));
    const std::string_view a = draw.pick_from(style.patterns);
    // Drawn even when the pattern has no second half, so the later draws keep their place in the
    // stream.
    const std::string_view b = draw.pick_from(style.patterns);
    std::vector<bool> on(length);
    for (std::size_t k = 0; k < length; ++k) on[k] = is_on(k < 16 ? a : b, k);

    std::vector<int> notes;
    switch (style.melodyStyle) {
    case MelodyStyle::bass_line: notes = bass_line(style, on, draw); break;
    case MelodyStyle::arpeggio: notes = arpeggio(style, on, draw); break;
    case MelodyStyle::scale_walk: notes = scale_walk(style, on, draw); break;
    case MelodyStyle::drone: notes = drone(style, on, draw); break;
    }
    // Melodies may leave the range through octave doubling and shifts, so folding comes last,
    // before the notes reach the track.
    for (int& note : notes) note = fold(note);

    const auto shape = draw.pick_from(std::array{ModShape::none, ModShape::none, ModShape::rising, ModShape::falling,
                                                 ModShape::alternating, ModShape::random});
    fill_lead_track(style, seq.tracks[0], on, notes, shape, draw);
    fill_pulse_track(style, seq.tracks[1], draw);
    fill_odd_track(style, seq.tracks[2], draw);

    // Only arpeggios reach the draw, and about 12 % of them run back and forth.
    seq.direction = style.melodyStyle == MelodyStyle::arpeggio && draw.unit() < 0.12f ? "pingpong" : "forward";
    // Five first words by five second words name the 25 patterns of a genre without reusing a
    // pair: index 7 takes first word 1 and second word 2.
    std::string name(style.firstWords[index / 5]);
    name += ' ';
    name += style.secondWords[index % 5];
    seq.name = name;
    seq.origin = "factory";
    return {std::move(name), std::string(style.name), std::move(seq)};
}

}  // namespace

FactorySequenceBank build_factory_sequences() {
    FactorySequenceBank bank;
    const auto styles = genre_styles();
    bank.reserve(styles.size() * sequences_per_genre);
    for (std::size_t g = 0; g < styles.size(); ++g)
        for (std::size_t i = 0; i < sequences_per_genre; ++i) bank.push_back(generate(styles[g], g, i));
    return bank;
}

const FactorySequenceBank& factory_sequence_bank() {
    static const FactorySequenceBank bank = build_factory_sequences();
    return bank;
}

// Accepts "factory:+007" as 7. The value is not compared with the bank's size, so a caller must do
// that before using it as a position.
std::optional<std::uint64_t> factory_sequence_index(std::string_view id) {
    constexpr std::string_view prefix = "factory:";
    if (!id.starts_with(prefix)) return std::nullopt;
    std::string_view digits = id.substr(prefix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Only digits are left at this point, so the failure caught here is a number beyond 64 bits.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string factory_sequence_id(std::size_t index) { return "factory:" + std::to_string(index); }

}  // namespace tamberline::library
