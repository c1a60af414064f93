/*
 * Pins the content of the factory sequence bank. Bounds and rules that hold across the bank are
 * checked entry by entry, spot values of four entries are compared with known ones, and a hash
 * over the whole bank written as JSON catches a change anywhere else. The bank is laid out in
 * blocks of 25 per genre, so index n belongs to genre_styles()[n / 25]. Track 0 is the lead, track
 * 1 the pulse, track 2 the odd one, and tracks 3 to 7 stay at their defaults. The last test covers
 * reading an index out of an id.
 */
#include "library/factory_sequences.hpp"
#include "library/genre_styles.hpp"

#include <gtest/gtest.h>

#include <set>

#include "engine/numeric/splitmix64.hpp"
#include "params/json_writer.hpp"

namespace tamberline::library {
namespace {

using params::SeqDto;
using params::SeqStepDto;
using params::SeqTrackDto;

// Looks at all stored steps, also those past track.length, so a comparison with its result also
// shows that nothing is on beyond the length.
std::vector<std::size_t> on_steps(const SeqTrackDto& track) {
    std::vector<std::size_t> on;
    for (std::size_t k = 0; k < track.steps.size(); ++k)
        if (track.steps[k].on) on.push_back(k);
    return on;
}

std::vector<float> notes_at(const SeqTrackDto& track, const std::vector<std::size_t>& steps) {
    std::vector<float> notes;
    for (auto k : steps) notes.push_back(track.steps[k].note);
    return notes;
}

std::string pattern_of(const SeqTrackDto& track, std::size_t from = 0, std::size_t count = 16) {
    std::string p;
    for (std::size_t k = from; k < from + count; ++k) p += track.steps[k].on ? 'x' : '.';
    return p;
}

TEST(FactorySequences, FirstDrawsOfTheFirstPattern) {
    std::uint64_t state = 0x216F3ED563AE99ACull;
    const std::uint64_t first = engine::splitmix64(state);
    EXPECT_EQ(first, 0x0F41810B34F4CEACull);
    // The upper 24 bits of the 64: 0x0F4181 is 999809.
    EXPECT_EQ(first >> 40, 999809u);
}

TEST(FactorySequences, FiveHundredNamedInGenreOrder) {
    const auto& bank = factory_sequence_bank();
    // Must stop the test on failure, as the fixed indexes below reach up to 499.
    ASSERT_EQ(bank.size(), 500u);
    const std::pair<std::size_t, const char*> names[] = {
        {0, "Warehouse Pulse"}, {1, "Warehouse Drive"}, {24, "Hollow Strobe"},
        {25, "Sunday Groove"},  {275, "Squelchy Line"}, {499, "Shadow Rise"},
    };
    for (auto [index, name] : names) {
        EXPECT_EQ(bank[index].name, name);
        EXPECT_EQ(bank[index].seq.name, name);
    }
    const auto styles = genre_styles();
    for (std::size_t n = 0; n < bank.size(); ++n) {
        const auto& entry = bank[n];
        EXPECT_EQ(entry.genre, styles[n / 25].name);
        EXPECT_EQ(entry.seq.origin, "factory");
        EXPECT_TRUE(entry.seq.enabled);
        EXPECT_FALSE(entry.seq.latch);
        ASSERT_EQ(entry.seq.tracks.size(), 8u);
        EXPECT_TRUE(entry.seq.tracks[0].on);
        for (std::size_t t = 3; t < 8; ++t) EXPECT_EQ(entry.seq.tracks[t], SeqTrackDto{}) << n;
        for (const auto& track : entry.seq.tracks) {
            ASSERT_EQ(track.steps.size(), 64u);
            // Off-steps are held to the same ranges, since they carry values too.
            for (const auto& step : track.steps) {
                EXPECT_GE(step.note, -24.0f);
                EXPECT_LE(step.note, 24.0f);
                EXPECT_GE(step.velocity, 0.05f);
                EXPECT_LE(step.velocity, 1.0f);
                EXPECT_GE(step.gate, 5.0f);
                EXPECT_LE(step.gate, 150.0f);
            }
        }
        if (entry.genre == "Acid") {
            EXPECT_FALSE(entry.seq.tracks[1].on) << n;
        }
        if (styles[n / 25].oddLengths.empty()) {
            EXPECT_FALSE(entry.seq.tracks[2].on) << n;
        }
        if (entry.seq.direction == "pingpong") {
            EXPECT_EQ(styles[n / 25].melodyStyle, MelodyStyle::arpeggio) << n;
        }
    }
}

TEST(FactorySequences, Sequence0) {
    const SeqDto& seq = factory_sequence_bank()[0].seq;
    const auto& lead = seq.tracks[0];
    EXPECT_EQ(lead.length, 16u);
    EXPECT_EQ(pattern_of(lead), "..x...x...x...x.");
    const std::vector<std::size_t> on{2, 6, 10, 14};
    EXPECT_EQ(notes_at(lead, on), (std::vector<float>{0, 0, 0, 12}));
    EXPECT_EQ(lead.steps[2].chance, 50.0f);
    for (auto k : {6, 10, 14}) EXPECT_EQ(lead.steps[k].chance, 100.0f);
    // Steps past the length of 16 must be untouched defaults, not merely off.
    for (std::size_t k = 16; k < 64; ++k) EXPECT_EQ(lead.steps[k], SeqStepDto{});

    const auto& pulse = seq.tracks[1];
    EXPECT_TRUE(pulse.on);
    EXPECT_EQ(pulse.length, 16u);
    EXPECT_EQ(pattern_of(pulse), "......x.......x.");
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(pulse.steps[k].note, 12.0f);

    const auto& odd = seq.tracks[2];
    EXPECT_TRUE(odd.on);
    EXPECT_EQ(odd.length, 5u);
    EXPECT_EQ(on_steps(odd), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(odd.steps[0].note, 7.0f);
    EXPECT_EQ(odd.steps[0].velocity, 0.55f);
    EXPECT_EQ(odd.steps[2].note, 19.0f);
    EXPECT_EQ(odd.steps[2].velocity, 0.45f);

    EXPECT_EQ(seq.direction, "forward");
    EXPECT_EQ(seq.division, 10u);
    EXPECT_EQ(seq.swing, 50.0f);
}

TEST(FactorySequences, Sequence200TrapRolls) {
    const auto& entry = factory_sequence_bank()[200];
    EXPECT_EQ(entry.name, "Icy Slide");
    EXPECT_EQ(entry.genre, "Trap");
    const auto& lead = entry.seq.tracks[0];
    EXPECT_EQ(lead.length, 32u);
    const std::vector<std::size_t> on{0, 3, 10, 14, 16, 24, 26};
    EXPECT_EQ(on_steps(lead), on);
    EXPECT_EQ(notes_at(lead, on), (std::vector<float>{0, 12, 0, -5, 0, 0, 0}));
    std::vector<float> ratchets;
    for (auto k : on) ratchets.push_back(lead.steps[k].ratchet);
    EXPECT_EQ(ratchets, (std::vector<float>{3, 1, 4, 2, 1, 3, 4}));

    const auto& pulse = entry.seq.tracks[1];
    EXPECT_TRUE(pulse.on);
    EXPECT_EQ(pattern_of(pulse), "xxx.x.x.xxx.x.x.");
    EXPECT_EQ(pulse.steps[0].note, 8.0f);
    // The on-steps are 0, 1, 2, 4, 6, 8, 9, 10, 12 and 14, so entry 8 is step 12, whose ratchet is
    // checked next.
    EXPECT_EQ(on_steps(pulse)[8], 12u);
    EXPECT_EQ(pulse.steps[12].ratchet, 3.0f);
}

TEST(FactorySequences, Sequence275AcidWalk) {
    const auto& entry = factory_sequence_bank()[275];
    EXPECT_EQ(entry.genre, "Acid");
    const auto& lead = entry.seq.tracks[0];
    EXPECT_EQ(lead.length, 16u);
    EXPECT_EQ(pattern_of(lead), "xxxxxxxxxxxxxxxx");
    std::vector<std::size_t> all(16);
    for (std::size_t k = 0; k < 16; ++k) all[k] = k;
    EXPECT_EQ(notes_at(lead, all), (std::vector<float>{-2, 10, 13, 0, -5, -7, -9, -9, -9, -9, 3, -5, 12, 13, 3, 13}));
    for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(lead.steps[k].chance, k == 11 ? 75.0f : 100.0f) << k;
    // A straight fall from 1 to -1 over 16 steps: step 5 gives 1 - 5 / 15 * 2, about 0.333. The
    // ends are compared exactly below, the steps between with a float tolerance.
    for (std::size_t m = 0; m < 16; ++m)
        EXPECT_FLOAT_EQ(lead.steps[m].modValue, 1.0f - static_cast<float>(m) / 15.0f * 2.0f) << m;
    EXPECT_EQ(lead.steps[0].modValue, 1.0f);
    EXPECT_EQ(lead.steps[15].modValue, -1.0f);
    EXPECT_FALSE(entry.seq.tracks[1].on);
    EXPECT_FALSE(entry.seq.tracks[2].on);
}

TEST(FactorySequences, Sequence499ArpeggioOverTwoOctavesShifted) {
    const auto& entry = factory_sequence_bank()[499];
    EXPECT_EQ(entry.genre, "Cinematic");
    EXPECT_EQ(entry.seq.division, 9u);
    const auto& lead = entry.seq.tracks[0];
    EXPECT_EQ(lead.length, 32u);
    EXPECT_EQ(pattern_of(lead, 0), "x.x.x.x.x.x.x.x.");
    EXPECT_EQ(pattern_of(lead, 16), "xxxxxxxxxxxxxxxx");
    // The second half plays the eight notes of the first twice, shifted by 5: 0, 3, 7 become 5, 8,
    // 12. The top note would be 24 + 5 = 29, past the upper bound of 24, and appears 12 lower, as
    // 17.
    EXPECT_EQ(notes_at(lead, on_steps(lead)), (std::vector<float>{0, 3, 7, 12, 12, 15, 19, 24, 5, 8, 12, 17, 17, 20,
                                                                  24, 17, 5, 8, 12, 17, 17, 20, 24, 17}));
    EXPECT_TRUE(entry.seq.tracks[1].on);
    EXPECT_EQ(pattern_of(entry.seq.tracks[1]), "x.......x.......");
    EXPECT_EQ(entry.seq.tracks[1].steps[0].note, 24.0f);
    EXPECT_FALSE(entry.seq.tracks[2].on);
    EXPECT_EQ(entry.seq.direction, "forward");
}

TEST(FactorySequences, ShiftedSecondHalvesKeepTheShiftOnOffSteps) {
    // An arpeggio of 32 steps stores the folded shift on its off-steps of the second half.
    const std::set<int> shifts_seen = [] {
        std::set<int> seen;
        const auto& bank = factory_sequence_bank();
        for (std::size_t n = 0; n < bank.size(); ++n) {
            const auto& style = genre_styles()[n / 25];
            const auto& lead = bank[n].seq.tracks[0];
            if (style.melodyStyle != MelodyStyle::arpeggio || lead.length != 32) continue;
            for (std::size_t k = 16; k < 32; ++k)
                if (!lead.steps[k].on) seen.insert(static_cast<int>(lead.steps[k].note));
        }
        return seen;
    }();
    // Needed because an empty set would pass the next check unnoticed.
    ASSERT_FALSE(shifts_seen.empty());
    // Fails when the only value found is 0; any other value in the set shows that a shift was
    // stored.
    EXPECT_FALSE(shifts_seen.size() == 1 && *shifts_seen.begin() == 0);
}

std::string bank_text(const FactorySequenceBank& bank) {
    params::JsonWriter w;
    w.begin_array();
    for (const auto& entry : bank) {
        w.string(entry.name);
        w.string(entry.genre);
        params::write_seq_json(w, entry.seq);
    }
    w.end_array();
    return w.take();
}

// 64-bit FNV-1a: xor with the byte first, then multiply, wrapping at 64 bits. The bytes are taken
// as unsigned char, since a negative char would extend its sign into the upper bits.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

TEST(FactorySequences, EveryBuildAndEveryRunIsTheSame) {
    const std::string built = bank_text(build_factory_sequences());
    // Compares a fresh build with the shared bank; the next line checks that repeated calls return
    // the same object, not an equal copy.
    EXPECT_EQ(built, bank_text(factory_sequence_bank()));
    EXPECT_EQ(&factory_sequence_bank(), &factory_sequence_bank());
    // The whole content, pinned: a changed draw order or table value shows here.
    EXPECT_EQ(fnv1a(built), 0x55abfbf95e2eedc2ull);
}

TEST(FactorySequences, IdNumbers) {
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"factory:7", 7},     {"factory:007", 7},  {"factory:+7", 7},  {"factory:500", 500},
        {"factory:", {}},     {"factory:+", {}},   {"factory:-1", {}}, {"factory: 7", {}},
        {"factory:7x", {}},   {"factory:++7", {}}, {"Factory:7", {}},  {"factory:18446744073709551615", UINT64_MAX},
        {"factory:18446744073709551616", {}},
    };
    // One plus sign and leading zeros are accepted; a minus, a blank or a trailing letter is not.
    // 500 is answered although the bank ends at 499, so a caller must check the bounds itself.
    // 2^64 - 1 is the largest index, and one more gives no value.
    for (auto [id, index] : cases) EXPECT_EQ(factory_sequence_index(id), index) << id;
}

}  // namespace
}  // namespace tamberline::library
