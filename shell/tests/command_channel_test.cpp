/*
 * Tests the text that crosses the command channel in both directions: request bodies parsed into a
 * name and arguments, answers wrapped in an envelope, and the wording of refusals. Texts are
 * compared exactly, so a reworded message fails here. The responder tests cover the two ends of
 * its life, being called from several threads and being dropped without a call.
 */
#include "shell/command_channel.hpp"
#include "shell/command_args.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tamberline::shell {
namespace {

TEST(CommandChannel, ReadsNameAndArguments) {
    auto plain = parse_command_request(R"({"name":"set_param","args":{"name":"lfo1Rate","value":2.5}})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "set_param");
    EXPECT_EQ(plain->args["value"], 2.5);
    // Absent and null arguments both have to arrive as an empty object, so that a handler can look
    // up keys without first checking the type.
    for (const char* body : {R"({"name":"get_params"})", R"({"name":"get_params","args":null})"}) {
        auto request = parse_command_request(body);
        ASSERT_TRUE(request) << body;
        EXPECT_TRUE(request->args.is_object() && request->args.empty()) << body;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"", "a command must be a JSON object"},
        {"[1]", "a command must be a JSON object"},
        {"{\"name\":5}", "a command needs a name"},
        {"{\"args\":{}}", "a command needs a name"},
        {"{\"name\":\"x\",\"args\":[1]}", "the arguments of command x must be a JSON object"},
    };
    // Calling error() relies on the parse having failed. The body is printed on a mismatch because
    // the loop would otherwise not show which case it was.
    for (const auto& [body, text] : refused) EXPECT_EQ(parse_command_request(body).error(), text) << body;
}

// A parser that recursed or built the tree first could exhaust the stack or memory on these
// bodies. Arrays and objects are tried separately, since either kind of bracket can do the
// nesting.
TEST(CommandChannel, RefusesArgumentsNestedAMillionDeepWithoutBuildingThem) {
    for (const auto& [open, close] : {std::pair{"[", "]"}, std::pair{"{\"k\":", "}"}}) {
        std::string body = R"({"name":"set_all","args":{"params":)";
        for (int i = 0; i < 1'000'000; ++i) body += open;
        body += "0";
        // The body is closed properly, so the depth is the only thing wrong with it and the error
        // cannot come from broken JSON.
        for (int i = 0; i < 1'000'000; ++i) body += close;
        body += "}}";
        EXPECT_EQ(parse_command_request(body).error(), "JSON nested deeper than 512 levels");
    }
}

// The text names the outermost argument and the key that repeats: two "amount" keys inside mods[0]
// are reported under `mods` with field `amount`. When an argument itself is repeated, both names
// are the same. A repeated key outside args gets the short text without a command.
TEST(CommandChannel, RefusesAKeyGivenTwiceAsAFileReaderDoes) {
    const std::pair<const char*, const char*> refused[] = {
        {R"({"name":"set_all","args":{"params":{"level":1,"level":2}}})",
         "invalid args `params` for command `set_all`: duplicate field `level`"},
        {R"({"name":"set_mods","args":{"mods":[{"source":"lfo1","dest":"pitch","amount":1,"amount":2}]}})",
         "invalid args `mods` for command `set_mods`: duplicate field `amount`"},
        {R"({"name":"note_on","args":{"note":60,"velocity":0.5,"note":61}})",
         "invalid args `note` for command `note_on`: duplicate field `note`"},
        {R"({"name":"get_params","name":"set_all"})", "duplicate field `name`"},
    };
    for (const auto& [body, text] : refused) EXPECT_EQ(parse_command_request(body).error(), text) << body;
}

TEST(CommandChannel, EnvelopeCarriesTheValueOrThePlainText) {
    EXPECT_EQ(answer_envelope(true, R"({"a":1.25})"), R"({"ok":true,"value":{"a":1.25}})");
    // An empty value text becomes null, because nothing after "value": would not be valid JSON.
    EXPECT_EQ(answer_envelope(true, ""), R"({"ok":true,"value":null})");
    EXPECT_EQ(answer_envelope(false, "Command x not found"), R"({"ok":false,"error":"Command x not found"})");
    // The envelope is parsed back to show that quotes and the newline were escaped. The byte 0xFF
    // is not valid UTF-8 and comes back as the replacement character U+FFFD, which is EF BF BD in
    // UTF-8.
    const auto quoted = nlohmann::json::parse(answer_envelope(false, "say \"no\"\n\xff"));
    EXPECT_EQ(quoted["error"], "say \"no\"\n\xEF\xBF\xBD");
}

TEST(CommandChannel, UnknownCommandTextAndHandler) {
    EXPECT_EQ(command_not_found_text("note"), "Command note not found");
    std::string answer;
    // The trailing space is deliberate: the name is matched and echoed untrimmed, hence the two
    // spaces in the expected text.
    no_commands_handler()("get_params ", nlohmann::json::object(), [&](bool ok, std::string text) {
        EXPECT_FALSE(ok);
        answer = text;
    });
    EXPECT_EQ(answer, "Command get_params  not found");
}

TEST(CommandChannel, ResponderAnswersExactlyOnceFromAnyThread) {
    std::atomic<int> sent{0};
    std::string last;
    {
        // The callback writes last without a lock, which is sound only because it runs once; the
        // joins below make that write visible to the checks.
        Responder respond = once_responder("get_params", [&](std::string envelope) {
            ++sent;
            last = envelope;
        });
        std::vector<std::thread> threads;
        // Each thread holds its own copy of the responder, and all copies share the single answer.
        for (int i = 0; i < 8; ++i) threads.emplace_back([respond, i] { respond(true, std::to_string(i)); });
        for (auto& t : threads) t.join();
    }
    // By now the block has ended and the copies are gone, so this count would also catch an extra
    // answer sent on destruction. Any of the eight threads may win, so only the start of the
    // envelope is compared.
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(last.starts_with("{\"ok\":true,\"value\":"));
}

TEST(CommandChannel, DroppedResponderAnswersAnError) {
    // The string is declared outside the block because the callback runs while the responder is
    // being destroyed at the block's end.
    std::string envelope;
    { Responder respond = once_responder("pick_folder", [&](std::string e) { envelope = e; }); }
    EXPECT_EQ(envelope, R"({"ok":false,"error":"command pick_folder ended without an answer"})");
}

// "note" holds the string "60", which must not be converted to a number. Each text names the key
// and the command, so the same reader serves every command.
TEST(CommandArgs, RejectionTexts) {
    const auto args = nlohmann::json::parse(R"({"note":"60","velocity":0.9,"big":-1})");
    EXPECT_EQ(read_number_arg(args, "note_on", "velocity").value(), 0.9);
    EXPECT_EQ(read_number_arg(args, "note_on", "missing").error(),
              "invalid args `missing` for command `note_on`: command note_on missing required key missing");
    EXPECT_EQ(read_number_arg(args, "note_on", "note").error(),
              "invalid args `note` for command `note_on`: invalid type: string, expected a number");
    EXPECT_EQ(read_text_arg(args, "open_url", "velocity").error(),
              "invalid args `velocity` for command `open_url`: invalid type: number, expected a string");
    // A negative number is refused rather than wrapped round to a huge unsigned value.
    EXPECT_FALSE(read_unsigned_arg(args, "x", "big"));
}

}  // namespace
}  // namespace tamberline::shell
