/*
 * Answers the wavetable commands by passing the state's catalog or sound links to host and audio
 * functions and storing their result in the request. Only loading reads arguments and can answer
 * with an error.
 */
#include "app/wavetable_commands.hpp"

#include "app/command_args.hpp"
#include "audio/wavetable_load.hpp"
#include "host/wavetable_listing.hpp"

namespace tamberline::app {

void list_wavetables(AppState& state, CommandRequest& request) { request.answer_json(host::list_wavetables(state.catalog())); }

void load_wavetable(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto osc = args.unsigned_integer("osc");
    // The first argument that fails ends the command, so with both missing the error is about
    // `osc`, and no table is loaded.
    if (!osc) return request.answer_error(osc.error());
    const auto index = args.unsigned_integer("index");
    if (!index) return request.answer_error(index.error());
    auto loaded = audio::load_wavetable(state.sound_links(), *osc, *index);
    if (!loaded) return request.answer_error(std::move(loaded.error()));
    request.answer_json(std::move(*loaded));
}

void random_wavetable(AppState& state, CommandRequest& request) {
    request.answer_json(host::random_wavetable(state.catalog()));
}

void catalog_count(AppState& state, CommandRequest& request) { request.answer_json(host::catalog_count(state.catalog())); }

}  // namespace tamberline::app
