/*
 * Sends commands by name with JSON arguments and checks the answers, the events posted to the
 * engine and the parameters kept. Tests that send commands make their own AppState, so nothing
 * carries over between them. Most use invoke, which hands back the answer; the ordering test calls
 * handle_invoke directly so that several commands can be under way at once. Live-play tests put a
 * channel's sender into engine_link and read the other end in place of an audio thread.
 */
#include "app/dispatcher.hpp"
#include "app/parameter_commands.hpp"
#include "app/task_runtime.hpp"
#include "app/tests/invoke.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamberline::app {
namespace {

using testing::Answer;
using testing::invoke;
using testing::null_answer;

const Answer not_running{false, "audio is not running"};

// A state made without start_app has no engine to send to. Starting a note, the transport and the
// final gain report that; releases and controller moves answer null, as there is nothing for them
// to change.
TEST(LivePlay, WithoutAnOutputOnlyThreeCommandsComplain) {
    AppState state;
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60,"velocity":0.9})"), not_running);
    EXPECT_EQ(invoke(state, "seq_transport", R"({"play":true})"), not_running);
    EXPECT_EQ(invoke(state, "set_final_gain", R"({"gain":1})"), not_running);
    EXPECT_EQ(invoke(state, "note_off", R"({"note":60})"), null_answer);
    EXPECT_EQ(invoke(state, "note_aftertouch", R"({"note":60,"pressure":0.5})"), null_answer);
    EXPECT_EQ(invoke(state, "set_pitch_bend", R"({"bend":0.5})"), null_answer);
    EXPECT_EQ(invoke(state, "set_mod_wheel", R"({"value":0.5})"), null_answer);
    EXPECT_EQ(invoke(state, "all_notes_off"), null_answer);
}

// The values sent lie partly outside their ranges, so the events show which are limited, which are
// rounded and which pass unchanged.
TEST(LivePlay, PostsConvertedEventsInOrder) {
    AppState state;
    auto channel = audio::EventChannel::make();
    **state.engine_link->lock() = channel.sender;
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60,"velocity":1.7})"), null_answer);
    EXPECT_EQ(invoke(state, "note_on", R"({"note":61,"velocity":1})"), null_answer);
    EXPECT_EQ(invoke(state, "set_mod_wheel", R"({"value":0.5})"), null_answer);
    EXPECT_EQ(invoke(state, "set_mod_wheel", R"({"value":0.004})"), null_answer);
    EXPECT_EQ(invoke(state, "set_pitch_bend", R"({"bend":-3})"), null_answer);
    EXPECT_EQ(invoke(state, "set_final_gain", R"({"gain":5})"), null_answer);
    EXPECT_EQ(invoke(state, "note_aftertouch", R"({"note":60,"pressure":-0.2})"), null_answer);

    // Takes the events in the order they were posted. std::get throws when the event is of another
    // kind, so a wrong order fails the test as well as a wrong value.
    auto next = [&] { return *channel.receiver.try_receive(); };
    auto on = std::get<audio::NoteOn>(next());
    EXPECT_EQ(on.note, 60);
    // 1.7 was sent and is limited to 1.
    EXPECT_EQ(on.velocity, 1.0f);
    EXPECT_EQ(std::get<audio::NoteOn>(next()).velocity, 1.0f);
    // The wheel is scaled to 127 and rounded: 0.5 gives 63.5 and so 64, and 0.004 gives 0.508 and
    // so 1. Cutting off the fraction would give 63 and 0.
    EXPECT_EQ(std::get<audio::ControlChange>(next()).value, 64);
    EXPECT_EQ(std::get<audio::ControlChange>(next()).value, 1);
    // The bend of -3 stops at -1, while the gain of 5 below passes as sent and the pressure of
    // -0.2 rises to 0.
    EXPECT_EQ(std::get<audio::PitchWheel>(next()).bend, -1.0f);
    EXPECT_EQ(std::get<audio::SetFinalGain>(next()).gain, 5.0f);
    EXPECT_EQ(std::get<audio::PolyPressure>(next()).pressure, 0.0f);
    // Seven commands gave seven events; none was posted twice.
    EXPECT_FALSE(channel.receiver.try_receive());

    // A receiver that has gone still answers null: the event is dropped silently.
    { audio::EventReceiver gone = std::move(channel.receiver); }
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60,"velocity":1})"), null_answer);
}

TEST(LivePlay, BadArgumentsPostNothing) {
    AppState state;
    auto channel = audio::EventChannel::make();
    **state.engine_link->lock() = channel.sender;
    // A note too high, a negative one, a fractional one, and a missing velocity: numbers are
    // refused here and not limited or rounded as the velocity is.
    for (const char* args : {R"({"note":300,"velocity":1})", R"({"note":-1,"velocity":1})",
                             R"({"note":60.5,"velocity":1})", R"({"note":60})"}) {
        const auto a = invoke(state, "note_on", args);
        EXPECT_FALSE(a.ok) << args;
        EXPECT_TRUE(a.text.starts_with("invalid args `")) << a.text;
    }
    // The whole text is compared, because it names the argument, the command and the reason.
    EXPECT_EQ(invoke(state, "note_on", R"({"note":60})").text,
              "invalid args `velocity` for command `note_on`: command note_on missing required key velocity");
    // The transport wants a real boolean; neither a word nor the number 1 stands in for it.
    EXPECT_FALSE(invoke(state, "seq_transport", R"({"play":"yes"})").ok);
    EXPECT_FALSE(invoke(state, "seq_transport", R"({"play":1})").ok);
    // The queue is still empty after all the refusals, so arguments are checked before anything is
    // posted.
    EXPECT_FALSE(channel.receiver.try_receive());
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed
// expectation the parsing still runs, and throws if the text is not JSON.
nlohmann::json params_of(const Answer& a) {
    EXPECT_TRUE(a.ok) << a.text;
    return nlohmann::json::parse(a.text);
}

TEST(ParameterCommands, GetAndSetAllWithTheLevelRule) {
    AppState state;
    const auto init = params_of(invoke(state, "get_params"));
    // Both sides are parsed and dumped again, so the comparison is of values and not of spacing or
    // key order.
    EXPECT_EQ(init.dump(), nlohmann::json::parse(params::write_synth_params_json(params::default_synth_params())).dump());
    // set_all turns a level above 0 and up to 2 into 64: 0.001, 1 and 2 all become 64. Zero,
    // negative levels and 2.5 stay as given, which pins both ends of the range.
    for (auto [given, kept] : {std::pair{0.001, 64.0}, {1.0, 64.0}, {2.0, 64.0}, {0.0, 0.0}, {2.5, 2.5}, {-1.0, -1.0}}) {
        const std::string args = R"({"params":{"level":)" + std::to_string(given) + "}}";
        EXPECT_EQ(params_of(invoke(state, "set_all", args.c_str()))["level"].get<double>(), kept) << given;
    }
    // The last level of the loop is the one held, so set_all stores the record besides answering
    // with it.
    EXPECT_EQ(params_of(invoke(state, "get_params"))["level"].get<double>(), -1.0);
    const auto refused = invoke(state, "set_all", R"({"params":{"level":"loud"}})");
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.text.starts_with("invalid args `params` for command `set_all`: ")) << refused.text;
}

TEST(ParameterCommands, SetParamAndSetTextParam) {
    AppState state;
    // The level of 1 stays 1, though set_all would make it 64: the level rule does not apply to
    // set_param.
    EXPECT_EQ(params_of(invoke(state, "set_param", R"({"name":"level","value":1})"))["level"].get<double>(), 1.0);
    EXPECT_EQ(params_of(invoke(state, "set_text_param", R"({"name":"tuning","value":"just"})"))["tuning"], "just");
    const auto unknown = invoke(state, "set_param", R"({"name":"noSuchThing","value":1})");
    // A well-formed request for an unknown name gets its own message, without the "invalid args"
    // opening.
    EXPECT_EQ(unknown, (Answer{false, "unknown parameter: noSuchThing"}));
    EXPECT_FALSE(invoke(state, "set_param", R"({"name":"level"})").ok);
    EXPECT_FALSE(invoke(state, "set_text_param", R"({"name":"tuning","value":3})").ok);
    // The refused calls in between left the level untouched.
    EXPECT_EQ(params_of(invoke(state, "get_params"))["level"].get<double>(), 1.0);
}

TEST(ParameterCommands, SetModsKeepsTheFirstThirtyTwo) {
    AppState state;
    nlohmann::json mods = nlohmann::json::array();
    // The amount equals the route's position, which shows below which routes were kept.
    for (int i = 0; i < 40; ++i) mods.push_back({{"source", "velocity"}, {"dest", "pitch"}, {"amount", i}});
    const std::string args = nlohmann::json{{"mods", mods}}.dump();
    const auto p = params_of(invoke(state, "set_mods", args.c_str()));
    // Must stop the test on failure: indexing a const JSON array past its end is undefined, and
    // the next line reads entry 31.
    ASSERT_EQ(p["mods"].size(), 32u);
    // Amount 31 at the end means the first 32 were kept; keeping the last 32 would put 39 there.
    EXPECT_EQ(p["mods"][31]["amount"].get<double>(), 31.0);
    const auto missing = invoke(state, "set_mods", R"({"mods":[{"source":"velocity","amount":1}]})");
    EXPECT_EQ(missing.text, "invalid args `mods` for command `set_mods`: missing field `dest`");
    // set_all keeps every route it is given.
    const std::string all = nlohmann::json{{"params", {{"mods", mods}}}}.dump();
    EXPECT_EQ(params_of(invoke(state, "set_all", all.c_str()))["mods"].size(), 40u);
}

// Quick clicks through patches: a large record sent first must not land after the small one sent next.
TEST(ParameterCommands, ChangesSentOneAfterAnotherStayInThatOrder) {
    // Three changes per round go out without waiting for an answer, the first far larger than the
    // other two. If they ran side by side, a small one could overtake it.
    AppState state;
    nlohmann::json mods = nlohmann::json::array();
    for (int i = 0; i < 4000; ++i) mods.push_back({{"source", "velocity"}, {"dest", "pitch"}, {"amount", 0.5}});
    std::vector<std::future<Answer>> answers;
    // Returns as soon as the command is handed over. The callback shares ownership of the promise,
    // which keeps it alive until the answer comes, after send has returned.
    auto send = [&](const char* name, nlohmann::json args) {
        auto promise = std::make_shared<std::promise<Answer>>();
        answers.push_back(promise->get_future());
        handle_invoke(state, CommandRequest{name, std::move(args), [promise](bool ok, std::string text) {
                                                promise->set_value({ok, std::move(text)});
                                            }});
    };
    for (int round = 0; round < 6; ++round) {
        // The levels start at 10, clear of the range that set_all turns into 64, so the numbers
        // come back as sent.
        send("set_all", {{"params", {{"level", 10 + round}, {"mods", mods}}}});
        send("set_all", {{"params", {{"level", 20 + round}}}});
        send("set_param", {{"name", "level"}, {"value", 30 + round}});
    }
    std::vector<double> levels;
    // The futures are read in sending order, and get waits for the answer.
    for (auto& a : answers) levels.push_back(params_of(a.get())["level"].get<double>());
    for (int round = 0; round < 6; ++round) {
        // Round r has its answers at 3r, 3r + 1 and 3r + 2: round 2 gives 12, 22 and 32 at places
        // 6, 7 and 8. A change applied out of turn would show another change's level.
        EXPECT_EQ(levels[3 * round], 10 + round);
        EXPECT_EQ(levels[3 * round + 1], 20 + round);
        EXPECT_EQ(levels[3 * round + 2], 30 + round);
    }
    const auto held = params_of(invoke(state, "get_params"));
    // The last change is set_param in round 5, so 30 + 5. The 4000 routes must be gone too, since
    // the small set_all before it came without them.
    EXPECT_EQ(held["level"].get<double>(), 35.0);
    EXPECT_NE(held["mods"].size(), mods.size());
}

TEST(ParameterCommands, RebindWavetableSources) {
    // The name n5 stands at both 5 and 10, so a lookup by that name has two candidates.
    const std::vector<std::string_view> names = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n5"};
    struct Case { const char* source; const char* name; const char* want_source; const char* want_name; };
    // An empty name is filled in from the index, and a name found elsewhere moves the index: wt:5
    // with n9 becomes wt:9. A name that already matches leaves the text alone, plus sign included.
    // An index past the table is rescued by a known name, as wt:100000 with n3 becomes wt:3.
    // Unknown names and sources that are not exactly wt: followed by a number, such as wt:-5, wt:
    // 5 or WT:5, stay as they are.
    const Case cases[] = {
        {"wt:5", "", "wt:5", "n5"},          {"wt:5", "n9", "wt:9", "n9"},        {"wt:+5", "n5", "wt:+5", "n5"},
        {"wt:+5", "n7", "wt:7", "n7"},       {"wt:5", "nothing", "wt:5", "nothing"},
        {"wt:100000", "", "wt:100000", ""},  {"wt:100000", "n3", "wt:3", "n3"},   {"wt:", "", "wt:", ""},
        {"wt:-5", "n3", "wt:-5", "n3"},      {"wt: 5", "", "wt: 5", ""},          {"WT:5", "", "WT:5", ""},
        {"wt:5a", "n3", "wt:5a", "n3"},      {"saw", "n3", "saw", "n3"},
    };
    for (const auto& c : cases) {
        std::vector<params::OscDto> oscs(1);
        oscs[0].source = c.source;
        oscs[0].wtName = c.name;
        rebind_wavetable_sources(oscs, names);
        EXPECT_EQ(oscs[0].source, c.want_source) << c.source << " " << c.name;
        EXPECT_EQ(oscs[0].wtName, c.want_name) << c.source << " " << c.name;
    }
}

TEST(ParameterCommands, APoisonedLockAnswersEveryParameterCommand) {
    AppState state;
    // The guard is destroyed while the exception unwinds, which marks the lock poisoned but
    // releases it. Later commands therefore get an error at once and do not hang.
    try {
        auto held = state.current_params->lock();
        throw std::runtime_error("a task failed inside");
    } catch (const std::runtime_error&) {
    }
    const Answer poisoned{false, "poisoned lock: another task failed inside"};
    // The arguments below are all valid, so the refusal can come from the lock alone; reading is
    // refused as well as writing.
    EXPECT_EQ(invoke(state, "get_params"), poisoned);
    EXPECT_EQ(invoke(state, "set_all", R"({"params":{}})"), poisoned);
    EXPECT_EQ(invoke(state, "set_mods", R"({"mods":[]})"), poisoned);
    EXPECT_EQ(invoke(state, "set_param", R"({"name":"level","value":1})"), poisoned);
}

}  // namespace
}  // namespace tamberline::app
