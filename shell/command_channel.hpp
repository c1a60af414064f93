#pragma once
// The page's command channel: a command is a name and a JSON object of arguments; its answer is a
// JSON value or an error text, carried back to the page in one envelope.
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tamberline::shell {

// Answers one command: ok with a JSON text, or not ok with the plain error text.
// Callable from any thread; the first call counts and later ones are ignored.
using Responder = std::function<void(bool ok, std::string json_or_error)>;

// The back end's single command handler. The shell hands it every command that is not one of the
// shell's own, on the thread that runs the window's event loop; it answers through the responder,
// at once or later from another thread. The arguments are its own, so a large tree is never copied.
using CommandHandler = std::function<void(const std::string& name, nlohmann::json args, Responder respond)>;

// "Command {name} not found": the answer for a name that is no command.
std::string command_not_found_text(std::string_view name);

// A handler that knows no command at all.
CommandHandler no_commands_handler();

struct CommandRequest {
    std::string name;
    nlohmann::json args;  // always an object
};

// Reads {"name": text, "args": object}; absent or null args are the empty object.
std::expected<CommandRequest, std::string> parse_command_request(std::string_view body);

// {"ok":true,"value":<json>} or {"ok":false,"error":"<text>"}.
std::string answer_envelope(bool ok, std::string_view json_or_error);

// A responder that hands the envelope to send exactly once; when every copy is dropped without
// an answer it answers an error naming the command, so the page's call never hangs.
Responder once_responder(std::string name, std::function<void(std::string envelope)> send);

}  // namespace tamberline::shell
