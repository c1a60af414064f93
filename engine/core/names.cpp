/*
 * Turns setting words into small numeric codes and tuning names into tables of cents. Each code
 * parser hands its own word table to match, which scans it with an ASCII-only case fold. They
 * differ in how they treat blanks first: some compare the text as it stands, some trim its ends,
 * and parse_mod_dest drops blanks everywhere. White space is recognised directly in the UTF-8
 * bytes, so nothing is decoded or allocated.
 */
#include "engine/core/names.hpp"

#include <cmath>
#include <cstddef>
#include <span>

namespace tamberline::engine {

namespace {

// One accepted spelling and its code; aliases are separate entries that share a code.
struct Word {
    std::string_view word;
    std::uint8_t code;
};

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Both sides are folded, so table words may contain capitals, as "delayAttack" does. Bytes outside
// A-Z must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Returns the code of the first entry that matches. The tables' codes stay below the value that
// stands for unknown, and a new entry must keep it so: 255 by default, but only 2 for the wah
// modes.
std::uint8_t match(std::span<const Word> words, std::string_view text, std::uint8_t unknown = unknown_code) {
    for (const Word& w : words) {
        if (equal_ignoring_ascii_case(w.word, text)) return w.code;
    }
    return unknown;
}

// Length in bytes of the Unicode white-space character at text[i], or 0 when there is none.
// The set: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
std::size_t white_space_at(std::string_view text, std::size_t i) {
    // Reading past the end yields 0, which fits none of the sequences below, so a character cut
    // off at the end of the text is not taken for white space. The cast matters where char is
    // signed: 0xC2 would otherwise come out negative.
    const auto byte = [&](std::size_t k) -> unsigned { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const unsigned b0 = byte(0);
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
    if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;
    // U+2000..U+200A, U+2028, U+2029 and U+202F share the lead bytes E2 80, so the third byte
    // decides: E2 80 A8 is U+2028.
    if (b0 == 0xE2 && byte(1) == 0x80) {
        const unsigned b2 = byte(2);
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
    }
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
    return 0;
}

// Length of the white-space character that ends text, or 0.
std::size_t white_space_before_end(std::string_view text) {
    for (std::size_t len = 1; len <= 3 && len <= text.size(); ++len) {
        // The length must equal the distance to the end. For " a", len 2 finds a space of length
        // 1, which does not end the text, so nothing is trimmed.
        if (white_space_at(text, text.size() - len) == len) return len;
    }
    return 0;
}

constexpr Word arp_octave_modes[] = {{"up", 0}, {"dn", 1}, {"updn", 2}, {"alt", 3}, {"alt2", 4}, {"random", 5}};
constexpr Word noise_kinds[] = {{"white", 0}, {"pink", 1},   {"brown", 2},  {"grey", 3},
                                {"blue", 4},  {"violet", 5}, {"velvet", 6}, {"crackle", 7}};
constexpr Word stage_loops[] = {{"delayAttack", 0}, {"delayHold", 1}, {"delayDecay", 2}};
constexpr Word reverb_types[] = {{"room", 0}, {"hall", 1}, {"plate", 2}, {"chamber", 3}, {"shimmer", 4}};
constexpr Word delay_pans[] = {{"off", 0}, {"bounce", 1}, {"pan", 2}};
constexpr Word wah_modes[] = {{"auto", 0}, {"manual", 1}};
constexpr Word pitch_modes[] = {{"semitone", 0}, {"ratio", 1}, {"frequency", 2}};
constexpr Word env_sources[] = {{"self", 0}, {"env1", 1}, {"env2", 2}, {"env3", 3}};
constexpr Word arp_modes[] = {{"up", 0},       {"down", 1},   {"updn", 2},  {"upanddn", 3}, {"order", 4},
                              {"randonce", 5}, {"random", 6}, {"chord", 7}, {"phrase", 8}};
constexpr Word trig_syncs[] = {{"poly", 0}, {"single", 1}, {"off", 2}};
// The empty word makes an empty or all-blank text mean code 0 instead of unknown.
constexpr Word mod_dests[] = {{"off", 0},   {"", 0},     {"pitch", 1}, {"cutoff", 2}, {"reso", 3},
                              {"resonance", 3}, {"level", 4}, {"vca", 4}, {"gain", 4}, {"pan", 5},
                              {"wave", 6},  {"scan", 6}, {"wavescan", 6}};
constexpr Word filter_models[] = {{"mini", 0}, {"moog", 0},  {"minimoog", 0}, {"sem", 1},  {"oberheim", 1},
                                  {"303", 2},  {"tb303", 2}, {"acid", 2},     {"arp", 3},  {"arp2600", 3}};
constexpr Word seq_directions[] = {{"fwd", 0},      {"forward", 0},   {"back", 1},
                                   {"backward", 1}, {"reverse", 1},   {"pingpong", 2},
                                   {"ping-pong", 2}, {"pendulum", 2}, {"random", 3}};

// Sizes the buffer in parse_mod_dest, so it must grow if a longer word joins mod_dests.
constexpr std::size_t longest_word = 9;  // "resonance", the longest destination word

}  // namespace

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const std::size_t n = white_space_at(text, 0);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        const std::size_t n = white_space_before_end(text);
        if (n == 0) break;
        text.remove_suffix(n);
    }
    return text;
}

std::uint8_t parse_arp_octave_mode(std::string_view text) { return match(arp_octave_modes, text); }
std::uint8_t parse_noise_kind(std::string_view text) { return match(noise_kinds, text); }
std::uint8_t parse_stage_loop(std::string_view text) { return match(stage_loops, text); }
std::uint8_t parse_reverb_type(std::string_view text) { return match(reverb_types, text); }
std::uint8_t parse_delay_pan(std::string_view text) { return match(delay_pans, text); }
std::uint8_t parse_wah_mode(std::string_view text) { return match(wah_modes, text, unknown_wah_mode); }
std::uint8_t parse_pitch_mode(std::string_view text) { return match(pitch_modes, text); }
std::uint8_t parse_env_source(std::string_view text) { return match(env_sources, text); }
std::uint8_t parse_arp_mode(std::string_view text) { return match(arp_modes, text); }

std::uint8_t parse_trig_sync(std::string_view text) { return match(trig_syncs, text); }

// Non-ASCII letters may stand in the text, but none of them lower-cases to a letter of these
// words, so folding A-Z alone gives the answers of full Unicode lower-casing.
std::uint8_t parse_mod_dest(std::string_view text) {
    // A text longer than every word once its blanks are gone is unknown: a fixed buffer will do.
    char kept[longest_word + 1];
    // kept is not initialised; only its first count bytes are ever read.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Steps over all bytes of a multi-byte blank at once, so "wave scan" becomes "wavescan"
        // and gives 6, whichever kind of space it holds.
        if (const std::size_t n = white_space_at(text, i)) {
            i += n;
            continue;
        }
        // The buffer has one byte more than the longest word. Ten kept bytes still reach match and
        // fail there on length; an eleventh ends the parse here.
        if (count == sizeof kept) return unknown_code;
        kept[count++] = text[i++];
    }
    return match(mod_dests, std::string_view(kept, count));
}

std::uint8_t parse_filter_model(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    // Blank text is unknown here, unlike in parse_mod_dest, where it gives 0.
    return t.empty() ? unknown_code : match(filter_models, t);
}

std::uint8_t parse_seq_direction(std::string_view text) {
    // Only the ends are trimmed, so "ping-pong" is known but "ping pong" is not.
    const std::string_view t = trim_white_space(text);
    return t.empty() ? unknown_code : match(seq_directions, t);
}

// Offsets that turn equal-tempered degrees into simple ratios: degree 7 becomes 701.955 cents, the
// ratio 3/2, and degree 4 becomes 386.314 cents, the ratio 5/4.
const TuningTable& just_tuning() {
    static constexpr TuningTable table{0.0f,       11.731285f, 3.910002f,  15.641287f, -13.686286f, -1.955001f,
                                       -9.776284f, 1.955001f,  13.686286f, -15.641287f, 17.596288f, -11.731285f};
    return table;
}

// Each offset is a multiple of 1.955 cents, the excess of a pure fifth over 700, for a chain from
// five fifths below the root to six above: degree 2 is two fifths up, so 3.91.
const TuningTable& pythagorean_tuning() {
    static constexpr TuningTable table{0.0f,       -9.775004f, 3.910002f, -5.865003f, 7.820003f,  -1.955001f,
                                       11.730005f, 1.955001f,  -7.820003f, 5.865003f, -3.910002f, 9.775004f};
    return table;
}

const TuningTable& werckmeister_tuning() {
    static constexpr TuningTable table{0.0f,        -9.775004f, -7.820003f, -5.865003f, -9.775004f,  -1.955001f,
                                       -11.730005f, -3.910002f, -7.820003f, -11.730005f, -3.910002f, -7.820003f};
    return table;
}

// Degrees 4 and 11 sit a quarter tone low, at 350 and 1050 cents; the others stay equal-tempered.
const TuningTable& rast_tuning() {
    static constexpr TuningTable table{0.0f, 0.0f, 0.0f, 0.0f, -50.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -50.0f};
    return table;
}

TuningTable meantone_tuning() {
    constexpr double fifth = 696.5784284662086;
    TuningTable table{};
    // Twelve consecutive fifths reach each degree exactly once, because 7 and 12 share no factor.
    // The bounds choose which fifths are used: three below the root and eight above.
    for (int k = -3; k <= 8; ++k) {
        double pitch = std::fmod(static_cast<double>(k) * fifth, 1200.0);
        // fmod keeps the sign of its first argument, so fifths below the root need lifting into
        // the octave. For k = -1, -696.578 becomes 503.422; the degree is 5 and the offset about
        // 3.42 cents.
        if (pitch < 0.0) pitch += 1200.0;
        const int degree = ((7 * k) % 12 + 12) % 12;
        table[static_cast<std::size_t>(degree)] = static_cast<float>(pitch - 100.0 * degree);
    }
    return table;
}

std::optional<TuningTable> parse_tuning(std::string_view text) {
    const std::string_view t = trim_white_space(text);
    // An empty result would mean an unknown name, so equal temperament is returned as a table of
    // zeros.
    if (t.empty() || equal_ignoring_ascii_case(t, "equal")) return TuningTable{};
    if (equal_ignoring_ascii_case(t, "just")) return just_tuning();
    if (equal_ignoring_ascii_case(t, "pythagorean")) return pythagorean_tuning();
    if (equal_ignoring_ascii_case(t, "meantone")) return meantone_tuning();
    if (equal_ignoring_ascii_case(t, "werckmeister")) return werckmeister_tuning();
    if (equal_ignoring_ascii_case(t, "rast")) return rast_tuning();
    return std::nullopt;
}

}  // namespace tamberline::engine
