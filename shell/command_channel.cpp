/*
 * Turns the raw text of a page message into a checked CommandRequest and turns the handler's
 * result back into one envelope string. Parsing refuses bad input with a text for the page, while
 * once_responder wraps the sending function so that one command yields one envelope, whichever
 * thread answers and even if nobody does.
 */
#include "shell/command_channel.hpp"

#include <atomic>
#include <memory>

#include "params/json_reader.hpp"
#include "params/json_text.hpp"
#include "shell/command_args.hpp"

namespace tamberline::shell {

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

CommandHandler no_commands_handler() {
    return [](const std::string& name, const nlohmann::json&, Responder respond) {
        respond(false, command_not_found_text(name));
    };
}

std::expected<CommandRequest, std::string> parse_command_request(std::string_view body) {
    // One reader for every JSON text: nesting is bounded before a tree exists, and a key given
    // twice is refused here as a file's reader refuses it.
    auto parsed = params::parse_json_text_noting_repeats(body);
    if (!parsed) {
        // Only the nesting error keeps its own text; other syntax errors share one general
        // message.
        if (parsed.error() == params::too_deep_text()) return std::unexpected(std::move(parsed.error()));
        return std::unexpected(std::string("a command must be a JSON object"));
    }
    auto& doc = parsed->tree;
    if (!doc.is_object()) return std::unexpected(std::string("a command must be a JSON object"));
    const auto name = doc.find("name");
    if (name == doc.end() || !name->is_string()) return std::unexpected(std::string("a command needs a name"));
    CommandRequest request{name->get<std::string>(), nlohmann::json::object()};
    // The name is already known here, so the refusal can mention the command. With path {"args"}
    // the repeated key itself is the argument named; with {"args", "size"} it is "size".
    if (const auto& repeated = parsed->repeated) {
        const auto& path = repeated->path;
        const auto text = params::duplicate_field(repeated->key);
        if (path.empty() || path.front() != "args") return std::unexpected(text);
        const auto& argument = path.size() > 1 ? path[1] : repeated->key;
        return std::unexpected(invalid_args_text(argument, request.name, text));
    }
    if (const auto args = doc.find("args"); args != doc.end() && !args->is_null()) {
        if (!args->is_object())
            return std::unexpected("the arguments of command " + request.name + " must be a JSON object");
        request.args = std::move(*args);
    }
    return request;
}

std::string answer_envelope(bool ok, std::string_view json_or_error) {
    if (ok) return "{\"ok\":true,\"value\":" + std::string(json_or_error.empty() ? "null" : json_or_error) + "}";
    // Error texts may hold bytes that are not UTF-8; the replace handler substitutes them where a
    // strict dump would throw.
    const auto text = nlohmann::json(std::string(json_or_error)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "{\"ok\":false,\"error\":" + text + "}";
}

namespace {

// The state shared by all copies of one Responder; copying it is deleted because each copy's
// destructor would try to answer.
class OnceReply {
public:
    OnceReply(std::string name, std::function<void(std::string)> send) : name_(std::move(name)), send_(std::move(send)) {}
    OnceReply(const OnceReply&) = delete;
    OnceReply& operator=(const OnceReply&) = delete;
    // Runs when the last copy is dropped; after a real answer the flag is already set and nothing
    // is sent.
    ~OnceReply() { answer(false, "command " + name_ + " ended without an answer"); }

    void answer(bool ok, std::string_view json_or_error) {
        // The atomic exchange lets exactly one of several racing threads through.
        if (answered_.exchange(true)) return;
        send_(answer_envelope(ok, json_or_error));
    }

private:
    std::string name_;
    std::function<void(std::string)> send_;
    std::atomic<bool> answered_{false};
};

}  // namespace

Responder once_responder(std::string name, std::function<void(std::string envelope)> send) {
    auto reply = std::make_shared<OnceReply>(std::move(name), std::move(send));
    return [reply](bool ok, std::string json_or_error) { reply->answer(ok, json_or_error); };
}

}  // namespace tamberline::shell
