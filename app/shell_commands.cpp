/*
 * These commands reach the desktop through the application handle: they open its pickers and pass
 * it links. Each takes the handle from the slot anew, and a missing handle is no error: pickers
 * then answer null and open_url does nothing. The export folder needs no handle.
 */
#include "app/shell_commands.hpp"

#include "app/app_handle.hpp"
#include "app/command_args.hpp"
#include "host/lossy_utf8.hpp"
#include "library/data_dir.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

void answer_path(CommandRequest& request, const std::optional<std::string>& path) {
    // Null stands both for a picker that returned no path and for a missing handle.
    if (!path) return request.answer_null();
    params::JsonWriter w;
    w.string(host::lossy_utf8(*path));
    request.answer_json(w.take());
}

// Byte for byte and case-sensitive, nothing trimmed.
bool is_web_link(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

}  // namespace

std::shared_ptr<AppHandle> current_app_handle(audio::FrontendSlot& slot) {
    const auto held = slot.lock();
    if (!held) return nullptr;
    // The slot holds the general event type; a handle of another kind gives null here and is
    // treated as missing.
    return std::dynamic_pointer_cast<AppHandle>(**held);
}

void pick_folder(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto start = args.optional_text("start");
    if (!start) return request.answer_error(start.error());
    // The handle is copied out first, so the slot's lock is not held while the dialog is open.
    const auto handle = current_app_handle(*state.app_handle_slot);
    answer_path(request, handle ? handle->pick_folder(*start) : std::nullopt);
}

void pick_tam_file(AppState& state, CommandRequest& request) {
    const auto handle = current_app_handle(*state.app_handle_slot);
    answer_path(request, handle ? handle->pick_tam_file() : std::nullopt);
}

void pick_image_file(AppState& state, CommandRequest& request) {
    const auto handle = current_app_handle(*state.app_handle_slot);
    answer_path(request, handle ? handle->pick_image_file() : std::nullopt);
}

void open_url(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto url = args.text("url");
    if (!url) return request.answer_error(url.error());
    if (!is_web_link(*url)) return request.answer_error(std::string(not_a_web_link_text));
    // A handler that cannot be started is not the page's concern.
    if (const auto handle = current_app_handle(*state.app_handle_slot)) (void)handle->open_url(*url);
    // Null means the link was accepted, not that it was opened.
    request.answer_null();
}

void default_export_dir(AppState&, CommandRequest& request) { answer_path(request, library::exports_dir().native()); }

}  // namespace tamberline::app
