/*
 * These commands read or change the one sound record behind the current_params lock. The changing
 * ones check their arguments before taking the lock and pass the change itself to change_params as
 * a function. That helper applies it and writes the answer under one lock, then lets go, pushes
 * the sound and answers. The answer therefore shows the record right after this change, even when
 * another command follows at once.
 */
#include "app/parameter_commands.hpp"

#include <cmath>

#include "app/command_args.hpp"
#include "host/wavetable_catalog.hpp"
#include "host/wavetable_source.hpp"
#include "params/mod_route.hpp"
#include "params/numeric_params.hpp"
#include "params/text_params.hpp"

namespace tamberline::app {

namespace {

// The number of modulation routes set_mods keeps.
constexpr std::size_t most_routes = 32;

// Runs a change of the record under its lock, answers the copy and pushes the sound.
template <class Change>
void change_params(AppState& state, CommandRequest& request, Change change) {
    std::string answer;
    {
        // The lock lives only in this block, so push_sound and the answer run without it.
        auto held = state.current_params->lock();
        if (!held) {
            request.answer_error(std::string(host::poisoned_lock_message));
            return;
        }
        // The result tests true when the change was applied, despite its name. A refusal answers
        // its message and returns before the push, so the engine hears nothing of it.
        if (auto refused = change(**held); !refused) {
            request.answer_error(refused.error());
            return;
        }
        answer = params::write_synth_params_json(**held);
    }
    push_sound(state);
    request.answer_json(std::move(answer));
}

// The names are views into the catalog's entries and must not outlive them.
std::vector<std::string_view> catalog_names(AppState& state) { return catalog_entry_names(state.catalog()); }

}  // namespace

void get_params(AppState& state, CommandRequest& request) {
    std::string answer;
    {
        auto held = state.current_params->lock();
        if (!held) {
            request.answer_error(std::string(host::poisoned_lock_message));
            return;
        }
        answer = params::write_synth_params_json(**held);
    }
    request.answer_json(std::move(answer));
}

void set_param(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    const auto value = args.number("value");
    if (!value) return request.answer_error(value.error());
    // The lambda holds references to name and value, which is fine because change_params runs it
    // before returning.
    change_params(state, request, [&](params::SynthParams& p) { return params::apply_numeric_param(p, *name, *value); });
}

void set_text_param(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    const auto name = args.text("name");
    if (!name) return request.answer_error(name.error());
    const auto value = args.text("value");
    if (!value) return request.answer_error(value.error());
    change_params(state, request, [&](params::SynthParams& p) { return params::apply_text_param(p, *name, *value); });
}

void set_all(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    auto value = args.json_value("params");
    if (!value) return request.answer_error(value.error());
    auto incoming = params::params_from_json(*value);
    if (!incoming) return request.answer_error(args.rejected_with("params", incoming.error()));
    const auto names = catalog_names(state);  // built outside the lock on first use
    change_params(state, request, [&](params::SynthParams& p) -> std::expected<void, std::string> {
        // The whole record is replaced and settled under the same lock, so no other holder of the
        // lock can see the new sound with its old level scale or unmatched wavetables.
        p = std::move(*incoming);
        settle_incoming_sound(p, names);
        return {};
    });
}

void set_mods(AppState& state, CommandRequest& request) {
    const CommandArgs args(request.name, request.args);
    auto value = args.json_value("mods");
    if (!value) return request.answer_error(value.error());
    auto routes = params::mods_from_json(*value);
    if (!routes) return request.answer_error(args.rejected_with("mods", routes.error()));
    // Of 40 routes the first 32 stay. The check is needed because resize would pad a shorter list
    // with default routes.
    if (routes->size() > most_routes) routes->resize(most_routes);
    change_params(state, request, [&](params::SynthParams& p) -> std::expected<void, std::string> {
        // The new list replaces the old one entirely; an empty list removes every route.
        p.mods = std::move(*routes);
        return {};
    });
}

}  // namespace tamberline::app
