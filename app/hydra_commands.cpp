/*
 * Answers the page's requests to list patches and banks from the legacy folder and to import them.
 * Each command looks the folder up anew and hands the result to a banks::hydra task, so no
 * location is remembered between calls.
 */
#include "app/hydra_commands.hpp"

#include "app/command_args.hpp"
#include "banks/hydra/bank_listing.hpp"
#include "banks/hydra/conversion.hpp"
#include "host/legacy_folder.hpp"
#include "host/lossy_utf8.hpp"

namespace tamberline::app {

namespace {

// Success text is passed on unchanged; only the error text is converted, since path bytes need not
// be valid UTF-8.
void answer(CommandRequest& request, std::expected<std::string, std::string> json) {
    if (!json) return request.answer_error(host::lossy_utf8(json.error()));  // texts that carry paths
    request.answer_json(std::move(*json));
}

}  // namespace

void list_patches(AppState&, CommandRequest& request) {
    answer(request, banks::hydra::list_patches_task(host::find_legacy_folder()));
}

void list_patch_banks(AppState&, CommandRequest& request) {
    answer(request, banks::hydra::list_patch_banks_task(host::find_legacy_folder()));
}

void import_hydra(AppState&, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto default_params = args.text("defaultParams");
    if (!default_params) return request.answer_error(default_params.error());
    const auto report = banks::hydra::import_hydra_task(host::find_legacy_folder(), *default_params);
    // The import yields a record instead of finished JSON, so it cannot go through `answer` and
    // repeats the error conversion here.
    if (!report) return request.answer_error(host::lossy_utf8(report.error()));
    request.answer_json(banks::hydra::write_bank_report(*report));
}

}  // namespace tamberline::app
