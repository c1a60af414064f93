/*
 * Checks the 2000-entry factory bank by position, because the generator lays its families out in
 * fixed ranges: stacks from 0, pairs from 600, then variants from 1000 and pure analog sounds from
 * 1800. The random source, hashes and final pass are tested separately on small inputs. The other
 * tests share one bank, built on first use from the authored presets and the built-in wavetables,
 * and treat it as read-only. A hash over the names then guards the whole sequence, so inserting or
 * reordering entries breaks many expectations at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/generator.hpp"
#include "banks/factory/spec_to_params.hpp"

namespace tamberline::banks {
namespace {

// The built-in catalog alone: no bank folder, an empty data folder.
struct BuiltInTables {
    // Must stay declared before refs: members are initialised in declaration order, and refs needs
    // the catalog's size.
    host::WavetableCatalog catalog =
        host::build_wavetable_catalog(std::nullopt, std::filesystem::temp_directory_path() / "tamberline-no-such-folder");
    std::vector<std::string> refs = wavetable_ref_names_for(catalog.size());
    // The result points into this object, so it is valid only while the object lives and stays
    // where it is. tables() provides that by handing out a function-local static.
    WavetableChoice choice() const { return {&refs, &catalog}; }
};

const BuiltInTables& tables() {
    static const BuiltInTables built;
    return built;
}

// Built on the first call and then reused, which spares each test a full generation. Being const,
// it cannot be altered by one test and so mislead another.
const std::vector<BankEntry>& bank() {
    static const std::vector<BankEntry> built = build_factory_bank(authored_preset_specs(), tables().choice());
    return built;
}

// Takes the running hash as an argument, so several texts can be chained into one result by
// feeding each return value into the next call.
std::uint64_t fnv64(std::uint64_t h, std::string_view text) {
    for (const char c : text) {
        // Without the cast, a char of 0x80 or above could be negative where char is signed, and
        // sign extension would flip the upper 56 bits as well.
        h ^= static_cast<std::uint8_t>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

TEST(FactoryBankGenerator, RandomSourceAndHashes) {
    // A local copy of the seed, because next_unit() advances the state it is given.
    std::uint64_t w = factory_bank_seed;
    EXPECT_NEAR(next_unit(w), 0.2322425f, 1e-7f);
    // The draw corresponds to the new state read as a fraction of 2^64: 0x3B743EAF0B0B18E6 / 2^64
    // is about 0.2322425.
    EXPECT_EQ(w, 0x3B743EAF0B0B18E6ull);
    EXPECT_NEAR(next_unit(w), 0.1061196f, 1e-7f);

    EXPECT_EQ(final_pass_hash("abc"), 0xF1CA2AD3u);
    EXPECT_EQ(final_pass_hash("a") % 100, 29u);

    // The stride must share no factor with the table count, or stepping by it would miss some
    // tables. 451 is 11 * 41, so 389 serves; a count of 389 moves on to 397. The product below is
    // divisible by all six primes from 389 to 421 and gives the fallback of 1. Its ull suffix
    // keeps the multiplication from overflowing 32 bits.
    EXPECT_EQ(wavetable_stride(451), 389u);
    EXPECT_EQ(wavetable_stride(389), 397u);
    EXPECT_EQ(wavetable_stride(389ull * 397 * 401 * 409 * 419 * 421), 1u);
    // The row is written with slots counted from 1, while the mask counts from 0, so 1 5 7 become
    // indexes 0, 4 and 6. A slot that is on must not be in the off mask too.
    const auto masks = oscillator_slot_masks(144 + 55);  // row 55: 1 5 7
    EXPECT_EQ(masks.on, (std::array<bool, 8>{true, false, false, false, true, false, true, false}));
    EXPECT_FALSE(masks.off[0]);
    EXPECT_EQ(oscillator_slot_masks(143).on, (std::array<bool, 8>{true}));

    const auto choice = tables().choice();
    EXPECT_EQ(choice.by_stride(1), "wt:389");
    EXPECT_EQ(choice.display_name("wt:0"), tables().catalog.entry(0)->name);
    EXPECT_EQ(choice.display_name("wt:+0"), tables().catalog.entry(0)->name);
    // References that do not resolve come back as they were: no digits, a sign alone, a negative
    // index, 451 as past the end, a number too large for 64 bits, a plain wave name and trailing
    // text after the digits.
    for (const std::string_view kept : {"wt:", "wt:+", "wt:-1", "wt:451", "wt:99999999999999999999", "saw", "wt:1x"})
        EXPECT_EQ(choice.display_name(kept), kept);
}

// The name "a" is used three times so that only the category or the arpeggio can explain a
// different delay: plain, it gets 1.669, but as a drum or with arp on it stays at 0. A delay
// already set, 0.25 here, is kept, and an empty name is hashed like any other.
TEST(FactoryBankGenerator, FinalPassSetsDelayByNameHash) {
    std::vector<BankEntry> entries(5);
    entries[0].name = "a";
    entries[1].name = "";
    entries[2].name = "abc";
    entries[2].settings.lfo_delay = 0.25f;
    entries[3].name = "a";
    entries[3].category = "Pure Analog/Drums";
    entries[4].name = "a";
    entries[4].settings.arp = true;
    apply_final_pass(entries);
    EXPECT_FLOAT_EQ(entries[0].settings.lfo_delay, 1.669f);
    EXPECT_FLOAT_EQ(entries[1].settings.lfo_delay, 1.971f);
    EXPECT_FLOAT_EQ(entries[2].settings.lfo_delay, 0.25f);
    EXPECT_FLOAT_EQ(entries[3].settings.lfo_delay, 0.0f);
    EXPECT_FLOAT_EQ(entries[4].settings.lfo_delay, 0.0f);
}

TEST(FactoryBankGenerator, StackRoundsAndLayeredPairs) {
    const auto& b = bank();
    ASSERT_EQ(b.size(), factory_bank_size);
    const auto specs = authored_preset_specs();
    EXPECT_EQ(b[0].name, "Drawbar Solo");
    EXPECT_EQ(b[1].name, "Ice Field Solo");
    EXPECT_EQ(b[0].category, specs[13].category);
    EXPECT_EQ(b[599].name, std::string(specs[94].name) + " Octet");
    EXPECT_EQ(b[599].category, "SoundFX");
    EXPECT_TRUE(b[0].description.ends_with(" — heard at 1 oscillator."));
    EXPECT_TRUE(b[599].description.ends_with(" — heard at 8 oscillators."));

    // Layered pairs draw from the presets outside SoundFX, so the partner indexes below count in
    // this filtered pool and not in specs. The pointers rely on specs staying unchanged.
    std::vector<const PresetSpec*> pool;
    for (const auto& s : specs)
        if (s.category != "SoundFX") pool.push_back(&s);
    ASSERT_EQ(pool.size(), 148u);
    EXPECT_EQ(b[600].name, "Slow + Basement");
    EXPECT_EQ(b[601].name, "Acid + Pizzicato");
    EXPECT_TRUE(b[600].description.ends_with(" layered with " + std::string(pool[5]->name) +
                                             " — the first keeps the filter, envelope and effects, the second adds material."));
    // The dash after the name makes the search match the whole name, not just the start of a
    // longer one.
    for (const auto& [t, second] : {std::pair{216, 33}, std::pair{290, 107}})
        EXPECT_NE(b[600 + t].description.find(" layered with " + std::string(pool[second]->name) + " — "), std::string::npos);
    // A pair name that is already taken gets its position in the family plus 2 as a suffix: 233 +
    // 2 = 235.
    EXPECT_EQ(b[600 + 233].name, "Glass + Slow 235");
    std::vector<std::size_t> repeats;
    for (std::size_t p = 0; p < 1000; ++p) {
        const std::string& n = b[p].name;
        const auto blank = n.rfind(' ');
        // The expected suffix counts within a stack round of 75 entries below position 600, and
        // from the start of the pairs above it. A name ending in some other number is therefore
        // not taken for a repeat.
        const std::string number = std::to_string(p < 600 ? p % 75 + 2 : p - 600 + 2);
        if (blank != std::string::npos && n.substr(blank + 1) == number) repeats.push_back(p);
    }
    EXPECT_EQ(repeats, (std::vector<std::size_t>{833, 934, 955, 958}));
}

TEST(FactoryBankGenerator, VariantFamilies) {
    const auto& b = bank();
    const auto& c0 = b[1000].settings;
    EXPECT_NEAR(c0.cutoff, 42.6f, 1e-4f);
    EXPECT_NEAR(c0.resonance, 2.816f, 1e-3f);
    EXPECT_NEAR(b[1001].settings.cutoff, 88.8f, 1e-4f);
    EXPECT_NEAR(b[1001].settings.resonance, 4.759f, 1e-3f);
    EXPECT_TRUE(b[1000].name.starts_with("Complex 001 "));
    // The setting counts algorithms from 0 and the description from 1, so a stored 142 must read
    // as "FM algorithm 143". The positions around 143 cover the place where the sequence starts
    // over.
    for (const auto& [i, algorithm] : {std::pair{0, 1}, {1, 1}, {143, 1}, {142, 142}, {144, 1}}) {
        EXPECT_EQ(b[1000 + i].settings.fm->algorithm, algorithm) << i;
        EXPECT_NE(b[1000 + i].description.find("FM algorithm " + std::to_string(algorithm + 1) + ","), std::string::npos);
    }
    EXPECT_EQ(std::get<Fm>(b[1032].settings.oscs[7]->kind).algorithm, 0);
    EXPECT_EQ(b[1003].settings.oscs[1]->mode, "phase");
    EXPECT_EQ(b[1200].name, "Noisy 001 White");
    EXPECT_EQ(b[1200].settings.noise[1]->kind, "pink");
    EXPECT_TRUE(b[1200].settings.particle);
    EXPECT_EQ(b[1200].settings.mod_fx, phaser());
    EXPECT_NEAR(b[1200].settings.cutoff, 82.64f, 1e-3f);
    EXPECT_NEAR(b[1200].settings.resonance, 11.69f, 1e-2f);
    EXPECT_EQ(b[1205].settings.noise[0]->kind, "violet");
    EXPECT_EQ(b[1205].settings.noise[1]->kind, "white");
    EXPECT_EQ(b[1400].name, "Super 001 Bent Sine");
    EXPECT_EQ(b[1400].settings.oscs[3]->source, "saw");
    EXPECT_NE(b[1400].description.find("a classic wave in the centre"), std::string::npos);
    EXPECT_EQ(b[1402].name, "Super 003 Hollow Pulse");
    EXPECT_EQ(b[1409].settings.oscs[3]->source, "wt:394");
    // Slot 0 is left empty in this family; the classic wave named in the description sits in slot
    // 3.
    EXPECT_FALSE(b[1400].settings.oscs[0]);
    EXPECT_EQ(b[1600].name, "GFX Explosion XS");
    EXPECT_EQ(b[1796].name, "GFX Explosion Max");
    EXPECT_EQ(b[1799].name, "GFX Shotgun Max");
    EXPECT_FLOAT_EQ(b[1600].settings.analog, 0.35f);
}

TEST(FactoryBankGenerator, PureAnalogFamily) {
    const auto& b = bank();
    const BankEntry& e = b[1800];
    EXPECT_EQ(e.name, "Round Bass (Moog)");
    EXPECT_EQ(e.category, "Pure Analog/Bass");
    EXPECT_EQ(e.mood, "Aggressive");
    EXPECT_EQ(e.description, "Pure analog bass: three classic oscillators straight into the Moog circuit, its own "
                             "resonance and filter envelope, the Analog drive on, no effects.");
    const auto& s = e.settings;
    ASSERT_EQ(s.oscs.size(), 3u);
    EXPECT_NEAR(s.oscs[1]->tune, 11.6967f, 1e-3f);
    EXPECT_EQ(s.oscs[0]->source, "saw");
    EXPECT_EQ(s.oscs[1]->source, "square");
    EXPECT_EQ(s.oscs[2]->source, "sine");
    EXPECT_EQ(s.oscs[0]->octave, -1);
    EXPECT_EQ(s.oscs[1]->octave, -2);
    EXPECT_EQ(s.oscs[2]->octave, -1);
    EXPECT_FALSE(s.fm);
    EXPECT_FLOAT_EQ(s.ring, 0.0f);
    EXPECT_NEAR(s.analog_cutoff, 75.139f, 1e-3f);
    EXPECT_NEAR(s.analog_reso, 69.111f, 1e-3f);
    EXPECT_NEAR(s.env_amount, 58.603f, 1e-3f);
    EXPECT_EQ(b[1801].name, "Fat Bass (SEM)");
    // An unused oscillator is an empty slot, so code that reads the bank has to test a slot before
    // dereferencing it.
    EXPECT_FALSE(b[1801].settings.oscs[2]);

    const BankEntry& kick = b[1988];
    EXPECT_EQ(kick.name, "Kick (Moog)");
    EXPECT_EQ(kick.settings.oscs[0]->source, "sine");
    EXPECT_EQ(kick.settings.oscs[0]->octave, -2);
    EXPECT_FALSE(kick.settings.oscs[1]);
    // Only the bounds are checked here, so the exact drawn amount is left open between 18 and 36.
    EXPECT_GE(kick.settings.pitch_env->amount, 18.0f);
    EXPECT_LE(kick.settings.pitch_env->amount, 36.0f);
    EXPECT_TRUE(b[1994].settings.oscs[1]);
    EXPECT_FLOAT_EQ(b[1994].settings.analog_cutoff, 90.0f);
    EXPECT_EQ(b[1999].name, "Laser Tom (303)");
    EXPECT_EQ(b[1991].settings.oscs[0]->source, "triangle");  // Tom Low

    const BankEntry& drive = b[1979];
    EXPECT_EQ(drive.name, "Drive Sequence (303)");
    EXPECT_FLOAT_EQ(drive.settings.level, 30.0f);
    EXPECT_TRUE(drive.settings.arp);
    EXPECT_EQ(drive.settings.arp_mode, "order");
    EXPECT_EQ(drive.settings.arp_division, 9u);
    EXPECT_EQ(drive.settings.arp_octaves, 2);
    EXPECT_TRUE(drive.description.ends_with(" The 303 circuit's squelch."));

    for (std::size_t p = 1800; p < 2000; ++p) {
        EXPECT_EQ(b[p].name.find("  "), std::string::npos) << p;
        // Reads as an implication: a description that says "(inverted)" requires invert_env, while
        // an inverted envelope need not be mentioned.
        EXPECT_EQ(b[p].settings.invert_env || b[p].description.find("(inverted)") == std::string::npos, true);
        if (b[p].name.starts_with("Inverse ")) {
            EXPECT_TRUE(b[p].settings.invert_env);
        }
        // Confirms on the finished bank what the final pass test shows on made-up entries:
        // arpeggios and drums start without an LFO delay.
        if (b[p].settings.arp || b[p].category.ends_with("/Drums")) {
            EXPECT_FLOAT_EQ(b[p].settings.lfo_delay, 0.0f) << p;
        }
    }
}

TEST(FactoryBankGenerator, GoldenNamesWithTheBuiltInCatalog) {
    const auto& b = bank();
    std::uint64_t h = 0xCBF29CE484222325ull;
    // The newline marks where each name ends, so moving a letter from one name to the next changes
    // the hash. Order counts too, but settings do not enter it.
    for (const BankEntry& e : b) h = fnv64(h, e.name + "\n");
    EXPECT_EQ(h, 0x079472eb9c54501eull) << std::hex << h;
    // A second build must equal the shared one in full, which would fail if the generator kept
    // random state between calls.
    EXPECT_EQ(build_factory_bank(authored_preset_specs(), tables().choice()), b);
}

}  // namespace
}  // namespace tamberline::banks
