/*
 * Expands a list of authored presets into the bank: 600 entries that refit a chosen preset to
 * between one and eight oscillators, then 400 that layer two presets, then the family phases, and
 * last a pass that reads the finished names. The first two phases share one random state and one
 * name register, so their order decides both the draws and which of two equal names gets a number.
 * Each of their entries draws from its own copy of the state while the shared state moves on by a
 * fixed step, so an entry that takes more draws does not shift those of later entries.
 */
#include "banks/factory/generator.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/spec_to_params.hpp"
#include "library/data_dir.hpp"

namespace tamberline::banks {

namespace {

using OscList = std::vector<std::optional<OscSpec>>;

// Carriers of each FM mode, as bit k-1 for oscillator k; ranges of rows share a list.
struct ModeRows {
    // Inclusive. The table is searched from the top for the first row that reaches far enough, so
    // it must stay in ascending order: row 19 passes 18 and stops at 20, which gives it
    // oscillators 1 to 6.
    unsigned last_row;
    std::uint8_t carriers;
};
// Numbers run from 1 to 8, since a 0 would shift by a negative amount. Oscillators 1 and 3 give
// binary 101, which is 5.
constexpr std::uint8_t bits(std::initializer_list<int> oscs) {
    std::uint8_t b = 0;
    for (const int o : oscs) b = static_cast<std::uint8_t>(b | (1u << (o - 1)));
    return b;
}
constexpr ModeRows fm_mode_rows[] = {
    {0, bits({1, 2, 3, 4, 5, 6, 7, 8})}, {1, bits({1, 3, 4, 5, 6, 7, 8})}, {2, bits({1, 2, 4, 5, 6, 7, 8})},
    {3, bits({1, 2, 3, 5, 6, 7, 8})},    {4, bits({1, 2, 3, 4, 6, 7, 8})}, {5, bits({1, 2, 3, 4, 5, 7, 8})},
    {6, bits({1, 2, 3, 4, 5, 6, 8})},    {7, bits({1, 2, 3, 4, 5, 6, 7})}, {8, bits({1, 2, 4, 5, 7, 8})},
    {9, bits({1, 2, 3, 5, 6, 8})},       {10, bits({1, 2, 3, 5, 6, 7})},   {11, bits({1, 2, 3, 4, 6, 7})},
    {12, bits({1, 2, 3, 4, 5, 7})},      {13, bits({1, 4, 5, 6, 7, 8})},   {14, bits({1, 2, 5, 6, 7, 8})},
    {15, bits({1, 2, 3, 4, 7, 8})},      {16, bits({1, 2, 3, 4, 5, 6})},   {17, bits({1, 2, 3, 4, 7, 8})},
    {18, bits({1, 2, 3, 4, 6, 7})},      {20, bits({1, 2, 3, 4, 5, 6})},   {34, bits({1, 2, 3, 4, 5})},
    {48, bits({1, 2, 3, 4})},            {49, bits({1, 2, 5, 6})},         {50, bits({1, 5, 7, 8})},
    {51, bits({1, 4, 7, 8})},            {52, bits({1, 4, 5, 6})},         {53, bits({1, 2, 3, 4})},
    {54, bits({1, 2, 4, 6})},            {55, bits({1, 5, 7})},            {66, bits({1, 2, 3})},
    {67, bits({1, 4, 6})},               {68, bits({1, 3, 5})},            {70, bits({1, 2, 3})},
    {72, bits({1, 5, 6})},               {73, bits({1, 4, 5})},            {78, bits({1, 2, 3})},
    {79, bits({1, 5, 7})},               {80, bits({1, 2, 7})},            {83, bits({1, 2, 3})},
    {85, bits({1, 2})},                  {88, bits({1, 5})},               {89, bits({1, 2})},
    {90, bits({1, 5})},                  {95, bits({1, 2})},               {97, bits({1, 5})},
    {99, bits({1, 2})},                  {143, bits({1})},
};

std::uint8_t carrier_bits(std::uint64_t row) {
    for (const ModeRows& rows : fm_mode_rows)
        if (row <= rows.last_row) return rows.carriers;
    return bits({1});
}

// Caps the algorithm at 143 because the lookup wraps at 144: an algorithm of 150 reads row 143,
// with oscillator 1 as its only carrier, and not row 6.
std::optional<std::array<bool, 8>> carrier_mask(const PresetSettings& settings) {
    if (!settings.fm) return std::nullopt;
    return oscillator_slot_masks(std::min<std::uint64_t>(settings.fm->algorithm, 143)).on;
}

// Only the first three slots can count as modulators. A later slot with a clear mask bit is still
// treated as heard, and without a mask no slot is a modulator.
bool is_modulator_slot(const std::optional<std::array<bool, 8>>& mask, std::size_t k) {
    return mask && k < 3 && !(*mask)[k];
}

// Returns a copy with at least eight slots, so empty ones can be filled by index while the
// authored preset keeps its own list.
OscList padded(const OscList& oscs) {
    OscList list = oscs;
    if (list.size() < 8) list.resize(8);
    return list;
}

// Goes to the nearest multiple of 12, with halves away from zero: 7 becomes 12, 5 becomes 0 and -6
// becomes -12.
float octave_snap(float ratio) { return std::roundf(ratio / 12.0f) * 12.0f; }

constexpr std::array<float, 7> detune_offsets{4.0f, -5.0f, 7.0f, -3.0f, 9.0f, -8.0f, 6.0f};

// The first heard oscillator keeps its tune; the others near unison take the next offset.
void detune_spread(OscList& oscs, const std::optional<std::array<bool, 8>>& mask) {
    bool first = true;
    std::size_t c = 0;
    for (std::size_t k = 0; k < oscs.size(); ++k) {
        auto& osc = oscs[k];
        // Silent slots and modulators are passed over before the test for the first one, so
        // neither can take the place of the oscillator that keeps its tune.
        if (!osc || osc->level <= 0.01f) continue;
        if (is_modulator_slot(mask, k)) continue;
        if (first) {
            first = false;
            continue;
        }
        // An offset is used up only when it is applied: tunes of 0, 0, 5 and 0 become 0, 4, 5 and
        // -5.
        if (std::fabs(osc->tune) < 2.0f) {
            osc->tune += detune_offsets[c % 7];
            ++c;
        }
    }
}

// The number is the caller's position, not a count of repeats: a stack name already taken at j =
// 10 ends in 12.
std::string register_name(NameRegister& names, std::string name, std::uint64_t number) {
    if (names.contains(name)) {
        name += ' ';
        name += std::to_string(number);
    } else {
        names.insert(name);
        return name;
    }
    names.insert(name);
    return name;
}

constexpr std::array<std::string_view, 8> round_words{"Solo", "Duo", "Trio", "Quad", "Quint", "Sextet", "Septet", "Octet"};

std::optional<std::size_t> first_empty(const OscList& oscs, std::size_t from) {
    for (std::size_t k = from; k < oscs.size(); ++k)
        if (!oscs[k]) return k;
    return std::nullopt;
}

// Fits a padded list to r heard oscillators: the loudest are kept and raised, or copies of the
// active ones fill empty slots on the phase's run of wavetables.
void fit_to_count(OscList& oscs, unsigned r, const WavetableChoice& tables, std::uint64_t& work, std::uint64_t& added) {
    std::vector<std::size_t> active;
    for (std::size_t k = 0; k < oscs.size(); ++k)
        if (oscs[k]) active.push_back(k);
    std::size_t n = active.size();
    if (n > r) {
        // Sorts slot numbers, so the oscillators are ranked without leaving their slots. The sort
        // is stable, which lets the lower slot win between equal levels.
        std::stable_sort(active.begin(), active.end(),
                         [&](std::size_t a, std::size_t b) { return oscs[a]->level > oscs[b]->level; });
        // The gain is the root of the count ratio, which makes up for the power of the dropped
        // oscillators: going from 4 to 1 doubles a level of 0.3 to 0.6.
        const float f = std::sqrt(static_cast<float>(n) / static_cast<float>(std::max(r, 1u)));
        for (std::size_t i = 0; i < active.size(); ++i) {
            auto& osc = oscs[active[i]];
            if (i < r) osc->level = std::min(1.0f, std::max(0.05f, osc->level * f));
            else osc.reset();
        }
        return;
    }
    // Copied before any slot is filled, so an added oscillator never becomes the template for the
    // next one.
    std::vector<OscSpec> templates;
    for (const std::size_t k : active) templates.push_back(*oscs[k]);
    std::size_t k = 0;
    while (n < r) {
        const auto slot = first_empty(oscs, 0);
        // A preset without oscillators has nothing to copy and stays empty.
        if (!slot || templates.empty()) break;
        const OscSpec& t = templates[k % templates.size()];
        // Both draws are taken for each copy, in this order: the first sets a tune within 9 either
        // way, the second decides whether the copy sits one octave higher. Swapping them would
        // change the generated bank.
        const float u1 = next_unit(work);
        const float u2 = next_unit(work);
        ++k;
        OscSpec osc;
        osc.kind = Plain{};
        // The counter belongs to the whole phase, so copies in later entries carry on through the
        // wavetable list instead of starting it again.
        osc.source = tables.by_stride(added++);
        osc.mode = t.mode;
        osc.width = t.width;
        osc.pan = t.pan;
        osc.octave = u2 > 0.5f ? t.octave + 1 : t.octave;
        osc.tune = (u1 + u1 - 1.0f) * 9.0f;
        osc.ratio = octave_snap(t.ratio);
        osc.level = std::min(0.6f, std::max(0.05f, t.level * 0.5f));
        oscs[*slot] = osc;
        ++n;
    }
}

// FM needs both sides: something heard and something that modulates it. This looks for one of each
// among the filled slots of the first three.
bool mixed_carriers(const OscList& oscs, const std::optional<std::array<bool, 8>>& mask) {
    if (!mask) return false;
    bool carrier = false, modulator = false;
    for (std::size_t k = 0; k < 3 && k < oscs.size(); ++k) {
        if (!oscs[k]) continue;
        ((*mask)[k] ? carrier : modulator) = true;
    }
    return carrier && modulator;
}

std::string_view first_word(std::string_view name) { return name.substr(0, name.find(' ')); }

bool kind_fits_slot(const OscKind& kind, std::size_t slot) {
    if (std::holds_alternative<Super>(kind)) return slot >= 3 && slot <= 5;
    if (std::holds_alternative<Plucked>(kind)) return slot == 6;
    if (std::holds_alternative<Fm>(kind)) return slot == 7;
    return true;
}

// With a mask, an added oscillator goes to a free carrier slot among the first three, then to the
// slots from index 3 on. An empty modulator slot is passed over, since an oscillator there would
// not count as heard. In FM row 1 with only slot 0 filled, the answers are slot 2 and then slot 3.
std::optional<std::size_t> merge_target(const OscList& oscs, const std::optional<std::array<bool, 8>>& mask) {
    if (!mask) return first_empty(oscs, 0);
    for (std::size_t k = 0; k < 3 && k < oscs.size(); ++k)
        if ((*mask)[k] && !oscs[k]) return k;
    return first_empty(oscs, 3);
}

}  // namespace

// Takes the top 31 bits, because the low bits of such a generator repeat in short cycles, and
// scales them by 2 to the power of -31. The largest values round up on becoming a float, so 1
// itself can come out.
float next_unit(std::uint64_t& state) {
    state = state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
    return static_cast<float>(state >> 33) * 4.656612873077393e-10f;
}

// The row wraps, so 144 reads row 0; a caller that wants a cap applies it first, as carrier_mask
// does.
SlotMasks oscillator_slot_masks(std::uint64_t row) {
    const std::uint8_t carriers = carrier_bits(row % 144);
    SlotMasks masks;
    for (std::size_t k = 0; k < 8; ++k) {
        masks.on[k] = (carriers >> k) & 1u;
        masks.off[k] = !masks.on[k];
    }
    return masks;
}

// A stride without a common factor visits each of the n indices once before repeating. For n = 10
// it is 389 and the indices run 0, 9, 8, 7; for n = 778, twice 389, it is 397.
std::uint64_t wavetable_stride(std::uint64_t n) {
    for (const std::uint64_t p : {389u, 397u, 401u, 409u, 419u, 421u})
        if (std::gcd(p, n) == 1) return p;
    return 1;
}

std::string_view WavetableChoice::by_stride(std::uint64_t i) const {
    const std::uint64_t n = refs->size();
    return (*refs)[(i * wavetable_stride(n)) % n];
}

std::string WavetableChoice::display_name(std::string_view source) const {
    if (!source.starts_with("wt:")) return std::string(source);
    std::string_view digits = source.substr(3);
    // from_chars accepts no plus sign, so it is taken off first: "wt:+12" asks for entry 12.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::string(source);
    std::uint64_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Digits too long for 64 bits end here, and the source comes back unchanged, as it does for an
    // index without a catalog entry.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::string(source);
    const host::CatalogEntry* entry = catalog->entry(index);
    return entry ? entry->name : std::string(source);
}

WavetableChoice process_wavetable_choice() {
    return {&wavetable_ref_names(), &host::wavetable_catalog(library::data_dir())};
}

std::string_view wavetable_by_stride(std::uint64_t i) { return process_wavetable_choice().by_stride(i); }
std::string source_display_name(std::string_view source) { return process_wavetable_choice().display_name(source); }

void append_stack_rounds(const std::vector<PresetSpec>& specs, const WavetableChoice& tables, std::uint64_t& state,
                         NameRegister& names, std::vector<BankEntry>& out) {
    const std::size_t count = specs.size();
    std::uint64_t added = 0;
    for (unsigned r = 1; r <= 8; ++r) {
        for (unsigned j = 0; j < 75; ++j) {
            // With 100 presets, r = 2 and j = 12 give 26 + 84 = 110, so preset 10. The list must
            // not be empty, as its size is the divisor.
            const PresetSpec& spec = specs[(13 * r + 7 * j) % count];
            std::uint64_t work = state;
            OscList oscs = padded(spec.settings.oscs);
            fit_to_count(oscs, r, tables, work, added);
            const auto mask = carrier_mask(spec.settings);
            // Tested after the fitting, which may have emptied or filled one of the first three
            // slots.
            const bool mixed = mixed_carriers(oscs, mask);
            for (std::size_t k = 0; k < oscs.size(); ++k)
                if (oscs[k] && !(mixed && is_modulator_slot(mask, k))) oscs[k]->ratio = octave_snap(oscs[k]->ratio);
            if (spec.category == "Perc") {
                for (auto& osc : oscs)
                    if (osc && osc->source.starts_with("wt:")) osc->level *= 0.35f;
            } else {
                // Without a mix the FM settings are dropped below, so the mask must not keep any
                // slot out of the detuning.
                detune_spread(oscs, mixed ? mask : std::nullopt);
            }
            BankEntry entry;
            entry.name = register_name(names, std::string(spec.name) + " " + std::string(round_words[r - 1]), j + 2);
            entry.category = spec.category;
            entry.mood = spec.mood;
            entry.description = std::string(spec.description) + " — heard at " + std::to_string(r) + " oscillator" +
                                (r == 1 ? "" : "s") + ".";
            // This copy brings the authored oscillators along, so the fitted list has to be moved
            // in after it.
            entry.settings = spec.settings;
            entry.settings.oscs = std::move(oscs);
            if (!mixed) entry.settings.fm.reset();
            out.push_back(std::move(entry));
            state += factory_bank_state_step;
        }
    }
}

void append_layered_pairs(const std::vector<PresetSpec>& specs, std::uint64_t& state, NameRegister& names,
                          std::vector<BankEntry>& out) {
    std::vector<const PresetSpec*> pool;
    for (const PresetSpec& spec : specs)
        if (spec.category != "SoundFX") pool.push_back(&spec);
    const std::size_t d = std::max<std::size_t>(pool.size(), 1);
    for (std::size_t t = 0; t < 400; ++t) {
        // c is the place within a pass over the pool and q the pass, which shifts the partner by
        // 31 places. With 100 presets, t = 144 gives c = 44 and q = 1, so a is 308 mod 100 = 8 and
        // b0 is 608 mod 100 = 8; as they meet, b moves on to 9 and the preset is not layered with
        // itself.
        const std::size_t c = t % d, q = t / d;
        const std::size_t a = (7 * c) % d;
        const std::size_t b0 = (13 * c + 31 * q + 5) % d;
        const std::size_t b = b0 != a ? b0 : (b0 + 1) % d;
        const PresetSpec& first = *pool[a];
        const PresetSpec& second = *pool[b];
        std::uint64_t work = state;
        OscList oscs = padded(first.settings.oscs);
        const auto mask = carrier_mask(first.settings);
        for (const auto& x : second.settings.oscs) {
            if (!x) continue;
            const auto target = merge_target(oscs, mask);
            // Once no slot is free, the rest of the second preset is left out and takes no draws.
            if (!target) break;
            const float u = next_unit(work);
            OscSpec osc = *x;
            osc.tune = (u + u - 1.0f) * 12.0f;
            osc.ratio = octave_snap(x->ratio);
            // An oscillator landing in a slot its kind cannot use turns into a plain one on a
            // basic wave, and keeps its other copied values.
            if (!kind_fits_slot(x->kind, *target)) {
                osc.source = std::holds_alternative<Fm>(x->kind) ? "sine" : "saw";
                osc.kind = Plain{};
            }
            oscs[*target] = osc;
        }
        for (auto& osc : oscs)
            if (osc) osc->level = std::min(1.0f, std::max(0.05f, osc->level * 0.72f));
        if (first.category != "Perc") detune_spread(oscs, mask);
        BankEntry entry;
        entry.name = register_name(
            names, std::string(first_word(first.name)) + " + " + std::string(first_word(second.name)), t + 2);
        entry.category = first.category;
        entry.mood = first.mood;
        entry.description = std::string(first.description) + " layered with " + std::string(second.name) +
                            " — the first keeps the filter, envelope and effects, the second adds material.";
        entry.settings = first.settings;
        entry.settings.oscs = std::move(oscs);
        out.push_back(std::move(entry));
        state += factory_bank_state_step;
    }
}

std::uint32_t final_pass_hash(std::string_view name) {
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : name) {
        // The cast makes bytes above 127 hash alike whether char is signed or not.
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x01000193u;
    }
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

void apply_final_pass(std::vector<BankEntry>& entries) {
    for (BankEntry& entry : entries) {
        if (entry.category == "Perc" || entry.category == "SoundFX" || entry.category.ends_with("/Drums") ||
            entry.settings.arp)
            continue;
        const std::uint32_t h = final_pass_hash(entry.name);
        // The two remainders use different digits of the hash, so the choice and the delay do not
        // follow each other: 12345 has 45, below 80, and gets 1.123, while 12385 is left alone.
        if (h % 100 < 80) entry.settings.lfo_delay = static_cast<float>((h / 100) % 1000) / 1000.0f + 1.0f;
    }
}

std::vector<BankEntry> build_factory_bank(const std::vector<PresetSpec>& specs, const WavetableChoice& tables) {
    std::vector<BankEntry> bank;
    bank.reserve(factory_bank_size);
    std::uint64_t state = factory_bank_seed;
    NameRegister names;
    append_stack_rounds(specs, tables, state, names, bank);
    append_layered_pairs(specs, state, names, bank);
    append_complex_family(tables, bank);
    append_noisy_family(tables, bank);
    append_super_family(tables, bank);
    append_gfx_family(bank);
    append_pure_analog_family(bank);
    apply_final_pass(bank);
    return bank;
}

std::vector<BankEntry> build_factory_bank() { return build_factory_bank(authored_preset_specs(), process_wavetable_choice()); }

}  // namespace tamberline::banks
