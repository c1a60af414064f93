#pragma once
// One call from the page: a command name, its arguments, and the one-shot way back.
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace tamberline::app {

// Called exactly once, from any thread: ok with compact JSON text, or not ok with an error text.
using Responder = std::function<void(bool ok, std::string json_or_error)>;

struct CommandRequest {
    std::string name;
    nlohmann::json args = nlohmann::json::object();
    Responder respond;

    void answer_json(std::string json) { std::exchange(respond, nullptr)(true, std::move(json)); }
    void answer_null() { answer_json("null"); }
    void answer_error(std::string text) { std::exchange(respond, nullptr)(false, std::move(text)); }
};

}  // namespace tamberline::app
