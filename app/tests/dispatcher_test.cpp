/*
 * Checks command lookup, argument reading, task handling and the update JSON one by one. The
 * lookup tests send whole requests through invoke, the argument test builds CommandArgs directly
 * on a parsed object, and the task test calls spawn_command_task with a promise as its responder
 * so that it can wait for the outcome. Error texts are mostly compared in full, since they are
 * what the caller receives as the answer.
 */
#include "app/command_args.hpp"
#include "app/dispatcher.hpp"
#include "app/task_runtime.hpp"
#include "app/tests/invoke.hpp"
#include "app/update_info_json.hpp"
#include "host/guarded.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

namespace tamberline::app {
namespace {

using testing::Answer;
using testing::invoke;

TEST(Dispatcher, NamesMatchExactly) {
    AppState state;
    // Near misses of a real name (case, trailing space, a mere prefix), the empty name, and
    // unknown names of 19 and 20 letters. The name is echoed unchanged, so the empty one leaves
    // two spaces in a row.
    for (const char* name : {"Sequence_genres", "sequence_genres ", "sequence", "", "abcdefghijklmnopqrs",
                             "abcdefghijklmnopqrst"}) {
        const auto a = invoke(state, name);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.text, std::string("Command ") + name + " not found");
    }
}

TEST(Dispatcher, SequenceGenresAnswersTheTwentyInOrder) {
    AppState state;
    const auto a = invoke(state, "sequence_genres");
    ASSERT_TRUE(a.ok);
    const auto list = nlohmann::json::parse(a.text);
    // Asserted, not just expected, because indexing a constant JSON array past its end is
    // undefined.
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front(), "Techno");
    EXPECT_EQ(list[5], "Drum & Bass");
    EXPECT_EQ(list.back(), "Cinematic");
}

TEST(CommandArgs, RejectionTexts) {
    // One object serves all the cases. The keys velocity and absent are left out on purpose, to
    // compare a missing required key with a missing optional one.
    const auto args = nlohmann::json::parse(R"({"note":"60","big":300,"v":0.5,"name":5,"none":null,"list":["a",1],
                                               "ok":60,"neg":-1,"flag":1})");
    const CommandArgs a("note_on", args);
    EXPECT_EQ(a.small_integer("note").error(),
              "invalid args `note` for command `note_on`: invalid type: string \"60\", expected u8");
    // A wrong kind of value reads "invalid type"; a number of the right kind but out of range
    // reads "invalid value", as 300 does above the u8 limit of 255 and -1 for u64 below.
    EXPECT_EQ(a.small_integer("big").error(),
              "invalid args `big` for command `note_on`: invalid value: integer `300`, expected u8");
    EXPECT_EQ(a.number("velocity").error(),
              "invalid args `velocity` for command `note_on`: command note_on missing required key velocity");
    EXPECT_EQ(a.optional_text("name").error(),
              "invalid args `name` for command `note_on`: invalid type: integer `5`, expected a string");
    // The first element, "a", is fine; the text quotes the offending 1 but names only the key, not
    // the position.
    EXPECT_EQ(a.text_list("list").error(),
              "invalid args `list` for command `note_on`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(a.boolean("flag").error(),
              "invalid args `flag` for command `note_on`: invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(a.unsigned_integer("neg").error(),
              "invalid args `neg` for command `note_on`: invalid value: integer `-1`, expected u64");
    EXPECT_EQ(*a.small_integer("ok"), 60);
    EXPECT_EQ(*a.number("ok"), 60.0f);  // integers are numbers too
    EXPECT_EQ(*a.number("v"), 0.5f);
    // An explicit null and a missing key both read as an empty optional and not as an error.
    EXPECT_FALSE(a.optional_text("none")->has_value());
    EXPECT_FALSE(a.optional_text("absent")->has_value());
    EXPECT_FALSE(a.optional_unsigned("absent")->has_value());
}

TEST(TaskRuntime, WorkThatThrowsAnswersAndPoisonsItsLock) {
    host::Guarded<int> shared(1);
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answered = promise->get_future();
    spawn_command_task(CommandRequest{"x", {}, [promise](bool ok, std::string t) { promise->set_value({ok, t}); }},
                       [&shared](CommandRequest&) {
                           // The lock is still held when the exception is thrown, so unwinding
                           // releases it, and that is what poisons the guard.
                           auto held = shared.lock();
                           **held = 2;
                           throw std::runtime_error("boom");
                       });
    const auto a = answered.get();
    EXPECT_FALSE(a.ok);
    // Only the two ends of the text are fixed; what stands between them is left open.
    EXPECT_TRUE(a.text.starts_with("task ")) << a.text;
    EXPECT_TRUE(a.text.ends_with(" panicked with message boom")) << a.text;
    // The answer may arrive before the task has fully ended. The task refers to the local guard,
    // so it has to be over before the guard is read and goes out of scope.
    wait_for_command_tasks();
    EXPECT_TRUE(shared.poisoned());
}

TEST(UpdateInfoJson, KeysInOrder) {
    // Compared as raw text, since parsing would lose the key order; the quotes and the line break
    // must come out escaped.
    EXPECT_EQ(write_update_info_json({"0.2.59", "1.0", true, "https://x/\"y\"", "a\nb"}),
              R"({"current":"0.2.59","latest":"1.0","newer":true,"url":"https://x/\"y\"","notes":"a\nb"})");
    EXPECT_EQ(write_update_info_json({}), R"({"current":"","latest":"","newer":false,"url":"","notes":""})");
}

}  // namespace
}  // namespace tamberline::app
