// MIDI bytes from the input port become engine events, events for the page and, for the mapped
// controllers, a new sound.
#include "audio/midi_translation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

#include "audio/midi_cc_map.hpp"
#include "audio/tests/running_sound_fixture.hpp"

namespace tamberline::audio {
namespace {

using testing::describe;
using testing::FrontendRecorder;
using testing::RunningSoundSlots;
using Bytes = std::vector<std::uint8_t>;

// One row of the table: the two settings in force, the raw bytes, and what must come out on either
// side. Both lists are complete and in order, so an empty one means that nothing may be sent
// there.
struct MessageCase {
    std::string midi_channel;
    bool mpe;
    Bytes message;
    std::vector<std::string> engine;
    std::vector<FrontendRecorder::Event> page;
};

// The JSON is compared as text, so the order of the keys and the way numbers are written count
// too.
FrontendRecorder::Event note(const std::string& json) { return {"midi-note", json}; }

TEST(MidiTranslation, MessagesBecomeEngineAndPageEvents) {
    // The low half of a status byte is the channel counted from zero, so 0x85 is a note-off on
    // channel 5. Data values are divided by 127: velocity 64 gives 0.503937. A note-on with
    // velocity 0 counts as a note-off. For a bend of 0x00, 0x20 the sum is (32 × 128 + 0 - 8192) /
    // 8192 = -0.5, and the highest bend stays just below 1. Where a controller has a meaning of
    // its own, its ControlChange comes first and the special event after it.
    const std::vector<MessageCase> cases = {
        // Notes, velocities and the page's note events.
        {"omni", false, {0x90, 60, 127}, {"ChannelNoteOn 60 1.0 ch0 unison false"}, {note(R"({"note":60,"on":true,"velocity":1.0})")}},
        {"omni", false, {0x90, 60, 64}, {"ChannelNoteOn 60 0.503937 ch0 unison false"}, {note(R"({"note":60,"on":true,"velocity":0.503937})")}},
        {"omni", false, {0x90, 60, 0}, {"ChannelNoteOff 60 ch0 unison false"}, {note(R"({"note":60,"on":false,"velocity":0.0})")}},
        {"omni", false, {0x85, 61, 99}, {"ChannelNoteOff 61 ch5 unison false"}, {note(R"({"note":61,"on":false,"velocity":0.0})")}},
        {"omni", false, {0xA0, 60, 127}, {"PolyPressure 60 1.0"}, {}},
        {"omni", false, {0xD4, 127}, {"ChannelPressure 1.0"}, {}},
        // The channel filter: "3" is channel 2.
        {"3", false, {0x92, 60, 127}, {"ChannelNoteOn 60 1.0 ch2 unison false"}, {note(R"({"note":60,"on":true,"velocity":1.0})")}},
        {"3", false, {0x90, 60, 100}, {}, {}},
        {"3", false, {0xB0, 1, 10}, {}, {}},
        {"3", false, {0xE0, 0, 0x40}, {}, {}},
        {"+05", false, {0x94, 60, 127}, {"ChannelNoteOn 60 1.0 ch4 unison false"}, {note(R"({"note":60,"on":true,"velocity":1.0})")}},
        {" UNISON ", false, {0x97, 60, 127}, {"ChannelNoteOn 60 1.0 ch7 unison true"}, {note(R"({"note":60,"on":true,"velocity":1.0})")}},
        // MPE: every channel passes, nothing is unison.
        {"5", true, {0x93, 60, 127}, {"ChannelNoteOn 60 1.0 ch3 unison false"}, {note(R"({"note":60,"on":true,"velocity":1.0})")}},
        {"unison", true, {0x80, 60, 0}, {"ChannelNoteOff 60 ch0 unison false"}, {note(R"({"note":60,"on":false,"velocity":0.0})")}},
        // Pitch bend ((d2 << 7) | d1) - 8192 over 8192.
        {"omni", false, {0xE0, 0x00, 0x00}, {"PitchWheel -1.0"}, {}},
        {"omni", false, {0xE0, 0x00, 0x40}, {"PitchWheel 0.0"}, {}},
        {"omni", false, {0xE0, 0x7F, 0x7F}, {"PitchWheel 0.9998779"}, {}},
        {"omni", false, {0xE0, 0x00, 0x20}, {"PitchWheel -0.5"}, {}},
        {"omni", true, {0xE3, 0x00, 0x20}, {"ChannelExpression bend -0.5 timbre none ch3"}, {}},
        // Controllers before the map.
        {"omni", false, {0xB0, 64, 63}, {"ControlChange 64 63", "SustainPedal false"}, {}},
        {"omni", false, {0xB0, 64, 64}, {"ControlChange 64 64", "SustainPedal true"}, {}},
        {"omni", false, {0xB0, 123, 0}, {"ControlChange 123 0", "AllNotesOff"}, {{"midi-notes-off", "null"}}},
        {"omni", false, {0xB0, 120, 0}, {"ControlChange 120 0", "AllNotesOff"}, {{"midi-notes-off", "null"}}},
        // Controllers of the map that act on nothing, or on no mapped row.
        {"omni", false, {0xB0, 26, 90}, {"ControlChange 26 90"}, {}},
        {"omni", false, {0xB0, 91, 90}, {"ControlChange 91 90"}, {}},
        {"omni", false, {0xB0, 6, 90}, {"ControlChange 6 90"}, {}},
        // Ignored: program change, system messages, short messages, stray data bytes.
        {"omni", false, {0xC0, 5}, {}, {}},
        {"omni", false, {0xF2, 0, 0}, {}, {}},
        {"omni", false, {0xF0, 1, 2, 0xF7}, {}, {}},
        {"omni", false, {0x90, 60}, {}, {}},
        {"omni", false, {0xD0}, {}, {}},
        {"omni", false, {0x40, 60, 100}, {}, {}},
        {"omni", false, {}, {}, {}},
        // Data bytes of 128 and more are malformed: nothing may use them as a note or controller.
        {"omni", false, {0x90, 200, 100}, {}, {}},
        {"omni", false, {0x80, 128, 0}, {}, {}},
        {"omni", false, {0xB0, 200, 1}, {}, {}},
        {"omni", false, {0xB0, 1, 0x80}, {}, {}},
        {"omni", false, {0xA0, 0xFF, 1}, {}, {}},
        {"omni", false, {0xD0, 0x90}, {}, {}},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each row keeps events and parameters of one message out of the next
        // row's result.
        RunningSoundSlots fixture;
        fixture.edit([&](params::SynthParams& p) {
            p.midiChannel = c.midi_channel;
            p.mpe = c.mpe;
        });
        // The context works on the fixture's slots and is declared after it, so it is destroyed
        // while they still exist.
        MidiContext context(fixture.slots);
        on_midi_message(0.0, c.message, context);
        // A new sound may be posted later than the message that caused it. Settling first means
        // that an unwanted SetConfig or page event would show up in the comparison instead of
        // arriving too late to be noticed.
        context.param_push.settle();
        // The label names the setting, length and first byte, because a failure in a loop does not
        // tell its row. The empty message has no first byte to read, hence the dash.
        const std::string label = c.midi_channel + (c.mpe ? " mpe" : "") + " message of " + std::to_string(c.message.size()) +
                                  " bytes starting " + (c.message.empty() ? "-" : std::to_string(c.message[0]));
        EXPECT_EQ(describe(fixture.drain()), c.engine) << label;
        EXPECT_EQ(fixture.frontend->events(), c.page) << label;
    }
}

TEST(MidiTranslation, MpeTimbreControllerAlsoRebuildsTheSound) {
    RunningSoundSlots fixture;
    fixture.edit([](params::SynthParams& p) { p.mpe = true; });
    MidiContext context(fixture.slots);
    // Status 0xB2 is a controller on channel 2. With MPE on, controller 74 is expression for that
    // channel and also goes through the controller map, so one message has two effects.
    on_midi_message(0.0, Bytes{0xB2, 74, 127}, context);
    context.param_push.settle();
    EXPECT_EQ(describe(fixture.drain()),
              (std::vector<std::string>{"ControlChange 74 127", "ChannelExpression bend none timbre 1.0 ch2", "SetConfig 48000.0"}));
    // 127 / 127 × 128 = 128, the top of the cutoff range.
    EXPECT_EQ(fixture.sound().afilter.cutoff, 128.0f);
    const auto params_events = fixture.frontend->payloads_of("midi-params");
    ASSERT_EQ(params_events.size(), 1u);
    // The page receives the whole parameter set, not just the field that changed.
    EXPECT_EQ(params_events[0], params::write_synth_params_json(fixture.sound()));
}

TEST(MidiTranslation, MappedControllersSetTheirFields) {
    struct FieldCase {
        std::uint8_t controller;
        std::uint8_t value;
        // A lambda without captures converts to this plain function pointer, so a row can name the
        // field it reads.
        float (*field)(const params::SynthParams&);
        float expected;
    };
    // Values 0 and 127 pin the ends of a range. An offset shows at both: attack at 127 is 0.001 +
    // 2 = 2.001, and decay at 0 is 0.001. The ratio runs from -24 to 24, and since 127 is odd no
    // value falls on its exact middle; 64 gives a little over zero.
    const std::vector<FieldCase> cases = {
        {34, 0, [](const params::SynthParams& p) { return p.oscs[1].ratio; }, -24.0f},
        {34, 127, [](const params::SynthParams& p) { return p.oscs[1].ratio; }, 24.0f},
        {34, 64, [](const params::SynthParams& p) { return p.oscs[1].ratio; }, 48.0f * (64.0f / 127.0f) - 24.0f},
        {25, 127, [](const params::SynthParams& p) { return p.oscs[1].level; }, 1.0f},
        {72, 0, [](const params::SynthParams& p) { return p.lfos[0].rate; }, 0.1f},
        {72, 127, [](const params::SynthParams& p) { return p.lfos[0].rate; }, 20.0f},
        {81, 127, [](const params::SynthParams& p) { return p.envs[0].attack; }, 2.001f},
        {82, 0, [](const params::SynthParams& p) { return p.envs[0].decay; }, 0.001f},
        {83, 127, [](const params::SynthParams& p) { return p.envs[0].sustain; }, 1.0f},
        {84, 127, [](const params::SynthParams& p) { return p.envs[0].release; }, 4.001f},
        {1, 127, [](const params::SynthParams& p) { return p.modIndex; }, 4.0f},
        {7, 127, [](const params::SynthParams& p) { return p.level; }, 128.0f},
        {8, 0, [](const params::SynthParams& p) { return p.pan; }, 0.0f},
        {55, 0, [](const params::SynthParams& p) { return p.dfilter.cutoff; }, 0.0f},
        {56, 127, [](const params::SynthParams& p) { return p.dfilter.reso; }, 128.0f},
        {57, 127, [](const params::SynthParams& p) { return p.afilter.preDrive; }, 128.0f},
        {71, 127, [](const params::SynthParams& p) { return p.afilter.reso; }, 128.0f},
        {74, 0, [](const params::SynthParams& p) { return p.afilter.cutoff; }, 0.0f},
    };
    for (const auto& c : cases) {
        RunningSoundSlots fixture;
        MidiContext context(fixture.slots);
        on_midi_message(0.0, Bytes{0xB0, c.controller, c.value}, context);
        context.param_push.settle();
        EXPECT_FLOAT_EQ(c.field(fixture.sound()), c.expected) << "controller " << int(c.controller) << " value " << int(c.value);
        // The engine gets the raw controller first and then exactly one new configuration; a
        // second one would fail the comparison.
        EXPECT_EQ(describe(fixture.drain()),
                  (std::vector<std::string>{"ControlChange " + std::to_string(c.controller) + " " + std::to_string(c.value),
                                            "SetConfig 48000.0"}))
            << "controller " << int(c.controller);
        EXPECT_EQ(fixture.frontend->payloads_of("midi-params").size(), 1u);
    }
    // Exactly, 3072 / 127 - 24 is about 0.18897638. In single precision the rounding of the larger
    // number 24.19 remains after the subtraction, and the text must show that float as it is.
    EXPECT_EQ(params::f32_text(48.0f * (64.0f / 127.0f) - 24.0f), "0.18897629");
}

TEST(MidiTranslation, ControllerOfAMissingListElementChangesNothing) {
    RunningSoundSlots fixture;
    // Controllers 34 and 25 act on the second oscillator, 72 on the first LFO and 84 on the first
    // envelope. After this edit none of these elements exists.
    fixture.edit([](params::SynthParams& p) {
        p.oscs.resize(1);
        p.lfos.clear();
        p.envs.clear();
    });
    const auto before = fixture.sound();
    MidiContext context(fixture.slots);
    for (std::uint8_t controller : {34, 25, 72, 84}) on_midi_message(0.0, Bytes{0xB0, controller, 127}, context);
    context.param_push.settle();
    EXPECT_EQ(fixture.sound(), before);
    // The raw controllers still reach the engine. No SetConfig follows and the page hears nothing,
    // because no parameter changed.
    EXPECT_EQ(describe(fixture.drain()),
              (std::vector<std::string>{"ControlChange 34 127", "ControlChange 25 127", "ControlChange 72 127", "ControlChange 84 127"}));
    EXPECT_TRUE(fixture.frontend->events().empty());
}

TEST(MidiTranslation, WithoutOutputNotesStillReachThePageAndControllersTheSound) {
    // Without a linked output there is no engine to send to, so this test looks only at the stored
    // sound and the page.
    RunningSoundSlots fixture(/*linked=*/false);
    MidiContext context(fixture.slots);
    on_midi_message(0.0, Bytes{0x90, 64, 127}, context);
    on_midi_message(0.0, Bytes{0xB0, 123, 0}, context);
    on_midi_message(0.0, Bytes{0xB0, 74, 127}, context);
    // The parameter event may be held back, so the page's list is read only after settling. It
    // then comes last, after the events of the two earlier messages.
    context.param_push.settle();
    EXPECT_EQ(fixture.sound().afilter.cutoff, 128.0f);
    const auto events = fixture.frontend->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "midi-note");
    EXPECT_EQ(events[1].name, "midi-notes-off");
    EXPECT_EQ(events[2].name, "midi-params");
}

TEST(MidiTranslation, EmptyOrPoisonedSlotsDropWhatTheyWouldCarry) {
    RunningSoundSlots fixture;
    **fixture.slots.app_handle_slot->lock() = nullptr;  // the page is not there yet
    // This edit has to come before the lock is poisoned. With "2" only channel 1 would pass, so
    // the note on channel 0 below gets through only because the setting cannot be read and no
    // filter applies.
    fixture.edit([](params::SynthParams& p) { p.midiChannel = "2"; });
    // A poisoned parameter lock: no filter, no MPE, no unison, no parameter change.
    try {
        // The guard is still held when the exception leaves this block, and that is what marks the
        // lock as poisoned.
        auto held = fixture.slots.current_params->lock();
        throw 1;
    } catch (int) {
    }
    MidiContext context(fixture.slots);
    on_midi_message(0.0, Bytes{0x90, 60, 127}, context);
    on_midi_message(0.0, Bytes{0xB0, 74, 127}, context);
    context.param_push.settle();
    // The controller arrives as a raw event only: without readable parameters there is no new
    // sound to build, so no SetConfig follows it.
    EXPECT_EQ(describe(fixture.drain()), (std::vector<std::string>{"ChannelNoteOn 60 1.0 ch0 unison false", "ControlChange 74 127"}));
    EXPECT_TRUE(fixture.frontend->events().empty());
}

// A controller's new sound reaches the engine before a note sent right after it, so the note
// is heard with it; controller 74 without MPE is an ordinary controller.
TEST(MidiTranslation, ControllerSoundIsPostedBeforeTheNextNote) {
    for (std::uint8_t controller : {55, 74, 7}) {
        RunningSoundSlots fixture;
        MidiContext context(fixture.slots);
        on_midi_message(0.0, Bytes{0xB0, controller, 20}, context);
        // There is no settle() between or after these calls on purpose. The new sound must have
        // been posted by the time the note is, without help from the test.
        on_midi_message(0.0, Bytes{0x90, 60, 127}, context);
        const std::string cc = "ControlChange " + std::to_string(controller) + " 20";
        EXPECT_EQ(describe(fixture.drain()), (std::vector<std::string>{cc, "SetConfig 48000.0", "ChannelNoteOn 60 1.0 ch0 unison false"}))
            << "controller " << int(controller);
        // The page sees the same order as the engine: the parameters first, then the note.
        const auto events = fixture.frontend->events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].name, "midi-params");
        EXPECT_EQ(events[0].json, params::write_synth_params_json(fixture.sound()));
        EXPECT_EQ(events[1].name, "midi-note");
    }
}

TEST(MidiTranslation, MpeTimbreSweepCostsAtMostOnePostPerInterval) {
    RunningSoundSlots fixture;
    fixture.edit([](params::SynthParams& p) { p.mpe = true; });
    MidiContext context(fixture.slots);
    const auto start = std::chrono::steady_clock::now();
    // Four sweeps of 128 values and the one message after them make the 513 messages named in the
    // failure text.
    for (int round = 0; round < 4; ++round) {
        for (std::uint8_t value = 0; value < 128; ++value) on_midi_message(0.0, Bytes{0xB1, 74, value}, context);
    }
    // The last value, 100, differs from the 127 that ends a sweep, so losing the final message
    // would show in the cutoff below.
    on_midi_message(0.0, Bytes{0xB1, 74, 100}, context);
    context.param_push.settle();
    // The clock is read after settling, so the time covers the last held-back post as well.
    const auto elapsed = std::chrono::steady_clock::now() - start;

    std::size_t configs = 0;
    for (const auto& e : fixture.drain()) configs += std::holds_alternative<SetConfig>(e);
    // Only full intervals count. The first post need not wait for one, hence the extra one in the
    // limit: two full intervals allow three posts.
    const auto intervals = static_cast<std::size_t>(elapsed / midi_param_push_interval);
    EXPECT_GE(configs, 1u);
    EXPECT_LE(configs, intervals + 1) << "513 controller messages in " << std::chrono::duration<double>(elapsed).count() << " s";
    const auto params_events = fixture.frontend->payloads_of("midi-params");
    // Engine and page are updated together, one parameter event for each configuration.
    EXPECT_EQ(params_events.size(), configs);
    // The last value wins.
    EXPECT_EQ(fixture.sound().afilter.cutoff, 128.0f * (100.0f / 127.0f));
    EXPECT_EQ(params_events.back(), params::write_synth_params_json(fixture.sound()));
}

TEST(MidiChannelSetting, ParsesTheReceiveChannel) {
    // Case and surrounding blanks do not matter, and the blanks include the no-break space and the
    // ideographic space. Numbers 1 to 16 are stored as 0 to 15, so "+05" becomes 4. Text that is
    // neither a keyword nor a number in that range falls back to omni and is not reported as an
    // error.
    const std::vector<std::pair<std::string, MidiChannelMode>> cases = {
        {"omni", {MidiChannelKind::Omni, 0}},     {"unison", {MidiChannelKind::Unison, 0}},
        {"  UnIsOn\t", {MidiChannelKind::Unison, 0}}, {"\u00a0OMNI\u3000", {MidiChannelKind::Omni, 0}},
        {"1", {MidiChannelKind::Channel, 0}},     {"16", {MidiChannelKind::Channel, 15}},
        {"+05", {MidiChannelKind::Channel, 4}},   {" 3 ", {MidiChannelKind::Channel, 2}},
        {"17", {MidiChannelKind::Omni, 0}},       {"0", {MidiChannelKind::Omni, 0}},
        {"", {MidiChannelKind::Omni, 0}},         {"abc", {MidiChannelKind::Omni, 0}},
        {"-3", {MidiChannelKind::Omni, 0}},       {"3a", {MidiChannelKind::Omni, 0}},
        {"300", {MidiChannelKind::Omni, 0}},      {"+", {MidiChannelKind::Omni, 0}},
    };
    for (const auto& [text, mode] : cases) EXPECT_EQ(parse_midi_channel(text), mode) << "[" << text << "]";
}

TEST(MidiCcMap, HoldsItsRowsWithUniqueControllers) {
    std::set<unsigned> controllers;
    for (const auto& row : MidiCcMap) controllers.insert(row.controller);
    // The set drops duplicates, so its size equals the number of rows only if no controller
    // appears twice.
    EXPECT_EQ(controllers.size(), midi_cc_row_count);
    std::set<unsigned> without_row;
    for (unsigned c = 0; c < 128; ++c)
        if (!controllers.contains(c)) without_row.insert(c);
    // Twenty controllers have no row, which leaves 128 - 20 = 108 rows. Controller 120 is among
    // the twenty although it silences the notes: that effect does not come from the map.
    EXPECT_EQ(without_row, (std::set<unsigned>{6, 38, 98, 99, 100, 101, 108, 109, 115, 116, 117, 118, 119, 120, 121, 122, 124,
                                               125, 126, 127}));
    for (unsigned c = 0; c < 128; ++c) {
        const MidiCcRow* row = find_midi_cc_row(c);
        // The lookup is compared with the table in both directions: it must find a row where one
        // exists and return null in the gaps.
        EXPECT_EQ(row != nullptr, controllers.contains(c)) << c;
        if (row) {
            EXPECT_EQ(row->controller, c);
        }
    }
    // A controller number has seven bits. Larger numbers must give null as well, so a caller may
    // pass one without checking it first.
    for (unsigned c = 128; c < 1024; ++c) EXPECT_EQ(find_midi_cc_row(c), nullptr) << c;

    // A few rows by position, from the ends of the runs.
    const auto row = [](std::size_t n) { const auto& r = MidiCcMap[n - 1]; return std::vector<unsigned>{r.group, r.index, r.parameter, r.controller}; };
    // Positions are counted from 1, so row(1) reads element 0 and row(108) the last one. The four
    // numbers are group, index, parameter and controller.
    EXPECT_EQ(row(1), (std::vector<unsigned>{12, 0, 0, 0}));
    EXPECT_EQ(row(7), (std::vector<unsigned>{12, 0, 5, 123}));
    EXPECT_EQ(row(37), (std::vector<unsigned>{11, 8, 42, 23}));
    EXPECT_EQ(row(53), (std::vector<unsigned>{0, 8, 21, 41}));
    EXPECT_EQ(row(75), (std::vector<unsigned>{2, 0, 23, 74}));
    EXPECT_EQ(row(81), (std::vector<unsigned>{4, 2, 19, 111}));
    EXPECT_EQ(row(102), (std::vector<unsigned>{3, 3, 16, 97}));
    EXPECT_EQ(row(108), (std::vector<unsigned>{3, 5, 14, 107}));
}

TEST(MidiCcMap, OnlyTheListedRowsActOnAField) {
    // These are the same fifteen controllers as in MappedControllersSetTheirFields. A row that
    // starts to act on a field belongs in both places: here only the answer of apply_midi_cc_row
    // is checked for them, there the value it sets.
    const std::set<unsigned> acting = {1, 7, 8, 25, 34, 55, 56, 57, 71, 74, 72, 81, 82, 83, 84};
    for (const auto& row : MidiCcMap) {
        // Each row starts from default parameters, so a change made by one row cannot hide or
        // imitate that of another.
        params::SynthParams p;
        const params::SynthParams before = p;
        const bool changed = apply_midi_cc_row(row, 127, p);
        EXPECT_EQ(changed, acting.contains(row.controller)) << "controller " << int(row.controller);
        if (!changed) {
            // A row that reports no change must also have left the parameters alone, since a false
            // answer means that no new sound is needed.
            EXPECT_EQ(p, before) << "controller " << int(row.controller);
        }
    }
}

}  // namespace
}  // namespace tamberline::audio
