/*
 * Covers the sequencer record at its three levels: settings, tracks and steps. The tests tie the
 * key matchers to declaration order, fix the default text, and show that reading fills missing
 * members from the init values while keeping given counts and values unclamped. Lists are replaced
 * as a whole, so a document may hold fewer or more tracks and steps than the default 8 and 64.
 */
#include <gtest/gtest.h>

#include "params/sequencer.hpp"
#include "record_test_support.hpp"

namespace tamberline::params {
namespace {

using namespace testing;

TEST(Sequencer, KeyMatchersGiveDeclarationPlaces) {
    // Both lists stand in declaration order, because the matcher returns a key's place in it:
    // "tracks" gives 1 and "latch" gives 7.
    const char* seq_keys[] = {"enabled", "tracks", "division", "swing", "direction", "name", "origin", "latch"};
    const char* step_keys[] = {"on", "note", "velocity", "gate", "chance", "ratchet", "nudge", "modValue"};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(seq_dto_field_id(seq_keys[i]), i);
        EXPECT_EQ(seq_step_field_id(step_keys[i]), i);
    }
    // The result 8, one past the last place, means no match. The words try the empty text, a wrong
    // case, a longer word with a valid start, and keys that belong to the step or track records.
    for (const char* other : {"", "Enabled", "enabledx", "on", "steps"}) EXPECT_EQ(seq_dto_field_id(other), 8u) << other;
    for (const char* other : {"", "On", "not", "length", "modvalue"}) EXPECT_EQ(seq_step_field_id(other), 8u) << other;
}

TEST(Sequencer, DefaultTextStartsWithTheSettingsAndWritesEveryStep) {
    JsonWriter w;
    write_seq_json(w, default_seq());
    const std::string text = w.take();
    // Whole numbers in float fields are written with ".0", which sets them apart from integers
    // such as the track length 16.
    const std::string step = R"({"on":false,"note":0.0,"velocity":0.8,"gate":60.0,"chance":100.0,"ratchet":1.0,"nudge":0.0,"modValue":0.0})";
    EXPECT_TRUE(text.starts_with(R"({"enabled":false,"tracks":[{"on":false,"length":16,"steps":[)" + step + ","));
    EXPECT_TRUE(text.ends_with(step + R"(]}],"division":10,"swing":50.0,"direction":"forward","name":"","origin":"","latch":false})"));
    const auto tree = nlohmann::json::parse(text);
    EXPECT_EQ(tree["tracks"].size(), 8u);
    // The step list is independent of the track's length: a default track plays with length 16 but
    // stores 64 steps.
    EXPECT_EQ(tree["tracks"][7]["steps"].size(), 64u);
}

TEST(Sequencer, MissingKeysTakeTheInitValues) {
    EXPECT_EQ(read_ok(seq_from_json, "{}"), default_seq());
    EXPECT_EQ(read_ok(seq_from_json, "[]"), default_seq());
    // One empty element gives one default track, not eight, since the given list replaces the
    // default list.
    EXPECT_EQ(read_ok(seq_tracks_from_json, "[{}]"), std::vector<SeqTrackDto>{SeqTrackDto{}});
    EXPECT_EQ(read_ok(seq_steps_from_json, "[{},[]]"), std::vector<SeqStepDto>(2, default_step()));
    SeqStepDto step = default_step();
    step.on = true;
    step.note = 7.0f;
    // The object and the short array describe the same step: the array fills "on" and "note" by
    // position, and the other six members keep their init values.
    EXPECT_EQ(read_ok(seq_steps_from_json, R"([{"on":true,"note":7}, [true,7]])"), std::vector<SeqStepDto>(2, step));
}

TEST(Sequencer, KeepsCountsAndValuesAsGiven) {
    // Three different tracks: length 0 with ten steps, length 100 without a "steps" key, and an
    // explicitly empty step list. The second gets the 64 default steps, while the third stays
    // empty.
    auto seq = read_ok(seq_from_json, R"({"division":99,"swing":90,"tracks":[{"length":0,"steps":)" + repeated(R"({"note":30.7})", 10) +
                                          R"(},{"length":100},{"steps":[]}]})");
    EXPECT_EQ(seq.division, 99u);
    EXPECT_EQ(seq.swing, 90.0f);
    ASSERT_EQ(seq.tracks.size(), 3u);
    EXPECT_EQ(seq.tracks[0].length, 0u);
    ASSERT_EQ(seq.tracks[0].steps.size(), 10u);
    EXPECT_EQ(seq.tracks[0].steps[9].note, 30.7f);
    EXPECT_EQ(seq.tracks[1].length, 100u);
    EXPECT_EQ(seq.tracks[1].steps.size(), 64u);
    EXPECT_TRUE(seq.tracks[2].steps.empty());
    JsonWriter w;
    write_seq_json(w, seq);
    // The uneven counts must also survive writing, so the text may not be padded or cut to the
    // default shape.
    EXPECT_EQ(read_ok(seq_from_json, w.text()), seq);
    EXPECT_EQ(read_ok(seq_tracks_from_json, repeated("{}", 12)).size(), 12u);
}

TEST(Sequencer, ReadErrors) {
    // The tree is an nlohmann::json, whose objects are sorted by key, so with two bad members the
    // first in the alphabet is reported. The array cases carry one element more than the record
    // has fields: 4 for a track, 9 for a step and 9 for the whole sequencer.
    expect_read_errors(seq_from_json,
                       {
                           {R"({"tracks":null})", "invalid type: null, expected a sequence"},
                           {R"({"tracks":[5]})", "invalid type: integer `5`, expected struct SeqTrackDto"},
                           {R"({"tracks":[{"length":-1}]})", "invalid value: integer `-1`, expected usize"},
                           {R"({"tracks":[{"length":16.0}]})", "invalid type: floating point `16.0`, expected usize"},
                           {R"({"tracks":[[true,16,[],0]]})", "invalid length 4, expected fewer elements in array"},
                           {R"({"tracks":[{"steps":{}}]})", "invalid type: map, expected a sequence"},
                           {R"({"tracks":[{"steps":[true]}]})", "invalid type: boolean `true`, expected struct SeqStepDto"},
                           {R"({"tracks":[{"steps":[[false,0,0.8,60,100,1,0,0,0]]}]})",
                            "invalid length 9, expected fewer elements in array"},
                           {R"({"tracks":[{"steps":[{"on":1}]}]})", "invalid type: integer `1`, expected a boolean"},
                           {R"({"swing":null})", "invalid type: null, expected f32"},
                           {R"({"division":-3})", "invalid value: integer `-3`, expected usize"},
                           {R"({"name":7})", "invalid type: integer `7`, expected a string"},
                           // Members in key order: "division" comes before "tracks".
                           {R"({"tracks":null,"division":"x"})", R"(invalid type: string "x", expected usize)"},
                           {R"([false,[],10,50,"forward","","",false,0])", "invalid length 9, expected fewer elements in array"},
                           {R"("seq")", R"(invalid type: string "seq", expected struct SeqDto)"},
                       });
}

}  // namespace
}  // namespace tamberline::params
