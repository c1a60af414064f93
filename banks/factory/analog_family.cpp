// The Pure Analog family: up to three basic shapes into one analog filter circuit per entry,
// grouped by twelve categories, varied by a hash of the row and the index within it.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>

#include "banks/factory/generator.hpp"
#include "banks/factory/preset_finishing.hpp"

namespace tamberline::banks {

namespace {

// One category and the words its entries are named from. The words also act as switches:
// analog_entry tests for "Inverse" and for several drum words, so renaming one can change the
// sound as well as the label.
struct AnalogRow {
    std::string_view category;
    std::vector<std::string_view> words;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A row's position feeds the hash, so moving a row changes the draws of its entries and pairs it
// with another count in append_pure_analog_family.
const std::array<AnalogRow, 12>& analog_rows() {
    static const std::array<AnalogRow, 12> rows{{
        {"Bass", {"Round", "Fat", "Punch", "Rubber", "Taut", "Deep", "Snap", "Growl", "Thump", "Pluck", "Wide", "Dark",
                  "Bright", "Funk", "Sub", "Hollow", "Bite", "Smooth", "Hard", "Soft", "Buzz", "Velvet", "Iron", "Warm"}},
        {"Lead", {"Solo", "Scream", "Glide", "Sharp", "Flute", "Sync", "Sweet", "Whistle", "Edge", "Cry", "Silver",
                  "Brass", "Thin", "Fat", "Saw", "Square", "Hollow", "Bright", "Dark", "Wild"}},
        {"Brass", {"Stab", "Swell", "Section", "Horn", "Fanfare", "Bold", "Soft", "Mellow", "Bright", "Blat", "Rasp",
                   "Warm", "Big", "Low", "Tight", "Slow", "Open", "Inverse"}},
        {"Strings", {"Ensemble", "Section", "Slow", "Bright", "Dark", "Warm", "Thin", "Wide", "Soft", "Lush", "Cold",
                     "Old", "Silk", "High", "Low", "Inverse"}},
        {"Pad", {"Warm", "Glass", "Dust", "Velvet", "Slow", "Breath", "Cloud", "Dark", "Bright", "Soft", "Wide", "Deep",
                 "Night", "Dawn", "Hollow", "Inverse", "Swell", "Haze"}},
        {"Keys", {"Clav", "Electric", "Tine", "Reed", "Bright", "Mellow", "Wood", "Hard", "Soft", "Funk", "Chime",
                  "Glass", "Dark", "Punch", "Round", "Thin"}},
        {"Organ", {"Combo", "Drawbar", "Church", "Reed", "Pipe", "Bright", "Mellow", "Full", "Thin", "Hollow", "Perc",
                   "Soft", "Buzz", "Flute"}},
        {"Stab", {"Hit", "Chord", "Rave", "Brass", "Short", "Sharp", "Dark", "Bright", "Funk", "Disco", "Punch", "Snap",
                  "Tight", "Fat", "Bite", "Inverse"}},
        {"Pluck", {"Harp", "Pizz", "Bell", "Click", "Wood", "Glass", "Soft", "Hard", "Short", "Long", "Dark", "Bright",
                   "Round", "Thin", "Koto", "Drop"}},
        {"Arp", {"Run", "Climb", "Spiral", "Bounce", "Ripple", "Pulse", "Cascade", "Ladder", "Stream", "Sparkle", "Chase",
                 "Wave", "Rise", "Fall", "Swirl", "Step", "Tick", "Glint"}},
        {"Sequence", {"Berlin", "Motor", "Pulse", "Drive", "Acid", "Loop", "Train", "Engine", "Night", "Tension", "Gate",
                      "Machine"}},
        {"Drums", {"Kick", "Deep Kick", "Short Kick", "Tom Low", "Tom Mid", "Tom High", "Zap", "Blip", "Click", "Thud",
                   "Boom", "Laser Tom"}},
    }};
    return rows;
}

// model goes into the settings and is compared with "acid"; shown appears only in names and
// descriptions.
struct Circuit {
    std::string_view model;
    std::string_view shown;
};
constexpr std::array<Circuit, 4> circuits{{{"mini", "Moog"}, {"sem", "SEM"}, {"arp", "ARP"}, {"acid", "303"}}};
// The order matters: oscillator 1 picks among the first three, so sine is open only to oscillators
// 2 and 3, which pick among all four.
constexpr std::array<std::string_view, 4> shapes{"saw", "square", "triangle", "sine"};

// Independent draws of one entry, one per constant.
class EntryDraw {
public:
    // Both products wrap modulo 2^32. No state advances between draws, so the same constant gives
    // the same value again, and skipping or reordering draws leaves the others unchanged.
    EntryDraw(std::uint32_t row, std::uint32_t index) : base_((index * 0x85EBCA6Bu) ^ (row * 0x9E3779B9u)) {}
    // Keeps the last four decimal digits of the hash: 1234567 becomes 4567 and then 0.4567. The
    // result runs from 0 to 0.9999 and never reaches 1.
    float operator()(std::uint32_t constant) const {
        return static_cast<float>(mix32(base_ ^ constant) % 10000u) / 10000.0f;
    }

private:
    std::uint32_t base_;
};

// Cuts off the fraction to get an index: pick(4, 2.7) is 2. The min holds the result below n; v
// must not be negative and n must not be zero.
std::size_t pick(std::size_t n, float v) { return std::min(static_cast<std::size_t>(v), n - 1); }

// c + d * u, in that order.
float span(float c, float d, float u) { return u * d + c; }

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool one_of(std::string_view text, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), text) != set.end();
}

// Each pair of blanks becomes one in a single pass, so three in a row would come out as two. The
// names built here hold at most one pair.
std::string collapse_double_blanks(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

OscSpec shape_osc(std::string_view source, std::int32_t octave, float tune, float level, float width) {
    OscSpec o;
    o.source = source;
    o.octave = octave;
    o.tune = tune;
    o.level = level;
    o.width = width;
    return o;
}

struct Octaves {
    std::int32_t o1, o2, o3;
};

Octaves octaves_for(std::string_view c, const EntryDraw& u) {
    const std::size_t a = pick(3, 3 * u(0x620E4574u));
    const std::size_t b = pick(3, 3 * u(0x24D91B23u));
    if (c == "Pad" || c == "Strings") return {0, std::array{0, 1, -1}[a], std::array{1, 0, 2}[b]};
    if (c == "Bass") return {-1, std::array{-1, -2, 0}[a], std::array{-2, -1, -1}[b]};
    if (c == "Organ") return {0, 1, u(0x620E4574u) < 0.5f ? 2 : -1};
    if (c == "Sequence") return {-1, u(0x620E4574u) < 0.5f ? -1 : 0, u(0x24D91B23u) < 0.5f ? 0 : -2};
    return {0, std::array{0, 1, -1}[a], std::array{1, -1, 2}[b]};
}

// About half of the calls stay at 64; the others fall from 8 to just under 40. Both numbers passed
// in are draw constants, and each oscillator has its own pair.
float pulse_width(const EntryDraw& u, std::uint32_t chance, std::uint32_t value) {
    return u(chance) < 0.5f ? span(8, 32, u(value)) : 64.0f;
}

BankEntry analog_entry(std::uint32_t r, std::uint32_t j, const AnalogRow& row) {
    const EntryDraw u(r, j);
    const std::string_view c = row.category;
    // The modulo needs a list that isn't empty. Word and circuit both follow j: in Bass, entry 5
    // is "Deep" with circuit 5 % 4 = 1, the SEM.
    const std::string_view w = row.words[j % row.words.size()];
    const Circuit& circuit = circuits[j % 4];
    const bool drums = c == "Drums";
    const bool inverse = w == "Inverse";
    // Boom and Thud count as kicks and Laser Tom as a zap; the other toms and Click are neither
    // and take the plain drum values further down.
    const bool kick = drums && (contains(w, "Kick") || w == "Boom" || w == "Thud");
    const bool zap = drums && (contains(w, "Zap") || contains(w, "Blip") || contains(w, "Laser"));
    const bool sustained = one_of(c, {"Pad", "Lead", "Brass", "Organ", "Strings"});

    BankEntry entry;
    // Drums leave out the category, which puts two blanks side by side before the bracket;
    // collapsing them gives "Kick (Moog)".
    entry.name = collapse_double_blanks(std::string(w) + " " + std::string(drums ? "" : c) + " (" +
                                        std::string(circuit.shown) + ")");
    entry.category = "Pure Analog/" + std::string(c);
    entry.mood = one_of(c, {"Bass", "Stab", "Drums"}) ? "Aggressive"
                 : one_of(c, {"Lead", "Arp", "Sequence"}) ? "Bright"
                                                          : "Warm";
    entry.description = "Pure analog " + lower_ascii(c) + ": three classic oscillators straight into the " +
                        std::string(circuit.shown) + " circuit, its own resonance and filter envelope" +
                        (inverse ? " (inverted)" : "") + ", the Analog drive on, no effects.";
    if (circuit.model == "acid") entry.description += " The 303 circuit's squelch.";

    PresetSettings& s = entry.settings;
    // Oscillators.
    const float d = span(3, 9, u(0x43AE33F0u));
    const Octaves o = octaves_for(c, u);
    s.oscs.reserve(3);
    s.oscs.push_back(shape_osc(c == "Organ" ? "square" : shapes[pick(3, 3 * u(0x1BE653D7u))], o.o1, 0, 0.7f,
                               pulse_width(u, 0xB4E901E1u, 0x79B4D79Cu)));
    // Oscillator 2 is tuned up by d and oscillator 3 down by 0.6 of it, to opposite sides of
    // oscillator 1: d = 7.5 gives 7.5 and -4.5. The second argument of span is a width, not an
    // upper end, so d runs from 3 to just under 12.
    s.oscs.push_back(shape_osc(shapes[pick(4, 4 * u(0xDCB1E182u))], o.o2, d, span(0.3f, 0.3f, u(0xE964A8DEu)),
                               pulse_width(u, 0x3A46654Bu, 0xFF113B06u)));
    if (u(0xAA367E95u) < 0.75f)
        s.oscs.push_back(shape_osc(shapes[pick(4, 4 * u(0xA17CB7B9u))], o.o3, d * -0.6f,
                                   span(0.2f, 0.25f, u(0x6CC10C40u)), pulse_width(u, 0xC1DCC93Du, 0x826F9EE8u)));
    else
        s.oscs.emplace_back();

    // Oscillator 2 variant.
    bool synced = false;
    // One draw splits the entries, so at most one variant applies: FM below 0.14, sync below 0.26,
    // ring modulation below 0.4, otherwise none. Oscillator 2 was added without a condition above,
    // so it can be written through here; oscillator 3 may be empty.
    if (c != "Organ" && !drums) {
        const float x = u(0x51ECF7F3u);
        if (x < 0.14f) {
            s.oscs[1]->source = std::array<std::string_view, 3>{"sine", "triangle", "square"}[pick(3, 3 * u(0xD7495B65u))];
            s.oscs[1]->ratio = std::array{12.0f, 24.0f, 7.02f, 19.0f}[pick(4, 4 * u(0x12BF85AEu))];
            s.fm = FmBetween{1, span(0.6f, 2.9f, u(0x9814E910u))};
        } else if (x < 0.26f) {
            s.oscs[1]->source = "saw";
            s.oscs[1]->mode = "sync";
            s.oscs[1]->ratio = std::roundf(span(5, 14, u(0x5AA7BECFu)));
            s.fm = FmBetween{1, 1.0f};
            // Sync uses LFO 4 to sweep the ratio. The synced flag sends the resonance LFO below to
            // LFO 5, which would otherwise overwrite this sweep.
            s.lfo4_mod = LfoModSpec{"osc2Ratio", span(0.08f, 1.42f, u(0x1F714CFAu)), span(3, 6, u(0xE03CE2B1u))};
            synced = true;
        } else if (x < 0.4f) {
            s.ring = span(0.25f, 0.5f, u(0xA2CFB06Cu));
        }
    }

    // Free LFOs.
    if (u(0x75DF0A1Au) < 0.3f) {
        const LfoModSpec reso{"aReso", span(0.1f, 2.9f, u(0x366ADBD1u)), span(15, 25, u(0xFB34698Cu))};
        (synced ? s.lfo5_mod : s.lfo4_mod) = reso;
    }
    // Has to follow the resonance LFO, because it runs only while LFO 5 is still free. It replaces
    // the shape and width drawn for oscillator 1.
    if (u(0xBDC73FBBu) < 0.3f && !s.lfo5_mod) {
        s.oscs[0]->source = "square";
        s.oscs[0]->width = 40;
        s.lfo5_mod = LfoModSpec{"osc1Width", span(0.2f, 4.8f, u(0x7E92CD76u)), span(0.1f, 0.2f, u(0x435C632Du))};
    }

    // Envelope route.
    if (u(0x20FC49A9u) < 0.45f) {
        // About seven in ten get 20 to 60, the others -20 to -50. One size draw serves both signs.
        const float amount = u(0xE58F1F64u) < 0.7f ? span(20, 40, u(0xA65AAD13u)) : -span(20, 30, u(0xA65AAD13u));
        s.routes[0] = RouteSpec{"env2", "aReso", amount};
    }

    // Filter LFO.
    if (u(0x68E442CEu) < 0.35f) {
        // In both branches p0 sets the rate and p1 the depth: either 2 to 8 with depth 20 to 45,
        // or 0.05 to 0.6 with depth 12 to 35.
        const float p0 = u(0xB30C746Fu), p1 = u(0xEE42A6B0u);
        if (u(0x2DB71085u) < 0.4f) {
            s.filter_lfo_rate = span(2, 6, p0);
            s.filter_lfo = span(20, 25, p1);
        } else {
            s.filter_lfo_rate = span(0.05f, 0.55f, p0);
            s.filter_lfo = span(12, 23, p1);
        }
    }

    // Analog filter and its envelope.
    s.analog_model = circuit.model;
    const float cut = u(0x704C0977u);
    // The same draw lands in a range that depends on the category: 0.5 gives 67 for Pad and
    // Strings, 95 for Organ and 65 for the others.
    s.analog_cutoff = (c == "Pad" || c == "Strings") ? span(24, 86, cut) : c == "Organ" ? span(70, 50, cut) : span(14, 102, cut);
    // About a third lie between 90 and 125; the others stay under 70, which leaves a gap between
    // the two groups.
    s.analog_reso = u(0xEAF7A58Du) < 0.33f ? span(90, 35, u(0xAF817BB8u)) : u(0xAF817BB8u) * 70.0f;
    s.env_amount = u(0x351FDF22u) < 0.2f ? -span(20, 50, u(0xF7A96CD9u)) : span(10, 85, u(0xF7A96CD9u));
    AdsrSpec filter_env;
    // Only the sustained categories can get a slow attack, up to 2.5; otherwise it stays below
    // 0.02.
    filter_env.attack = sustained && u(0xB8740294u) < 0.4f ? span(0.05f, 2.45f, u(0x7D07D043u))
                                                           : span(0.001f, 0.019f, u(0x7D07D043u));
    const float v = u(0x3FD1667Eu);
    // Three bands that meet end to end. v is the place within a band and a second draw picks the
    // band: v = 0.5 gives 0.07, 0.36 or 1.8.
    filter_env.decay = std::array{span(0.02f, 0.1f, v), span(0.12f, 0.48f, v), span(0.6f, 2.4f, v)}[pick(3, 3 * u(0x009C3435u))];
    filter_env.sustain = u(0xC52FC5E0u) < 0.5f ? 0.0f : span(0.2f, 0.7f, u(0x87FA9B9Fu));
    filter_env.release = span(0.05f, 0.95f, u(0x4884294Au));
    s.filter_env = filter_env;
    s.invert_env = inverse || u(0x0D57FF01u) < 0.08f;

    // Category settings.
    const float u1 = u(0xD3FE5EB6u), u2 = u(0x9489EC6Du), u3 = u(0x59548218u), u4 = u(0x112C88FBu), u5 = u(0x4C61FACCu);
    s.analog = span(0.05f, 0.95f, u(0x0479C1AFu));
    AdsrSpec& amp = s.amp_env;
    // The values fill AdsrSpec by position, so they depend on the order of its members. u1 to u5
    // are shared, but only one branch runs, so a draw can set different things in different
    // categories.
    if (c == "Pad") amp = {span(0.5f, 2.5f, u1), 2.0f, span(0.6f, 0.35f, u3), span(2, 3, u2)};
    else if (c == "Strings") amp = {span(0.2f, 1.2f, u4), 1.5f, 0.9f, span(1.2f, 1.8f, u1)};
    else if (c == "Brass") amp = {span(0.02f, 0.13f, u2), 0.5f, span(0.6f, 0.3f, u3), span(0.15f, 0.45f, u1)};
    else if (c == "Organ") amp = {0.005f, 0.1f, 1.0f, span(0.05f, 0.25f, u1)};
    else if (c == "Keys") amp = {0.002f, span(0.5f, 1.5f, u1), u3 * 0.5f, span(0.2f, 0.4f, u2)};
    else if (c == "Stab") amp = {0.001f, span(0.15f, 0.45f, u1), 0.0f, span(0.1f, 0.3f, u2)};
    else if (c == "Pluck") amp = {0.001f, span(0.25f, 0.95f, u1), 0.0f, span(0.15f, 0.35f, u2)};
    else if (c == "Bass") {
        amp = {0.001f, span(0.2f, 0.6f, u2), span(0.3f, 0.65f, u3), span(0.04f, 0.16f, u1)};
        s.mono = true;
        s.stereo_spread = 0.0f;
        s.glide = u5 < 0.5f ? span(0.02f, 0.08f, u4) : 0.0f;
        // Narrows the general value with the same draw: 0.5 gave 0.525 above and gives 0.65 here.
        s.analog = span(0.3f, 0.7f, u(0x0479C1AFu));
    } else if (c == "Lead") {
        amp = {span(0.001f, 0.049f, u1), 0.5f, span(0.6f, 0.35f, u2), span(0.1f, 0.5f, u3)};
        s.mono = true;
        // Reuses the draw that picked oscillator 1's shape, so the two go together: a drawn saw
        // glides below about 0.08, a drawn triangle from about 0.13.
        s.glide = span(0.03f, 0.15f, u(0x1BE653D7u));
        s.vibrato = u5 < 0.4f ? span(0.1f, 0.2f, u4) : 0.0f;
    } else if (c == "Arp") {
        amp = {0.001f, span(0.1f, 0.3f, u1), u2 * 0.5f, 0.1f};
        s.arp = true;
        // Mode and division repeat every six entries and the octaves every three: j = 4 gives
        // "random", 15 and 2 + 1 = 3 octaves.
        s.arp_mode = std::array<std::string_view, 6>{"up", "down", "updn", "upanddn", "random", "randonce"}[j % 6];
        s.arp_division = std::array<std::uint64_t, 6>{10, 10, 9, 11, 15, 16}[j % 6];
        s.arp_octaves = static_cast<std::uint8_t>(2 + j % 3);
    } else if (c == "Sequence") {
        amp = {0.001f, span(0.1f, 0.3f, u1), u2 * 0.5f, 0.1f};
        s.arp = true;
        // j % 4 also chose the circuit, so each circuit keeps one pattern here: the 303 has
        // remainder 3, hence "order" with division 9.
        s.arp_mode = std::array<std::string_view, 4>{"order", "up", "updn", "order"}[j % 4];
        s.arp_division = std::array<std::uint64_t, 4>{10, 10, 16, 9}[j % 4];
        s.arp_octaves = static_cast<std::uint8_t>(1 + j % 2);
    } else if (drums) {
        amp = {0.001f, kick ? span(0.3f, 0.5f, u1) : span(0.15f, 0.35f, u1), 0.0f, 0.15f};
    }

    // The drum voice replaces the oscillators.
    if (drums) {
        // Must come after the blocks above: if the drum voice were in place earlier, the width LFO
        // could turn its first oscillator into a square.
        s.oscs.clear();
        s.oscs.push_back(shape_osc(kick ? "sine" : "triangle", kick ? -2 : -1, 0, 0.85f, 64));
        if (zap) s.oscs.push_back(shape_osc("square", 0, 0, 0.3f, 64));
        else s.oscs.emplace_back();
        const float decay = zap ? span(0.06f, 0.14f, u3) : span(0.02f, 0.08f, u3);
        // Zaps get 24 to 48, kicks 18 to 36 and other drums 7 to 18.
        const float amount = zap ? span(24, 24, u2) : kick ? span(18, 18, u2) : span(7, 11, u2);
        s.pitch_env = PitchEnvSpec{amount, 0.001f, decay, 0.0f};
        // These four settings overwrite the general draws. The circuit model, the envelope route
        // and invert_env stay as set above.
        s.analog_cutoff = zap ? 90.0f : span(40, 40, u(0xC904975Au));
        s.analog_reso = zap ? span(60, 50, u(0x8BD62511u)) : u(0x8BD62511u) * 40.0f;
        s.env_amount = span(20, 40, u5);
        s.filter_env = AdsrSpec{0.001f, span(0.03f, 0.12f, u4), 0.0f, 0.08f};
        // The free LFO block doesn't exclude drums, so without these resets its sweeps would carry
        // over to the drum voice.
        s.lfo4_mod.reset();
        s.lfo5_mod.reset();
        s.fm.reset();
        s.ring = 0.0f;
        s.filter_lfo = 0.0f;
    }

    // Fixed for the whole family.
    s.filter_kind = "lpLdr24";
    s.cutoff = 100;
    s.resonance = 10;
    s.filter_bypass = true;
    s.reverb_type = "room";
    s.reverb_time = 0.5f;
    s.dry = true;
    s.voices = 8;
    // Entries 3, 7, 11 and 15 of Arp and 3, 7 and 11 of Sequence use the 303 and get the lower
    // level.
    s.level = circuit.model == "acid" && (c == "Arp" || c == "Sequence") ? 30.0f : 64.0f;
    return entry;
}

}  // namespace

void append_pure_analog_family(std::vector<BankEntry>& out) {
    // One count per row, in the order of analog_rows, adding up to the 200 reserved below. Each
    // equals its row's number of words; a larger count would start the words again and repeat
    // names.
    static constexpr std::array<std::uint32_t, 12> counts{24, 20, 18, 16, 18, 16, 14, 16, 16, 18, 12, 12};
    std::vector<BankEntry> family;
    family.reserve(200);
    const auto& rows = analog_rows();
    for (std::uint32_t r = 0; r < rows.size(); ++r)
        for (std::uint32_t j = 0; j < counts[r]; ++j) family.push_back(analog_entry(r, j, rows[r]));
    std::move(family.begin(), family.end(), std::back_inserter(out));
}

}  // namespace tamberline::banks
