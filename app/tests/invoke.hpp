/*
 * Makes the command handler usable like a plain function call: invoke passes a responder that
 * fills a promise and blocks on its future, and tests compare the result with ok, error or
 * null_answer.
 */
#pragma once
// Sends one request through the command handler and waits for its one answer.
#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatcher.hpp"

namespace tamberline::app::testing {

struct Answer {
    bool ok = false;
    std::string text;
    bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << (a.ok ? "ok " : "error ") << a.text;
}

inline Answer invoke(AppState& state, std::string name, const char* args = "{}") {
    // Shared with the responder, which may still be inside set_value on another thread when get
    // returns here.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answered = promise->get_future();
    handle_invoke(state, CommandRequest{std::move(name), nlohmann::json::parse(args),
                                        [promise](bool ok, std::string text) { promise->set_value({ok, text}); }});
    // Waits without a limit, so a command that never answers hangs the test.
    return answered.get();
}

inline const Answer null_answer{true, "null"};

inline Answer ok(std::string json) { return {true, std::move(json)}; }
inline Answer error(std::string text) { return {false, std::move(text)}; }

}  // namespace tamberline::app::testing
