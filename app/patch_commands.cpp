/*
 * The commands check their arguments one at a time and return at the first rejection, so the
 * library is called only when all have been read. The library's functions do the file work and
 * return either a value or a message. Most results go through answer, which turns a path or text
 * into a JSON string and a failure into an error.
 */
#include "app/patch_commands.hpp"

#include <filesystem>
#include <type_traits>

#include "app/command_args.hpp"
#include "app/patch_library_listing.hpp"
#include "app/patch_progress_events.hpp"
#include "host/lossy_utf8.hpp"
#include "library/patch_file_operations.hpp"
#include "library/patch_saving.hpp"
#include "library/user_folders.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

// The text is repaired before it is quoted, so the answer is valid UTF-8 whatever bytes a path
// holds.
void answer_text(CommandRequest& request, std::string_view text) {
    params::JsonWriter w;
    w.string(host::lossy_utf8(text));
    request.answer_json(w.take());
}

// Paths and the messages that name them may hold bytes that are no UTF-8: shown with U+FFFD.
template <class T>
void answer(CommandRequest& request, const std::expected<T, std::string>& result) {
    if (!result) return request.answer_error(host::lossy_utf8(result.error()));
    // Decided at compile time: a path is shown by its native bytes, and any other result type must
    // convert to a string view.
    if constexpr (std::is_same_v<T, std::filesystem::path>) answer_text(request, result->native());
    else answer_text(request, *result);
}

}  // namespace

void list_tampatches(AppState& state, CommandRequest& request) {
    // This shared handle must live until the listing returns, because the listing and its progress
    // callbacks hold only the raw pointer.
    const auto handle = event_handle(*state.app_handle_slot);
    request.answer_json(list_tampatches_json(handle.get()));
}

void load_tampatch(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto path = args.text("path");
    if (!path) return request.answer_error(path.error());
    answer(request, library::load_tampatch(*path));
}

void save_patch(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    const auto folder = args.text("folder");
    if (!folder) return request.answer_error(folder.error());
    const auto mood = args.text("mood");
    if (!mood) return request.answer_error(mood.error());
    // The sound arrives as a string that contains JSON, not as a nested object, and is handed on
    // here unparsed.
    const auto params_json = args.text("paramsJson");
    if (!params_json) return request.answer_error(params_json.error());
    answer(request, library::save_patch(*name, *folder, *mood, *params_json));
}

void move_patch(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto path = args.text("path");
    if (!path) return request.answer_error(path.error());
    const auto name = args.optional_text("name");
    if (!name) return request.answer_error(name.error());
    const auto category = args.optional_text("category");
    if (!category) return request.answer_error(category.error());
    // Name comes before category here, but after it in copy_patch. Both arguments have the same
    // type, so swapping them would compile without a warning.
    answer(request, library::move_patch(*path, *name, *category));
}

void copy_patch(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto path = args.text("path");
    if (!path) return request.answer_error(path.error());
    const auto category = args.optional_text("category");
    if (!category) return request.answer_error(category.error());
    const auto name = args.optional_text("name");
    if (!name) return request.answer_error(name.error());
    // Category comes first, the reverse of move_patch; the arguments are also read in this order,
    // so a bad category is reported before a bad name.
    answer(request, library::copy_patch(*path, *category, *name));
}

void delete_patch(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto path = args.text("path");
    if (!path) return request.answer_error(path.error());
    const auto deleted = library::delete_patch(*path);
    // Success has no text to show, so this command answers null itself and does not use answer,
    // but it repairs the message in the same way.
    if (!deleted) return request.answer_error(host::lossy_utf8(deleted.error()));
    request.answer_null();
}

void create_user_folder(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    answer(request, library::create_user_folder(*name));
}

void list_user_folders(AppState&, CommandRequest& request) {
    // The array is written even when there are no folders, so the page gets [] and not null.
    params::JsonWriter w;
    w.begin_array();
    for (const std::string& name : library::list_user_folders()) w.string(name);
    w.end_array();
    request.answer_json(w.take());
}

}  // namespace tamberline::app
