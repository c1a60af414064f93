/*
 * Answers the soundbank dialogs by reading a request's arguments, calling the banks functions and
 * turning their results into answers. Arguments are read first and the first bad one ends the
 * command with its error, so no bank work starts on incomplete input. Texts that come back from
 * the banks as plain strings, errors included, pass through lossy_utf8 before they are answered;
 * argument errors go out as they are. No handler here reads the application state.
 */
#include "app/soundbank_commands.hpp"

#include "app/command_args.hpp"
#include "banks/soundbanks/imported_bank_info.hpp"
#include "banks/soundbanks/export.hpp"
#include "banks/soundbanks/import.hpp"
#include "banks/soundbanks/inspection.hpp"
#include "host/lossy_utf8.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

// The result is bare text, so it is quoted and escaped as a JSON string before answer_json; an
// error goes out as plain text instead.
void answer_text(CommandRequest& request, const std::expected<std::string, std::string>& result) {
    if (!result) return request.answer_error(host::lossy_utf8(result.error()));
    params::JsonWriter w;
    w.string(host::lossy_utf8(*result));
    request.answer_json(w.take());
}

}  // namespace

void inspect_tam(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto path = args.text("path");
    if (!path) return request.answer_error(path.error());
    const auto info = banks::inspect_soundbank_task(*path);
    if (!info) return request.answer_error(host::lossy_utf8(info.error()));
    // Handed on without a JsonWriter, unlike the texts of answer_text, so the string must already
    // be JSON.
    request.answer_json(*info);
}

void export_tam(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    banks::SoundbankExportRequest r;
    const auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    r.name = *name;
    const auto paths = args.text_list("paths");
    if (!paths) return request.answer_error(paths.error());
    r.paths = *paths;
    // Pairs an argument's name with the field of r it fills, so r must stay in place while the
    // loop below writes through these pointers. A new optional argument needs one more entry here.
    const std::pair<const char*, std::optional<std::string>*> optional[] = {
        {"category", &r.category}, {"kind", &r.kind},           {"password", &r.password},
        {"description", &r.description}, {"legal", &r.legal}, {"destination", &r.destination},
        {"author", &r.author},     {"cover", &r.cover},
    };
    for (const auto& [key, field] : optional) {
        auto value = args.optional_text(key);
        // An unreadable optional argument still stops the export, before the task is called.
        if (!value) return request.answer_error(value.error());
        *field = std::move(*value);
    }
    answer_text(request, banks::export_soundbank_task(r));
}

void import_tam(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto path = args.text("path");
    if (!path) return request.answer_error(path.error());
    const auto password = args.text("password");
    if (!password) return request.answer_error(password.error());
    // Two layers: the outer one tells whether the argument could be read, the inner one whether it
    // was given, and the inner one is passed to the import.
    const auto approved = args.optional_text("approved");
    if (!approved) return request.answer_error(approved.error());
    const auto imported = banks::import_soundbank_task(*path, *password, *approved);
    if (!imported) return request.answer_error(host::lossy_utf8(imported.error()));
    request.answer_json(banks::imported_bank_json(*imported));
}

void bank_info(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto bank = args.text("bank");
    if (!bank) return request.answer_error(bank.error());
    const auto info = banks::bank_info(*bank);
    // Having no information is an ordinary answer here, null, and not an error.
    if (!info) return request.answer_null();
    request.answer_json(*info);
}

void read_image(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto path = args.text("path");
    if (!path) return request.answer_error(path.error());
    answer_text(request, banks::read_image(*path));
}

}  // namespace tamberline::app
