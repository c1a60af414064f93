#include "shell/capability.hpp"
#include "shell/recorded_window.hpp"
#include "shell/shell_operations.hpp"

#include <gtest/gtest.h>

namespace tamberline::shell {
namespace {

using nlohmann::json;

// What a command answered; the defaults remain if the responder is not called.
struct Answer {
    bool ok = false;
    std::string text;
};

// The hub's callbacks write to `jobs` and `delivered`, and `operations` is built from `window` and
// `hub`, so those members have to be declared before their users.
struct Fixture {
    RecordedWindow window;
    std::vector<std::function<void()>> jobs;
    std::vector<std::string> delivered;
    // The first callback stores each job instead of running it; the second records event name and
    // payload as one string, parted by a space.
    EventHub hub{[this](std::function<void()> job) { jobs.push_back(std::move(job)); },
                 [this](const std::string& e, const std::string& p) { delivered.push_back(e + " " + p); }};
    ShellOperations operations{window, hub};
    std::vector<std::string> handled;
    // Succeeds for whatever name it gets, so `handled` is the proof of which commands were passed
    // on.
    CommandHandler handler = [this](const std::string& name, const json&, Responder respond) {
        handled.push_back(name);
        respond(true, "null");
    };

    // The responder writes to a local by reference, so the answer has to come before
    // `route_command` returns.
    Answer call(const std::string& name, json args = json::object()) {
        Answer answer;
        route_command(operations, handler, name, args, [&](bool ok, std::string text) { answer = {ok, text}; });
        return answer;
    }
};

TEST(ShellOperations, AnswersTheAppAndWindowQueries) {
    Fixture f;
    // Answers are compared as exact JSON text. The JSON library sorts object keys, hence "height"
    // before "width", and a scale factor held as a double prints as 1.0, not 1.
    const std::pair<const char*, const char*> cases[] = {
        {"shell:app.version", "\"0.2.59\""},
        {"shell:app.name", "\"Tamberline\""},
        {"shell:window.inner_size", R"({"height":1000,"width":1200})"},
        {"shell:window.scale_factor", "1.0"},
        {"shell:window.is_maximized", "false"},
        {"shell:window.title", "\"Tamberline\""},
        // The rest of the read-only queries later parts of the page may use.
        {"shell:app.shell_version", "\"0.2.59\""},
        {"shell:app.package_kind", "null"},
        {"shell:app.multiple_windows", "false"},
        {"shell:window.is_maximizable", "true"},
        {"shell:window.is_minimizable", "true"},
        {"shell:window.is_closable", "true"},
        {"shell:window.is_enabled", "true"},
        {"shell:window.theme", "\"dark\""},
        {"shell:window.cursor_position", R"({"x":0,"y":0})"},
        {"shell:window.list", R"(["main"])"},
        {"shell:window.available_monitors", R"([{"name":"screen","position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1200,"width":1920}}])"},
        {"shell:window.primary_monitor", R"({"name":"screen","position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1200,"width":1920}})"},
        {"shell:webview.list", R"([{"label":"main","windowLabel":"main"}])"},
    };
    for (const auto& [name, value] : cases) {
        const auto answer = f.call(name);
        EXPECT_TRUE(answer.ok) << name;
        EXPECT_EQ(answer.text, value) << name;
    }
}

TEST(ShellOperations, SettersHoldTheMinimumAndReportTheirArgumentErrors) {
    Fixture f;
    // The width of 500 is raised to the minimum of 760, while 700.4 is above the minimum height
    // and comes back as the whole number 700.
    EXPECT_TRUE(f.call("shell:window.set_size", {{"width", 500}, {"height", 700.4}}).ok);
    EXPECT_EQ(f.call("shell:window.inner_size").text, R"({"height":700,"width":760})");
    // Negative positions are valid, as a screen may lie left of the origin.
    EXPECT_TRUE(f.call("shell:window.set_position", {{"x", -20}, {"y", 40}}).ok);
    EXPECT_EQ(f.call("shell:window.outer_position").text, R"({"x":-20,"y":40})");
    f.call("shell:window.maximize");
    EXPECT_EQ(f.call("shell:window.is_maximized").text, "true");

    // Each error text names the argument and the full command, and tells a missing key from a
    // value of the wrong type.
    EXPECT_EQ(f.call("shell:window.set_size", {{"width", 900}}).text,
              "invalid args `height` for command `shell:window.set_size`: command shell:window.set_size missing required key height");
    EXPECT_EQ(f.call("shell:window.set_position", {{"x", "left"}, {"y", 1}}).text,
              "invalid args `x` for command `shell:window.set_position`: invalid type: string, expected a number");
    // 1e300 is a proper JSON number but does not fit an int, so it has to be refused before any
    // conversion.
    EXPECT_FALSE(f.call("shell:window.set_size", {{"width", 1e300}, {"height", 700}}).ok);
}

TEST(ShellOperations, RefusesWhatTheCapabilityDoesNotGrant) {
    Fixture f;
    // These operations are known but not granted, which gives a different text from the unknown
    // names below.
    for (const char* name : {"shell:webview.set_zoom", "shell:window.close", "shell:window.minimize", "shell:window.set_fullscreen"}) {
        const auto answer = f.call(name, {{"factor", 2}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, std::string(name) + " is not allowed on window main");
    }
    EXPECT_EQ(f.call("shell:window.fly").text, "Command shell:window.fly not found");
    // The bare prefix leaves an empty operation name, which is still answered here as not found.
    EXPECT_EQ(f.call("shell:").text, "Command shell: not found");
    // Neither a refused nor an unknown "shell:" name may fall through to the back end.
    EXPECT_TRUE(f.handled.empty());
}

TEST(ShellOperations, OtherNamesGoToTheBackEnd) {
    Fixture f;
    EXPECT_TRUE(f.call("get_params").ok);
    // The prefix is matched by exact case, so a capital S makes it an ordinary back-end command.
    EXPECT_TRUE(f.call("Shell:app.version").ok);
    EXPECT_EQ(f.handled, (std::vector<std::string>{"get_params", "Shell:app.version"}));
}

TEST(ShellOperations, ListenEmitAndUnlisten) {
    Fixture f;
    const auto id = f.call("shell:event.listen", {{"event", "patch-progress"}});
    ASSERT_TRUE(id.ok);
    EXPECT_TRUE(f.call("shell:event.emit", {{"event", "patch-progress"}, {"payload", {{"done", 1}}}}).ok);
    // Emitting an event without a listener succeeds, yet adds nothing to what is delivered below.
    EXPECT_TRUE(f.call("shell:event.emit", {{"event", "unheard"}}).ok);
    // Running the queued jobs is what hands the events over; of the two emits only
    // "patch-progress" shows up.
    for (auto& job : f.jobs) job();
    f.jobs.clear();
    EXPECT_EQ(f.delivered, (std::vector<std::string>{R"(patch-progress {"done":1})"}));
    // The listen answer is JSON text, so it is parsed back to a value before it serves as the id.
    EXPECT_TRUE(f.call("shell:event.unlisten", {{"id", json::parse(id.text)}}).ok);
    EXPECT_FALSE(f.hub.is_listened("patch-progress"));
    EXPECT_EQ(f.call("shell:event.listen", {{"event", "bad name"}}).text,
              "invalid args `event` for command `shell:event.listen`: not an event name: bad name");
}

TEST(Capability, GrantsThePagesOperationsAndNotTheZoom) {
    for (const char* op : {"app.version", "event.listen", "event.unlisten", "window.inner_size", "window.outer_position",
                           "window.is_maximized", "window.set_size", "window.set_position", "window.maximize",
                           "window.scale_factor", "window.is_closable", "window.available_monitors", "window.cursor_position",
                           "window.theme", "window.list", "webview.list", "app.package_kind", "app.shell_version",
                           "app.multiple_windows", "event.emit_to"})
        EXPECT_TRUE(is_granted(op)) << op;
    // The list is closed by default: a name it does not hold, such as "fs.read" or the empty
    // string, is refused just like a known operation that was left out.
    for (const char* op : {"webview.set_zoom", "window.close", "window.minimize", "window.set_fullscreen", "fs.read", ""})
        EXPECT_FALSE(is_granted(op)) << op;
}

}  // namespace
}  // namespace tamberline::shell
