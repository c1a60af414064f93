// The Complex, Noisy, Super and GFX families: built from fixed layouts, short tables picked by
// the entry index and an index hash; no random draws.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "banks/factory/generator.hpp"
#include "banks/factory/preset_finishing.hpp"
#include "banks/factory/sound_fx.hpp"

namespace tamberline::banks {

namespace {

// Three families pass by_stride ranges that meet without overlapping: Super 2000 to 2399, Complex
// 2400 to 2799 and Noisy 2800 to 2999. A larger size would run Super into Complex and Complex into
// Noisy.
constexpr std::size_t family_size = 200;

// c + d * m, in that order, in single precision.
float step(float c, float d, std::size_t m) { return static_cast<float>(m) * d + c; }

struct FilterPair {
    float cutoff;
    float resonance;
};

// Takes two values from one hash: its last three decimal digits and the three before them. x =
// 1234567 gives a = 0.567 and b = 0.234, hence cutoff 76.37 and resonance about 6.0. Cutoff runs
// from 14 to just under 124; squaring b pulls the resonance down, so b = 0.5 gives 27.5 and not
// 55. The callers pass different values of c, so the same index hashes differently in each family.
FilterPair index_filter(std::size_t i, std::uint32_t c) {
    const std::uint32_t x = mix32(static_cast<std::uint32_t>(i * 0x9E3779B9u) ^ c);
    const float a = static_cast<float>(x % 1000u) / 1000.0f;
    const float b = static_cast<float>((x / 1000u) % 1000u) / 1000.0f;
    return {a * 110.0f + 14.0f, (b * 110.0f) * b};
}

// k % 6 picks the effect and a second modulo steps its first argument. 5, 7 and 11 share no factor
// with 6, so those effects reach all their steps; 9 shares the factor 3, so the rotary gets only
// 30, 48 and 66. For k = 9, 9 % 6 = 3 picks the rotary and 9 % 9 = 0 gives it 30.
ModFx mod_fx_cycle(std::size_t k) {
    switch (k % 6) {
        case 0: return chorus(step(0.18f, 0.04f, k % 5), 30, 26);
        case 1: return flanger(step(0.12f, 0.03f, k % 7), 40, 22);
        case 2: return phaser();
        case 3: return rotary(step(30, 6, k % 9), 38, 32);
        case 4: return drive(step(10, 2, k % 11), 24);
        default: return tremolo(step(0.4f, 0.3f, k % 5), 24);
    }
}

// Pads to three digits so that names sort in entry order: 7 becomes "007". Longer numbers would
// pass unchanged; the callers stop at 200.
std::string numbered(std::string_view family, std::size_t number, std::string_view word) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return std::string(family) + " " + digits + " " + std::string(word);
}

OscSpec osc(OscKind kind, std::string_view source, std::string_view mode, std::int32_t octave, float tune, float level,
            float width = 64.0f) {
    OscSpec o;
    o.kind = kind;
    o.source = source;
    o.mode = mode;
    o.octave = octave;
    o.tune = tune;
    o.level = level;
    o.width = width;
    return o;
}

// Name, description and settings come in by value and are moved on. A caller that passes
// std::move(s) gives up its settings, which is why each loop builds a new s for every entry.
BankEntry entry_of(std::string name, std::string_view category, std::string_view mood, std::string description,
                   PresetSettings settings) {
    return {std::move(name), std::string(category), std::string(mood), std::move(description), std::move(settings)};
}

}  // namespace

void append_complex_family(const WavetableChoice& tables, std::vector<BankEntry>& out) {
    static constexpr std::array<std::string_view, 4> excite{"guitar", "piano", "metal", "glass"};
    static constexpr std::array<float, 5> second_ratio{2, 3.5f, 2.76f, 1.414f, 5.4f};
    static constexpr std::array<std::string_view, 4> reverbs{"hall", "plate", "shimmer", "chamber"};
    static constexpr std::array<std::string_view, 5> filters{"lpLdr24", "lpFat12", "lpStn12", "lp3Ler", "lpMs20"};
    static constexpr std::array<float, 4> env_amounts{24, -20, 34, 0};
    static constexpr std::array<AdsrSpec, 4> amp_envs{{{0.01f, 0.5f, 0.7f, 0.3f}, {0.4f, 1.4f, 0.85f, 1.2f},
                                                       {2.5f, 3.0f, 0.9f, 4.0f}, {0.002f, 0.25f, 0.0f, 0.12f}}};
    static constexpr std::array<std::uint8_t, 4> voices{6, 8, 6, 8};
    static constexpr std::array<std::string_view, 4> moods{"Bright", "Dark", "Evolving", "Aggressive"};
    std::vector<BankEntry> family;
    family.reserve(family_size);
    for (std::size_t i = 0; i < family_size; ++i) {
        // q ties together the choices that give an entry its character: q = 2 joins the "Evolving"
        // mood with shimmer, the metal exciter and the slowest envelope, attack 2.5. Other
        // settings cycle by 3, 5, 6 or 7, so they combine differently from one round of four to
        // the next.
        const std::size_t q = i % 4;
        const std::string_view wa = tables.by_stride(2400 + 2 * i);
        const std::string_view wb = tables.by_stride(2401 + 2 * i);
        const std::string name_a = tables.display_name(wa);
        PresetSettings s;
        Plucked plucked{step(0.35f, 0.1f, q), 0.6f, q == 2 ? 0.92f : 0.55f, step(0.2f, 0.15f, i % 3), excite[q]};
        Fm fm{static_cast<std::uint8_t>(i % 32), step(0.05f, 0.08f, i % 5), step(0.4f, 0.1f, q),
              {1, second_ratio[i % 5], 1, 2, 1, 1}, {0.8f, step(0.3f, 0.12f, i % 3), 0.4f, 0.2f, 0.15f, 0.1f}};
        s.oscs = {osc(Plain{}, wa, "freq", 0, 0, 0.55f),
                  osc(Plain{}, "saw", i % 3 == 0 ? "phase" : "freq", 0, 7, 0.4f),
                  osc(Plain{}, "square", "freq", -1, -6, 0.3f, 48),
                  osc(Super{0.45f, 0.45f}, "saw", "freq", 0, 0, 0.45f),
                  osc(Super{0.6f, 0.4f}, wb, "freq", 1, 5, 0.25f),
                  osc(Super{0.3f, 0.3f}, "triangle", "freq", 1, -3, 0.2f),
                  osc(plucked, "saw", "freq", 0, 0, 0.35f),
                  osc(fm, "sine", "freq", 0, 0, 0.3f)};
        // Rows 0 to 142 come up in turn and start again at entry 143, so entry 150 has row 7. A
        // row whose mask has every slot on gives way to algorithm 1. The result is at most 142 and
        // fits the uint8_t below; the description counts from one and adds 1.
        const std::size_t row = i % 143;
        const auto mask = oscillator_slot_masks(row).on;
        const bool all = std::all_of(mask.begin(), mask.end(), [](bool b) { return b; });
        const std::size_t algorithm = all ? 1 : row;
        s.fm = FmBetween{static_cast<std::uint8_t>(algorithm), step(1.4f, 0.35f, i % 7)};
        s.mod_fx = mod_fx_cycle(i);
        s.reverb_type = reverbs[q];
        s.reverb_time = static_cast<float>(3 + i % 6);
        s.reverb_mix = static_cast<float>(26 + i % 20);
        s.delay_time = step(0.24f, 0.09f, i % 5);
        s.delay_mix = static_cast<float>(18 + i % 12);
        s.delay_feedback = static_cast<float>(24 + i % 18);
        s.filter_kind = filters[i % 5];
        const FilterPair filter = index_filter(i, 0x85EBCA6Bu);
        s.cutoff = filter.cutoff;
        s.resonance = filter.resonance;
        s.env_amount = env_amounts[q];
        s.amp_env = amp_envs[q];
        // i % 5 also picks the filter, so vibrato appears only together with lpLdr24.
        s.vibrato = i % 5 == 0 ? 0.12f : 0.0f;
        s.filter_lfo = i % 3 == 0 ? 18.0f : 0.0f;
        s.auto_pan = 0.3f;
        s.ring = q == 0 ? 0.12f : 0.0f;
        s.analog = step(0.15f, 0.06f, i % 5);
        s.voices = voices[q];
        family.push_back(entry_of(numbered("Complex", i + 1, name_a), "Complex", moods[q],
                                  "All eight oscillators, the " + name_a + " table on OSC 1, FM algorithm " +
                                      std::to_string(algorithm + 1) + ", and three effects in series.",
                                  std::move(s)));
    }
    std::move(family.begin(), family.end(), std::back_inserter(out));
}

void append_noisy_family(const WavetableChoice& tables, std::vector<BankEntry>& out) {
    static constexpr std::array<std::string_view, 8> colours{"white", "pink",   "brown",  "grey",
                                                             "blue",  "violet", "velvet", "crackle"};
    static constexpr std::array<std::string_view, 4> reverbs{"hall", "shimmer", "plate", "chamber"};
    static constexpr std::array<std::string_view, 4> filters{"lpLdr24", "lpMs20", "lpFat24", "semLpBpHp"};
    static constexpr std::array<float, 4> env_amounts{30, -24, 0, 18};
    static constexpr std::array<std::uint8_t, 3> voices{4, 6, 8};
    static constexpr std::array<std::string_view, 4> moods{"Cold", "Dark", "Evolving", "Aggressive"};
    std::vector<BankEntry> family;
    family.reserve(family_size);
    for (std::size_t i = 0; i < family_size; ++i) {
        const std::size_t q = i % 4;
        const std::string_view ca = colours[i % 8];
        // Never the same colour as ca: that would need 2 * i + 1, an odd number, to be divisible
        // by 8. Entry 4 pairs blue with index 13 % 8 = 5, violet.
        const std::string_view cb = colours[(3 * i + 1) % 8];
        const std::string_view w = tables.by_stride(2800 + i);
        PresetSettings s;
        s.oscs = {osc(Plain{}, w, "freq", 0, 0, 0.45f), osc(Plain{}, "saw", "freq", -1, 5, 0.35f),
                  osc(Plain{}, "triangle", "freq", 1, -4, 0.2f), osc(Super{0.5f, 0.4f}, "saw", "freq", 0, 0, 0.3f)};
        // The first level steps from 0.28 to 0.52, the second from 0.18 to 0.33. The closing
        // values 0.32 and 0.68 lie equally far either side of 0.5.
        s.noise[0] = NoiseSpec{ca, step(0.28f, 0.06f, i % 5), 0.32f};
        s.noise[1] = NoiseSpec{cb, step(0.18f, 0.05f, q), 0.68f};
        // The same test picks the slow envelope below, so the 67 entries with particles are also
        // those with the 1.8 attack.
        if (i % 3 == 0) s.particle = ParticleSpec{0.35f, 0.6f, 0.6f, 0.9f, 0.5f};
        // The offset of 2 starts the cycle at the phaser, so Noisy and Complex have different
        // effects at the same index.
        s.mod_fx = mod_fx_cycle(i + 2);
        s.reverb_type = reverbs[q];
        s.reverb_time = static_cast<float>(4 + i % 8);
        s.reverb_mix = static_cast<float>(30 + i % 18);
        s.delay_time = step(0.3f, 0.08f, i % 6);
        s.delay_mix = static_cast<float>(20 + i % 14);
        s.delay_feedback = static_cast<float>(28 + i % 16);
        s.filter_kind = filters[q];
        const FilterPair filter = index_filter(i, 0x0BD794D6u);
        s.cutoff = filter.cutoff;
        s.resonance = filter.resonance;
        s.env_amount = env_amounts[q];
        s.amp_env = i % 3 == 0 ? AdsrSpec{1.8f, 3.0f, 0.85f, 4.0f} : AdsrSpec{0.004f, 0.4f, 0.2f, 0.3f};
        s.filter_lfo = i % 2 == 0 ? 22.0f : 0.0f;
        s.auto_pan = 0.4f;
        s.ring = i % 5 == 0 ? 0.2f : 0.0f;
        s.analog = step(0.2f, 0.08f, i % 3);
        s.voices = voices[i % 3];
        // Works on a copy, because the description still needs the lower-case word. The arithmetic
        // holds only for a first letter from a to z, which every colour in the table has.
        std::string shown(ca);
        shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
        family.push_back(entry_of(numbered("Noisy", i + 1, shown), "Noisy", moods[q],
                                  std::string(ca) + " noise through the filter with " + std::string(cb) +
                                      " in the other channel, over three tone oscillators.",
                                  std::move(s)));
    }
    std::move(family.begin(), family.end(), std::back_inserter(out));
}

void append_super_family(const WavetableChoice& tables, std::vector<BankEntry>& out) {
    // ref can become an oscillator source, while name goes only into texts.
    struct Centre {
        std::string_view name;
        std::string_view ref;
    };
    static constexpr std::array<Centre, 10> centres{{{"Bent Sine", "wt:40"},
                                                     {"Skewed Ramp", "wt:96"},
                                                     {"Hollow Pulse", "wt:150"},
                                                     {"Spect A", "wt:210"},
                                                     {"Klangor", "wt:250"},
                                                     {"Scorpio", "wt:280"},
                                                     {"Classic Saw", "wt:330"},
                                                     {"Classic Square", "wt:346"},
                                                     {"Classic Sync", "wt:362"},
                                                     {"Classic Bell", "wt:394"}}};
    static constexpr std::array<std::string_view, 4> filters{"lpStn12", "lpFat24", "lpLdr12", "lp3Ler"};
    static constexpr std::array<float, 4> env_amounts{22, 0, 30, 12};
    static constexpr std::array<std::string_view, 4> moods{"Bright", "Warm", "Evolving", "Aggressive"};
    std::vector<BankEntry> family;
    family.reserve(family_size);
    for (std::size_t i = 0; i < family_size; ++i) {
        const std::size_t q = i % 4;
        const Centre& row = centres[i % 10];
        const bool odd = i % 2 == 1;
        const std::string_view centre_source = odd ? row.ref : "saw";
        const std::string_view centre_text = odd ? row.name : "a classic wave";
        const std::string_view wa = tables.by_stride(2000 + 2 * i);
        const std::string_view wb = tables.by_stride(2001 + 2 * i);
        PresetSettings s;
        // Three empty slots come first, so the supers take the fourth to sixth places, as in the
        // Complex layout.
        s.oscs.resize(3);
        s.oscs.push_back(osc(Super{step(0.55f, 0.08f, i % 5), step(0.5f, 0.1f, q)}, centre_source, "freq", 0, 0, 0.62f));
        // The two side oscillators are tuned 5 up and 5 down around the louder centre. Every third
        // entry also raises this one by an octave, and the same entries get the chorus.
        s.oscs.push_back(osc(Super{0.3f, 0.35f}, wa, "freq", i % 3 == 0 ? 1 : 0, 5, 0.3f));
        s.oscs.push_back(osc(Super{0.22f, 0.3f}, wb, "freq", -1, -5, 0.24f));
        if (i % 3 == 0) s.mod_fx = chorus(0.3f, 36, 30);
        s.reverb_type = "plate";
        s.reverb_time = step(2.6f, 1.0f, q);
        s.reverb_mix = 24;
        s.delay_time = 0.31f;
        s.delay_mix = 18;
        s.delay_feedback = 26;
        s.filter_kind = filters[q];
        const FilterPair filter = index_filter(i, 0x91C35F41u);
        s.cutoff = filter.cutoff;
        s.resonance = filter.resonance;
        s.env_amount = env_amounts[q];
        s.amp_env = q == 0 ? AdsrSpec{0.5f, 1.6f, 0.9f, 2.6f} : AdsrSpec{0.01f, 0.5f, 0.85f, 0.4f};
        s.vibrato = i % 6 == 0 ? 0.14f : 0.0f;
        s.auto_pan = 0.5f;
        s.analog = step(0.1f, 0.07f, q);
        // The entries with q = 0 have the long release of 2.6, so more of their notes can overlap;
        // they get 8 voices.
        s.voices = q == 0 ? 8 : 6;
        family.push_back(entry_of(numbered("Super", i + 1, row.name), "Super", moods[q],
                                  "A three-oscillator Super stack: " + std::string(centre_text) + " in the centre, " +
                                      tables.display_name(wa) + " and " + tables.display_name(wb) +
                                      " beside it, an octave apart.",
                                  std::move(s)));
    }
    std::move(family.begin(), family.end(), std::back_inserter(out));
}

void append_gfx_family(std::vector<BankEntry>& out) {
    static constexpr std::array<std::string_view, 8> sizes{"XS", "S", "M", "L", "XL", "XXL", "Huge", "Max"};
    std::vector<BankEntry> family;
    family.reserve(family_size);
    for (std::size_t i = 0; i < family_size; ++i) {
        // Goes through all the kinds at one size before the next size starts. With 28 kinds, entry
        // 30 is kind 2 at z = 1, labelled "S", with variation 1.5 / 8 = 0.1875.
        const auto kind = static_cast<SoundFxKind>(i % sound_fx_kind_count);
        // Must stay below 8 to index sizes. That takes at least 25 kinds: 199 / 25 is 7, but 199 /
        // 24 is 8.
        const std::size_t z = i / sound_fx_kind_count;
        // The middle of one of eight equal steps between 0 and 1, from 0.0625 to 0.9375. The 0.5
        // used by the authored list falls between two of them, so no entry here repeats that
        // variation.
        const float variation = (static_cast<float>(z) + 0.5f) * 0.125f;
        PresetSettings s = sound_fx_spec(kind, variation);
        s.analog = 0.35f;
        const SoundFxText& text = sound_fx_text(kind);
        family.push_back(entry_of("GFX " + std::string(text.name) + " " + std::string(sizes[z]), "SoundFX", text.mood,
                                  std::string(text.description), std::move(s)));
    }
    // The family is complete before out is touched, so a throw while building leaves out as it
    // was. Entries already in out keep their places.
    std::move(family.begin(), family.end(), std::back_inserter(out));
}

}  // namespace tamberline::banks
