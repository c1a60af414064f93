/*
 * Answers the page's "shell:" commands from the window and the event hub, and passes commands of
 * other names to the back end's handler. A command enters through route_command; for a shell
 * operation, run strips the prefix, checks the grant, reads the arguments, acts and sends one
 * answer before it returns. Values go back as JSON text and failures as plain text. The window and
 * the hub are held by reference, so both must outlive the ShellOperations object.
 */
#include "shell/shell_operations.hpp"

#include "shell/capability.hpp"
#include "shell/command_args.hpp"
#include "shell/shell_settings.hpp"
#include "shell/version.hpp"

#include <cmath>
#include <limits>
#include <thread>

namespace tamberline::shell {

using nlohmann::json;

bool is_shell_operation(std::string_view name) { return name.starts_with(shell_operation_prefix); }

std::string not_allowed_text(std::string_view name) {
    return std::string(name) + " is not allowed on window " + std::string(main_window.label);
}

namespace {

// nlohmann::json turns a braced list into an object when each element is a pair that starts with a
// string, so this gives {"width":…,"height":…} and not an array.
json size_json(PixelSize s) { return {{"width", s.width}, {"height", s.height}}; }
json position_json(PixelPosition p) { return {{"x", p.x}, {"y", p.y}}; }

json monitor_json(const MonitorInfo& m) {
    return {{"name", m.name}, {"position", position_json(m.position)}, {"size", size_json(m.size)}, {"scaleFactor", m.scale_factor}};
}

// An absent monitor becomes JSON null, so the page gets a successful answer with no monitor in it
// rather than an error.
json monitor_json(const std::optional<MonitorInfo>& m) { return m ? monitor_json(*m) : json(nullptr); }

// A logical coordinate: a finite number that fits a window's geometry.
std::expected<int, std::string> read_pixels(const json& args, const std::string& name, std::string_view key) {
    auto value = read_number_arg(args, name, key);
    if (!value) return std::unexpected(value.error());
    // This check has to come before the rounding, because converting NaN, an infinity or a huge
    // double to int has no defined result. The bounds are inclusive: 1000000 passes and 1000001 is
    // refused.
    if (!std::isfinite(*value) || std::fabs(*value) > 1e6)
        return std::unexpected(invalid_args_text(key, name, "out of range"));
    // lround rounds halves away from zero, so 12.5 gives 13 and -12.5 gives -13.
    return static_cast<int>(std::lround(*value));
}

// Reads the two values in order and stops at the first bad one, so the error names one key even
// when both are wrong.
std::expected<std::pair<int, int>, std::string> read_pixel_pair(const json& args, const std::string& name,
                                                               std::string_view first, std::string_view second) {
    auto a = read_pixels(args, name, first);
    if (!a) return std::unexpected(a.error());
    auto b = read_pixels(args, name, second);
    if (!b) return std::unexpected(b.error());
    return std::pair{*a, *b};
}

}  // namespace

// The name must begin with the shell prefix, as route_command makes sure: the prefix is cut off by
// length without being compared. Each path through the method calls respond once, and a branch
// that answers must also return, or the refusal at the end would be sent as well.
void ShellOperations::run(const std::string& name, const json& args, const Responder& respond) {
    // "shell:window.title" becomes "window.title". The view points into name and is valid only as
    // long as that string is.
    const std::string_view op = std::string_view(name).substr(shell_operation_prefix.size());
    // The grant is checked before any argument is read. An operation that is explicitly refused
    // gets the "not allowed" text, while one the capability does not list reads like an unknown
    // command.
    if (!is_granted(op)) {
        respond(false, is_refused(op) ? not_allowed_text(name) : command_not_found_text(name));
        return;
    }
    // Both helpers return void, which is why the branches below can write "return answer(...)" to
    // reply and leave in one statement.
    auto answer = [&](const json& value) { respond(true, value.dump()); };
    auto fail = [&](const std::string& text) { respond(false, text); };

    if (op == "app.version") return answer(std::string(app_version));
    if (op == "app.name") return answer(std::string(product_name));
    if (op == "app.identifier") return answer(std::string(app_identifier));
    // The shell is built with the program, so it carries the program's version.
    if (op == "app.shell_version") return answer(std::string(app_version));
    if (op == "app.package_kind") return answer(nullptr);  // not installed from a package format the shell knows
    if (op == "app.multiple_windows") return answer(false);

    if (op == "event.listen") {
        auto event = read_text_arg(args, name, "event");
        if (!event) return fail(event.error());
        if (!is_event_name(*event)) return fail(invalid_args_text("event", name, "not an event name: " + *event));
        // The id from the hub is the answer; the page has to keep it, since event.unlisten takes
        // that number.
        return answer(events_.listen(std::move(*event)));
    }
    if (op == "event.unlisten") {
        auto id = read_unsigned_arg(args, name, "id");
        if (!id) return fail(id.error());
        // The hub's result is not passed on, so an id that is no longer registered is also
        // answered with null.
        events_.unlisten(*id);
        return answer(nullptr);
    }
    // Both names do the same here: only "event" and "payload" are read from the arguments, and no
    // target is looked at.
    if (op == "event.emit" || op == "event.emit_to") {
        auto event = read_text_arg(args, name, "event");
        if (!event) return fail(event.error());
        if (!is_event_name(*event)) return fail(invalid_args_text("event", name, "not an event name: " + *event));
        const auto payload = args.find("payload");
        // The hub takes the payload as JSON text, so a missing payload is sent as the text null
        // and a string payload keeps its quotes.
        events_.emit(std::move(*event), payload == args.end() ? "null" : payload->dump());
        return answer(nullptr);
    }

    if (op == "window.inner_size" || op == "webview.size") return answer(size_json(window_.inner_size()));
    if (op == "window.outer_size") return answer(size_json(window_.outer_size()));
    if (op == "window.inner_position") return answer(position_json(window_.inner_position()));
    if (op == "window.outer_position") return answer(position_json(window_.outer_position()));
    // The window is not asked here; the answer is a default PixelPosition.
    if (op == "webview.position") return answer(position_json({}));
    if (op == "window.scale_factor") return answer(window_.scale_factor());
    if (op == "window.is_maximized") return answer(window_.is_maximized());
    if (op == "window.is_minimized") return answer(window_.is_minimized());
    if (op == "window.is_fullscreen") return answer(window_.is_fullscreen());
    if (op == "window.is_focused") return answer(window_.is_focused());
    if (op == "window.is_decorated") return answer(window_.is_decorated());
    if (op == "window.is_resizable") return answer(window_.is_resizable());
    if (op == "window.is_visible") return answer(window_.is_visible());
    if (op == "window.title") return answer(window_.title());
    if (op == "window.is_maximizable") return answer(window_.is_maximizable());
    if (op == "window.is_minimizable") return answer(window_.is_minimizable());
    if (op == "window.is_closable") return answer(window_.is_closable());
    if (op == "window.is_enabled") return answer(window_.is_enabled());
    if (op == "window.theme") return answer(window_.theme());
    if (op == "window.available_monitors") {
        json all = json::array();
        for (const auto& m : window_.monitors()) all.push_back(monitor_json(m));
        return answer(all);
    }
    if (op == "window.current_monitor") return answer(monitor_json(window_.current_monitor()));
    if (op == "window.primary_monitor") return answer(monitor_json(window_.primary_monitor()));
    if (op == "window.cursor_position") return answer(position_json(window_.cursor_position()));
    if (op == "window.list") return answer(json::array({std::string(main_window.label)}));
    if (op == "webview.list") return answer(json::array({{{"label", std::string(main_window.label)}, {"windowLabel", std::string(main_window.label)}}}));

    if (op == "window.set_size") {
        // Both numbers are read before the window is touched, so a bad height does not leave a new
        // width behind.
        const auto size = read_pixel_pair(args, name, "width", "height");
        if (!size) return fail(size.error());
        window_.set_size({size->first, size->second});
        return answer(nullptr);
    }
    if (op == "window.set_position") {
        const auto position = read_pixel_pair(args, name, "x", "y");
        if (!position) return fail(position.error());
        window_.set_position({position->first, position->second});
        return answer(nullptr);
    }
    // The comma operator makes the window call first and then returns the answer, here and in the
    // two lines below.
    if (op == "window.maximize") return window_.maximize(), answer(nullptr);
    if (op == "window.unmaximize") return window_.unmaximize(), answer(nullptr);
    if (op == "window.toggle_maximize") return window_.toggle_maximize(), answer(nullptr);

    if (op == "test.emit_from_thread") {
        // Proves that an event raised on another thread reaches the page through the loop.
        auto event = read_text_arg(args, name, "event");
        if (!event) return fail(event.error());
        const auto payload = args.find("payload");
        // The captures are evaluated on the calling thread, so the new thread owns its event and
        // text and never reads args. The join keeps this object alive for the thread, and means
        // the event has been handed to the hub before the answer is sent.
        std::thread([this, event = std::move(*event), text = payload == args.end() ? "null" : payload->dump()] {
            events_.emit(event, text);
        }).join();
        return answer(nullptr);
    }
    // Reached when the capability grants an operation that has no branch above. Without this line
    // the page would get no reply to it from here.
    fail(command_not_found_text(name));
}

// The shell branch only borrows args and the responder, because run has answered by the time it
// returns. The handler receives both by move and may keep them to answer later.
void route_command(ShellOperations& shell, const CommandHandler& handler, const std::string& name, json args,
                   Responder respond) {
    if (is_shell_operation(name)) shell.run(name, args, respond);
    else handler(name, std::move(args), std::move(respond));
}

}  // namespace tamberline::shell
